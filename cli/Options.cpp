#include "cli/Options.h"

#include "cli/UsageError.h"
#include "platform/QuotedName.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace veltrim::cli {

const char* const kUsage =
    "Использование:\n"
    "  veltrim-cli encrypt [--wipe-source [--cross-mounts]] [--password-fd N] [--jobs N] [--verbose] ПУТЬ...\n"
    "  veltrim-cli decrypt [--overwrite] [--accept-random] [--password-fd N] [--jobs N] [--verbose] ПУТЬ...\n"
    "  veltrim-cli wipe [--cross-mounts] [--jobs N] [--verbose] ПУТЬ...\n"
    "  veltrim-cli integrate [--remove] [file-type] [menu] [shortcut]\n"
    "  veltrim-cli --help | --version\n"
    "\n"
    "Файл ПУТЬ шифруется в ПУТЬ.ciphered, расшифровывается в имя без \".ciphered\".\n"
    "Каталог обрабатывается целиком, со всеми подкаталогами.\n"
    "decrypt не заменяет файл, который уже есть и отличается от расшифровки, без --overwrite,\n"
    "и не ставит расшифровку, похожую на случайные байты (вероятно, пароль неверен), на место\n"
    "файла без --accept-random; файл, уже совпадающий с расшифровкой, остаётся как был.\n"
    "Пароль читается с терминала без отображения (для encrypt - дважды) или, с --password-fd N,\n"
    "первой строкой дескриптора N (0 - стандартный ввод); такой пароль не набирается, и второй\n"
    "раз его не спрашивают.\n"
    "Файл от 1 до 7 байт формат оставляет открытым: его копия записывается без шифрования, об этом\n"
    "сказано строкой warning:, а --wipe-source его не уничтожает (это ошибка, код выхода 1).\n"
    "wipe трижды перезаписывает файлы и удаляет их. Где перезапись может не достать до старого\n"
    "содержимого (флеш-память, копирование при записи, tmpfs, сеть), после итога это сказано\n"
    "строкой note:, а файл из нижнего слоя overlay не уничтожается вовсе.\n"
    "wipe и --wipe-source не трогают ни корень, ни домашнюю папку, ни каталоги, в которых она\n"
    "лежит, и не переходят на файловые системы, смонтированные внутри каталога (флешки, сетевые\n"
    "диски, другие разделы): такой каталог остаётся вместе с теми, что над ним. --cross-mounts\n"
    "разрешает переходить на них.\n"
    "Файлы обрабатываются одновременно на всех ядрах, на которых программе разрешено работать;\n"
    "--jobs N ограничивает их число N.\n"
    "На терминале показывается ход работы, иначе - только ошибки и итог;\n"
    "--verbose (-v) выводит строку о каждом файле.\n";

namespace {

int parseDescriptor(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1 << 20) {
        throw UsageError("--password-fd требует номер дескриптора, а не " + platform::QuotedName(text));
    }
    return static_cast<int>(value);
}

std::size_t parseJobs(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > 1 << 16) {
        throw UsageError("--jobs требует число ядер не меньше 1, а не " + platform::QuotedName(text));
    }
    return static_cast<std::size_t>(value);
}

// Whether `arg` is the option `name`, given with its value after it ("NAME VALUE") or in it
// ("NAME=VALUE").
bool isOptionWithValue(const std::string& arg, std::string_view name)
{
    return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// The value of the option `name` at args[i], moving i on to the value where it comes after it.
std::string optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                        const char* missing)
{
    if (args[i].size() > name.size()) {
        return args[i].substr(name.size() + 1);
    }
    if (++i == args.size()) {
        throw UsageError(missing);
    }
    return args[i];
}

} // namespace

Options ParseOptions(const std::vector<std::string>& args)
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
        throw UsageError("неизвестная команда " + platform::QuotedName(command));
    }

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--wipe-source" && options.command == Command::Encrypt) {
            options.wipeSource = true;
        } else if (!optionsEnded && arg == "--overwrite" && options.command == Command::Decrypt) {
            options.overwrite = true;
        } else if (!optionsEnded && arg == "--accept-random" && options.command == Command::Decrypt) {
            options.acceptRandom = true;
        } else if (!optionsEnded && arg == "--cross-mounts"
                   && (options.command == Command::Encrypt || options.command == Command::Wipe)) {
            options.crossMounts = true;
        } else if (!optionsEnded && (arg == "--verbose" || arg == "-v") && options.command != Command::Integrate) {
            options.verbose = true;
        } else if (!optionsEnded && arg == "--remove" && options.command == Command::Integrate) {
            options.remove = true;
        } else if (!optionsEnded && isOptionWithValue(arg, "--password-fd")
                   && (options.command == Command::Encrypt || options.command == Command::Decrypt)) {
            options.passwordFd =
                parseDescriptor(optionValue(args, i, "--password-fd", "--password-fd требует номер дескриптора"));
        } else if (!optionsEnded && isOptionWithValue(arg, "--jobs") && options.command != Command::Integrate) {
            options.jobs = parseJobs(optionValue(args, i, "--jobs", "--jobs требует число ядер"));
        } else if (!optionsEnded && arg.starts_with("-") && arg != "-") {
            throw UsageError("неизвестный параметр " + platform::QuotedName(arg) + " для команды " + command);
        } else if (options.command == Command::Integrate) {
            if (arg != "file-type" && arg != "menu" && arg != "shortcut") {
                throw UsageError("integrate знает file-type, menu и shortcut, а не " + platform::QuotedName(arg));
            }
            options.items.push_back(arg);
        } else if (arg.empty()) {
            // An unset variable in a script: never the current folder, nor anything else.
            throw UsageError("указан пустой путь: пустая строка не означает ни файла, ни каталога");
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.command != Command::Integrate && options.paths.empty()) {
        throw UsageError("не указан ни один путь");
    }
    return options;
}

} // namespace veltrim::cli
