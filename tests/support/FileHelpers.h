// Helpers for tests that encrypt files or make writes fail.
#pragma once

#include "files/CipherFile.h"
#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace veltrim::test {

// The plain content of an encrypted file.
inline std::string decryptedContent(const std::string& encrypted, const std::string& password)
{
    const std::string plain = encrypted + ".check";
    files::DecryptFile(encrypted, plain, password);
    std::string content = readFile(plain);
    std::filesystem::remove(fsPath(plain));
    return content;
}

#ifndef _WIN32
// Runs `body` with writes limited to `bytes` per file, as on a full or failing device, in this
// process; the limit is lifted afterwards.
template <typename Body>
void withFileSizeLimit(rlim_t bytes, Body body)
{
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
    body();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
}
#endif

} // namespace veltrim::test
