#include "cli/Cli.h"

#include "cli/Options.h"
#include "cli/PasswordInput.h"
#include "cli/Progress.h"
#include "cli/StrengthWarning.h"
#include "cli/UsageError.h"
#include "files/Batch.h"
#include "files/Unprotected.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"
#include "platform/Secret.h"
#include "platform/Terminal.h"
#include "platform/Workers.h"
#include "shell/FileType.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"
#include "startup/Startup.h"

#ifndef _WIN32
#include "shell/linux/GioTool.h"
#endif

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace veltrim::cli {

namespace {

// A password for encryption is judged beside the work: a weak one is told in a line of its own
// before any source is wiped, and the work goes on.
platform::SecretBytes readPassword(const Options& options, std::optional<StrengthWarning>& warning)
{
    const bool encrypt = options.command == Command::Encrypt;
    return ReadPassword(options.passwordFd, encrypt, [encrypt, &warning](std::string_view password) {
        if (encrypt) {
            warning.emplace(password);
        }
    });
}

const char* verbOf(files::Step step)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a step is added. Wipe leaves the switch for the final return, which gives every path a
    // value.
    switch (step) {
    case files::Step::Encrypt: return "Шифрование";
    case files::Step::Decrypt: return "Расшифровка";
    case files::Step::Wipe: break;
    }
    return "Удаление";
}

// The batch's events shown on standard error: progress, and each failure as it happens, the batch
// going on with the rest. A file counts once in the summary, whatever steps it goes through.
files::BatchEvents showOn(Progress& progress, files::Step counted)
{
    // The handlers keep a reference to progress, so it must outlive the batch. Setting failed also
    // changes how the batch behaves: without that handler it throws at the first failure instead
    // of going on.
    files::BatchEvents events;
    events.started = [&progress](files::Step step, const std::string& path, std::size_t, std::size_t,
                                 std::int64_t size) { progress.startFile(verbOf(step), path, size); };
    events.progressed = [&progress](std::int64_t written) { progress.advance(written); };
    events.finished = [&progress, counted](files::Step step, std::int64_t size) {
        // With --wipe-source a file finishes two steps, Encrypt and Wipe, but only Encrypt equals
        // counted: one file of 10 MiB adds 1 file and 10 MiB to the totals, not twice that.
        progress.finishFile(step == counted, size);
    };
    events.failed = [&progress](const std::string& message) { progress.failure(message); };
    events.noticed = [&progress](const std::string& message) { progress.notice(message); };
    return events;
}

// What is said of a file whose copy the format left readable; where its source was to be destroyed,
// it is kept, and the way to destroy it all the same is named.
std::string unprotectedText(const std::string& source, const std::string& copy, bool sourceKept)
{
    const std::string file = files::UnprotectedFileText(source, copy);
    if (!sourceKept) {
        return file + ". " + files::ProtectionHintText();
    }
    return file + ", поэтому исходный файл не удалён. " + files::ProtectionHintText()
           + "; чтобы всё же уничтожить его, выполните veltrim-cli wipe "
           + platform::QuotedName(platform::ShownPath(source));
}

files::Purpose destroying(const Options& options)
{
    return options.crossMounts ? files::Purpose::DestroyAcrossMounts : files::Purpose::Destroy;
}

// Adds every argument before anything is touched, so that what cannot be collected is reported first.
void addAll(files::Batch& batch, const Options& options, std::string_view mask)
{
    for (const auto& argument : options.paths) {
        batch.Add(argument, mask);
    }
}

// A decryption held back, refused with the option that lets it through.
std::string refusalOf(const files::DecryptionInDoubt& doubt)
{
    if (doubt.doubt() == files::Doubt::DiffersFromExisting) {
        return std::string(doubt.what()) + ". Чтобы заменить его расшифровкой, добавьте --overwrite";
    }
    return std::string(doubt.what()) + ". Если содержимое и правда такое, добавьте --accept-random"
           + (doubt.occupant() == files::Occupant::Different ? " и --overwrite" : "");
}

// What the user should know of the decryptions that were done.
void noteTally(Progress& progress, const files::DecryptionTally& tally)
{
    if (tally.lookRandom > 0) {
        progress.notice("расшифровка похожа на случайные байты, вероятно, пароль неверен: файлов "
                        + std::to_string(tally.lookRandom));
    }
    if (tally.leftAsTheyWere > 0) {
        progress.notice("уже совпадали с расшифровкой и оставлены как были: файлов "
                        + std::to_string(tally.leftAsTheyWere));
    }
}

std::size_t cipherFiles(const Options& options, Progress& progress)
{
    const bool encrypt = options.command == Command::Encrypt;
    std::optional<StrengthWarning> warning;
    const platform::SecretBytes password = readPassword(options, warning);
    const files::Step step = encrypt ? files::Step::Encrypt : files::Step::Decrypt;
    files::BatchEvents events = showOn(progress, step);
    std::size_t refused = 0;
    events.doubted = [&](const std::string&, const files::DecryptionInDoubt& doubt) {
        ++refused;
        progress.failure(refusalOf(doubt));
    };
    events.leftReadable = [&progress, &options](const std::string& source, const std::string& copy, std::int64_t size) {
        progress.unprotected(unprotectedText(source, copy, options.wipeSource), size, options.wipeSource);
    };
    files::Batch batch(events, options.wipeSource ? destroying(options) : files::Purpose::Copy);
    batch.NameCopiesBy(encrypt ? files::Batch::EncryptedNaming() : files::Batch::PlainNaming());
    // Every regular file of a tree is encrypted; only encrypted ones are decrypted.
    addAll(batch, options, encrypt ? "*" : "*.ciphered");
    if (encrypt) {
        batch.Encrypt(password.view());
    } else {
        batch.Decrypt(password.view(), files::Batch::PlainNaming(),
                      {.acceptDoubt = options.acceptRandom, .replaceDiffering = options.overwrite});
        noteTally(progress, batch.decryptionTally());
    }
    if (const auto weak = warning ? warning->take() : std::nullopt) {
        progress.warning(*weak);
    }
    if (options.wipeSource) {
        batch.WipeSources();
    }
    progress.summary(encrypt ? "Зашифровано" : "Расшифровано");
    // A source kept because its copy protects nothing is work not done.
    return batch.failures() + refused + (options.wipeSource ? batch.unprotected() : 0);
}

std::size_t wipe(const Options& options, Progress& progress)
{
    files::Batch batch(showOn(progress, files::Step::Wipe), destroying(options));
    // Every regular file of a tree is overwritten, names without a full stop too.
    addAll(batch, options, "*");
    batch.Destroy();
    progress.summary("Уничтожено");
    return batch.failures();
}

// Thunar and PCManFM-Qt read their actions only when they start; the others follow at once, as
// Explorer does.
#ifndef _WIN32
constexpr const char* kMenuRestartHint =
    "veltrim-cli: hint: Thunar и PCManFM-Qt увидят изменение меню после перезапуска (Thunar: thunar -q)\n";
// The launcher's trust mark needs the gio program (package libglib2.0-bin); without the mark GNOME
// and Xfce ask before they start it.
constexpr const char* kNoGioHint =
    "veltrim-cli: hint: программы gio нет, поэтому ярлык не отмечен как доверенный: рабочий стол спросит, "
    "запускать ли его\n";
#endif

void integrate(const Options& options)
{
    const auto wanted = [&](const char* item) {
        return options.items.empty()
               || std::find(options.items.begin(), options.items.end(), item) != options.items.end();
    };
    // The desktop starts the windowed program, which stands beside this one.
    const std::string program =
        platform::DirectoryPart(platform::RunningProgramPath()) + std::string(startup::kProgramFileName);
    const std::string menuCommand = shell::BuildMenuCommand(program);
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
        shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, menuCommand, !options.remove);
        say(options.remove ? "Пункт в меню проводника удален успешно" : "Пункт в меню проводника добавлен успешно");
#ifndef _WIN32
        std::fputs(kMenuRestartHint, stderr);
#endif
    }
    if (wanted("shortcut")) {
        const std::string link = shell::DesktopShortcutPath();
        if (options.remove) {
            shell::RemoveShortcut(link);
            say("Ярлык программы на рабочем столе удален");
        } else {
            shell::CreateShortcut(program, link, "", startup::kProgramDescription, "");
            say("Ярлык программы на рабочем столе создан");
#ifndef _WIN32
            // A mark that gio could not set (no metadata service) is no error, as in the windows.
            if (shell::MarkLauncherTrustedWithGio(link) == shell::ToolMark::NoTool) {
                std::fputs(kNoGioHint, stderr);
            }
#endif
        }
    }
}

