// The one way into <windows.h>. With UNICODE its names map to the wide functions, and some of them
// are macros that would rename functions of ours (DeleteFile, EncryptFile, DecryptFile): those are
// undone here, and portable headers never include this file.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

// Reasons that older headers do not name.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

#undef DeleteFile
#undef EncryptFile
#undef DecryptFile
#undef CreateFile
#undef MoveFile
#undef CopyFile
