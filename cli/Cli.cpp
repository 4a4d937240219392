#include "cli/Cli.h"

#include "app/Startup.h"
#include "cipher/Password.h"
#include "cli/Progress.h"
#include "files/CipherFile.h"
#include "files/Collection.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Secret.h"
#include "shell/FileType.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace veltrim::cli {

namespace {

constexpr const char* kUsage =
    "Использование:\n"
    "  veltrim-cli encrypt [--wipe-source] [--password-fd N] ПУТЬ...\n"
    "  veltrim-cli decrypt [--password-fd N] ПУТЬ...\n"
    "  veltrim-cli wipe ПУТЬ...\n"
    "  veltrim-cli integrate [--remove] [file-type] [menu] [shortcut]\n"
    "  veltrim-cli --help | --version\n"
    "\n"
    "Файл ПУТЬ шифруется в ПУТЬ.ciphered, расшифровывается в имя без \".ciphered\".\n"
    "Каталог обрабатывается целиком, со всеми подкаталогами.\n"
    "Пароль читается с терминала без отображения или, с --password-fd N, первой строкой\n"
    "дескриптора N (0 - стандартный ввод).\n"
    "wipe трижды перезаписывает файлы и удаляет их; на SSD и журналируемых файловых системах\n"
    "копии старого содержимого всё же могут сохраниться.\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Encrypt, Decrypt, Wipe, Integrate };

struct Options {
    Command command = Command::Encrypt;
    bool wipeSource = false;
    bool remove = false;
    std::optional<int> passwordFd;
    std::vector<std::string> items;
    std::vector<std::string> paths;
};

int parseDescriptor(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1 << 20) {
        throw UsageError("--password-fd требует номер дескриптора, а не \"" + text + "\"");
    }
    return static_cast<int>(value);
}

Options parse(const std::vector<std::string>& args)
{
    if (args.empty()) {
        throw UsageError("не указана команда");
    }
    Options options;
    const std::string& command = args[0];
    if (command == "encrypt") {
        options.command = Command::Encrypt;
    } else if (command == "decrypt") {
        options.command = Command::Decrypt;
    } else if (command == "wipe") {
        options.command = Command::Wipe;
    } else if (command == "integrate") {
        options.command = Command::Integrate;
    } else {
        throw UsageError("неизвестная команда \"" + command + "\"");
    }

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--wipe-source" && options.command == Command::Encrypt) {
            options.wipeSource = true;
        } else if (!optionsEnded && arg == "--remove" && options.command == Command::Integrate) {
            options.remove = true;
        } else if (!optionsEnded && (arg == "--password-fd" || arg.starts_with("--password-fd="))
                   && (options.command == Command::Encrypt || options.command == Command::Decrypt)) {
            if (arg == "--password-fd") {
                if (++i == args.size()) {
                    throw UsageError("--password-fd требует номер дескриптора");
                }
                options.passwordFd = parseDescriptor(args[i]);
            } else {
                options.passwordFd = parseDescriptor(arg.substr(std::strlen("--password-fd=")));
            }
        } else if (!optionsEnded && arg.starts_with("-") && arg != "-") {
            throw UsageError("неизвестный параметр \"" + arg + "\" для команды " + command);
        } else if (options.command == Command::Integrate) {
            if (arg != "file-type" && arg != "menu" && arg != "shortcut") {
                throw UsageError("integrate знает file-type, menu и shortcut, а не \"" + arg + "\"");
            }
            options.items.push_back(arg);
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.command != Command::Integrate && options.paths.empty()) {
        throw UsageError("не указан ни один путь");
    }
    return options;
}

// The first line of a descriptor, without its line end.
std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Error("Не удалось прочитать пароль из дескриптора " + std::to_string(fd) + ": "
                        + SystemErrorText(errno));
        }
        if (got == 0 || c == '\n') {
            break;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Asks on the terminal with echo off.
std::string askTerminal(const char* prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        throw UsageError("нет терминала, чтобы спросить пароль: используйте --password-fd");
    }
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!::write(tty, prompt, std::strlen(prompt));
    std::string line;
    try {
        line = readLine(tty);
    } catch (...) {
        if (isTerminal) {
            ::tcsetattr(tty, TCSAFLUSH, &saved);
        }
        ::close(tty);
        throw;
    }
    if (isTerminal) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    ::close(tty);
    return line;
}