int runCommand(int argc, char** argv)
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
        const Options options = ParseOptions(args);
        if (options.jobs) {
            // A cap: more workers than the cores the process may use would only take turns on them.
            platform::SetWorkerCount(std::min(*options.jobs, platform::UsableCores()));
        }
        Progress progress(options.verbose                       ? Progress::Style::Lines
                          : platform::StandardErrorIsTerminal() ? Progress::Style::Bar
                                                                : Progress::Style::Summary);
        std::size_t failures = 0;
        switch (options.command) {
        case Command::Encrypt:
        case Command::Decrypt: failures = cipherFiles(options, progress); break;
        case Command::Wipe: failures = wipe(options, progress); break;
        case Command::Integrate: integrate(options); break;
        }
        return failures == 0 ? 0 : 1;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "veltrim-cli: %s\n%s", platform::EscapeControls(e.what()).c_str(),
                     "Подробнее: veltrim-cli --help\n");
        return 2;
    } catch (const std::exception& e) {
        if (platform::StandardErrorIsTerminal()) {
            std::fputs("\n", stderr);
        }
        const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        std::fprintf(stderr, "veltrim-cli: error: %s\n",
                     memory ? files::OutOfMemoryText().c_str() : platform::EscapeControls(e.what()).c_str());
        return 1;
    }
}

// What could not be written (a closed pipe, a full disk, a closed descriptor) fails the command, which
// has gone on with its work meanwhile: a write to a closed pipe is an error, not the end.
int withOutputChecked(int status)
{
    // Both tests are needed: fflush reports what fails now, ferror remembers a write that failed
    // earlier and has left nothing to flush.
    const bool outLost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const bool errLost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    // Only success is turned into 1; a status of 1 or 2 already tells of a failure and is kept.
    return status == 0 && (outLost || errLost) ? 1 : status;
}

} // namespace

// The escaping is switched on before runCommand because parse already quotes arguments in its
// errors. The check wraps the call so that it also covers the messages written by the exception
// handlers.
int RunCli(int argc, char** argv)
{
    // Names reach a terminal here, or a file or program that passes them on to one.
    platform::SetNamesEscapedForTerminal(true);
    return withOutputChecked(runCommand(argc, argv));
}

} // namespace veltrim::cli
