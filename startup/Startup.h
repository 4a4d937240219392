// The start-up state and identity that the programs, the windows, the desktop integration and
// veltrim-cli share: the title and names, the command line, the file-manager command, the start mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::startup {

// The application title: the main window's caption and the caption of every message box.
inline constexpr const char* kApplicationTitle = "Вельтрим";

// How the program describes itself in desktop entries and launchers.
inline constexpr const char* kProgramDescription = "Программа шифровки файлов пользователя на компьютере";

// The desktop entry (without ".desktop") that the windows name and that the integration and the
// package install; the program's icon has the same name.
inline constexpr const char* kApplicationId = VELTRIM_APP_ID;

// The file-manager entry: its identifier and its caption.
inline constexpr const char* kMenuKeyName = "Korvani_2";
inline constexpr const char* kMenuCaption = "Шифровать/расшифровать файл";

// The file name the file-manager command names, whatever the running program file is called.
#ifdef _WIN32
inline constexpr std::string_view kProgramFileName = "veltrim.exe";
#else
inline constexpr std::string_view kProgramFileName = "veltrim";
#endif

// The program's parameters as it received them, without the program name.
extern std::vector<std::string> ProgramParameters;
// Every parameter followed by one blank; empty in window mode.
extern std::string CommandLinePath;
// The items of a selection, each parameter one item (see ReadParameters); empty for one path.
extern std::vector<std::string> SelectedItems;
// The command the file-manager entry runs on the chosen item (see shell::BuildMenuCommand).
extern std::string MenuCommand;

// Each parameter followed by one blank, up to the first empty one.
std::string JoinCommandLine(const std::vector<std::string>& parameters);

// How the parameters are read: one path (parameters split at blanks are joined again), or several
// items selected in a file manager, each a parameter of its own.
enum class Reading {
    OnePath,
    Selection,
    Either, // the items exist, and so does their joined text: the user says which is meant
};
using ItemExists = std::function<bool(const std::string& path)>;
// Several parameters are a selection when each names an existing item; they are one path when some
// names nothing. A single parameter is always one path.
Reading ReadParameters(const std::vector<std::string>& parameters, const ItemExists& exists);
// Whether the path names anything, a link or a file that cannot be opened included.
bool ItemExistsOnDisk(const std::string& path);

enum class StartMode { Window, DecryptionDialog, EncryptionDialog };

// No parameters: the main window; ".ciphered" anywhere (exact case): decryption; else encryption.
StartMode ChooseStartMode(std::string_view commandLinePath);

} // namespace veltrim::startup