platform::SecretBytes readPassword(const Options& options)
{
    platform::SecretBytes typed(options.passwordFd ? readLine(*options.passwordFd) : askTerminal("Пароль: "));
    if (!options.passwordFd && options.command == Command::Encrypt) {
        const platform::SecretBytes again(askTerminal("Пароль ещё раз: "));
        if (again.view() != typed.view()) {
            throw Error("Пароли не совпадают");
        }
    }
    if (typed.empty()) {
        throw Error("Не указан пароль шифрования!");
    }
    return cipher::PasswordFromUtf8(typed.view());
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::int64_t sizeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// Every file an argument stands for: itself, or the matching files of its tree, collected as the
// main window collects them.
std::vector<std::string> expand(const std::string& path, const char* mask)
{
    if (!isDirectory(path)) {
        return {path};
    }
    files::CollectBatch(path, mask);
    return {files::FileList.begin(), files::FileList.begin() + files::FileCount};
}

void cipherFiles(const Options& options, Progress& progress)
{
    const bool encrypt = options.command == Command::Encrypt;
    const platform::SecretBytes password = readPassword(options);
    for (const auto& argument : options.paths) {
        for (const auto& source : expand(argument, encrypt ? "*.*" : "*.ciphered")) {
            const auto report = [&](std::int64_t written) { progress.advance(written); };
            progress.startFile(encrypt ? "Шифрование" : "Расшифровка", source, sizeOf(source));
            if (encrypt) {
                files::EncryptFile(source, files::EncryptedName(source), password.view(), report);
            } else {
                files::DecryptFile(source, files::StripCipheredExtension(source), password.view(), report);
            }
            progress.finishFile();
            // Only a source whose copy was written completely gets here.
            if (options.wipeSource) {
                progress.startFile("Удаление", source, sizeOf(source));
                files::WipeFile(source);
                progress.finishFile();
            }
        }
    }
    progress.summary(encrypt ? "Зашифровано" : "Расшифровано");
}

void wipe(const Options& options, Progress& progress)
{
    for (const auto& argument : options.paths) {
        const bool tree = isDirectory(argument);
        // Every regular file of a tree is overwritten, names without a full stop too.
        for (const auto& file : expand(argument, "*")) {
            progress.startFile("Удаление", file, sizeOf(file));
            files::WipeFile(file);
            progress.finishFile();
        }
        if (tree) {
            files::RemoveDirectoryTree(argument);
        }
    }
    progress.summary("Уничтожено");
}

// Thunar and PCManFM-Qt read their actions only when they start; the others follow at once.
constexpr const char* kMenuRestartHint =
    "veltrim-cli: hint: Thunar и PCManFM-Qt увидят изменение меню после перезапуска (Thunar: thunar -q)\n";

void integrate(const Options& options)
{
    const auto wanted = [&](const char* item) {
        return options.items.empty() || std::find(options.items.begin(), options.items.end(), item) != options.items.end();
    };
    // The desktop starts the windowed program, which stands beside this one.
    const std::string program = platform::DirectoryPart(platform::RunningProgramPath()) + "veltrim";
    const std::string menuCommand = app::BuildMenuCommand(program);
    const auto say = [](const char* text) { std::printf("%s\n", text); };

    if (wanted("file-type")) {
        if (options.remove) {
            shell::UnregisterFileType("ciphered", "open");
            say("Расширение удалено из реестра");
        } else {
            shell::RegisterFileType("ciphered", program);
            say("Расширение зарегистрированно в реестре");
        }
    }
    if (wanted("menu")) {
        shell::SetMenuEntry(app::kMenuKeyName, app::kMenuCaption, menuCommand, !options.remove);
        say(options.remove ? "Пункт в меню проводника удален успешно" : "Пункт в меню проводника добавлен успешно");
        std::fputs(kMenuRestartHint, stderr);
    }
    if (wanted("shortcut")) {
        const std::string link = shell::DesktopShortcutPath();
        if (options.remove) {
            shell::RemoveShortcut(link);
            say("Ярлык программы на рабочем столе удален");
        } else {
            shell::CreateShortcut(program, link, "", app::kProgramDescription, "");
            say("Ярлык программы на рабочем столе создан");
        }
    }
}

} // namespace

int RunCli(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("veltrim-cli %s\n", VELTRIM_VERSION);
        return 0;
    }
    try {
        const Options options = parse(args);
        Progress progress(::isatty(STDERR_FILENO) != 0);
        switch (options.command) {
        case Command::Encrypt:
        case Command::Decrypt:
            cipherFiles(options, progress);
            break;
        case Command::Wipe:
            wipe(options, progress);
            break;
        case Command::Integrate:
            integrate(options);
            break;
        }
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "veltrim-cli: %s\n%s", e.what(), "Подробнее: veltrim-cli --help\n");
        return 2;
    } catch (const std::exception& e) {
        if (::isatty(STDERR_FILENO) != 0) {
            std::fputs("\n", stderr);
        }
        std::fprintf(stderr, "veltrim-cli: error: %s\n", e.what());
        return 1;
    }
}

} // namespace veltrim::cli
