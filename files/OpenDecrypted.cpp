#include "files/OpenDecrypted.h"

#include "files/PathRules.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileInUse.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim::files {

std::chrono::milliseconds QuickReturnLimit{5000};

Transformed DecryptBeside(const std::string& encrypted, std::string_view password, const ProgressCallback& progress)
{
    return DecryptFile(encrypted, StripCipheredExtension(encrypted), password, progress);
}

namespace {

bool nameIsFree(const std::string& path)
{
    return !platform::StatusAt(path) && platform::IsNotFound(platform::LastError());
}

} // namespace

std::string FreePlainName(const std::string& encrypted)
{
    return FreeNameBeside(StripCipheredExtension(encrypted));
}

std::string FreeNameBeside(const std::string& plain)
{
    if (nameIsFree(plain)) {
        return plain;
    }
    // The extension is what follows the name's last full stop, unless that stop begins the name.
    const std::size_t nameStart = FileNameStart(plain);
    std::size_t dot = plain.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        dot = plain.size();
    }
    for (int number = 2; number < 1000; ++number) {
        const std::string candidate = plain.substr(0, dot) + " (" + std::to_string(number) + ")" + plain.substr(dot);
        if (nameIsFree(candidate)) {
            return candidate;
        }
    }
    throw Error::cannotCreate(plain, EEXIST);
}

Transformed DecryptToFreeName(const std::string& encrypted, std::string_view password, const ProgressCallback& progress,
                              const OutputCheck& check)
{
    const auto source = platform::StatusAt(encrypted);
    const std::string plain = FreePlainName(encrypted);
    if (!source) {
        return DecryptFile(encrypted, plain, password, progress, nullptr, check);
    }
    // The plain name was just found free: the copy is given it only while nothing has it.
    const Found found{.source = source->identity,
                      .sourceRegular = source->kind == platform::EntryKind::RegularFile,
                      .destinationAbsent = true,
                      .keepExisting = true};
    return DecryptFile(encrypted, plain, password, progress, &found, check);
}

std::string ReencryptionTarget(const std::string& opened)
{
    const std::string target = EncryptedName(StripCipheredExtension(opened));
    if (target == opened) {
        return target;
    }
    const auto there = platform::StatusAt(target);
    if (!there) {
        return target;
    }
    const auto openedFile = platform::StatusAt(opened);
    return openedFile && openedFile->identity.sameFile(there->identity) ? target : opened;
}

namespace {

// How often a file that keeps changing while it is encrypted is read again before giving up.
constexpr int kEncryptAttempts = 5;

// Whether the user may still be working with the file: the program came back too soon to have been
// what the user worked in, or it left nothing to wait for, or some process still has the file open.
bool workMayGoOn(const platform::ProgramRun& run, bool openElsewhere)
{
    return !run.waited || run.ran < QuickReturnLimit || openElsewhere;
}

platform::WipeReach encryptAndWipe(const std::string& plain, const std::string& encrypted, std::string_view password,
                                   bool wipe, const std::function<void(const std::function<void()>&)>& run)
{
    platform::WipeReach reach = platform::WipeReach::InPlace;
    for (int attempt = 1;; ++attempt) {
        try {
            Transformed copy;
            run([&] { copy = EncryptFile(plain, encrypted, password); });
            run([&] {
                MakeDurable({copy});
                // A save that came while the copy was made goes into a new copy, not into the wipe.
                const auto now = platform::StatusAt(plain);
                if (now && now->identity != copy.sourceIdentity) {
                    throw ChangedWhileRead("Файл " + platform::QuotedName(platform::AbsolutePath(plain))
                                           + " изменился, пока его шифровали");
                }
                if (wipe) {
                    reach = WipeSource(copy);
                }
            });
            return reach;
        } catch (const ChangedWhileRead&) {
            if (attempt == kEncryptAttempts) {
                throw;
            }
        }
    }
}

} // namespace

EncryptedAgain RunProgramAndEncryptAgain(const std::string& plain, const std::string& encrypted,
                                         std::string_view password, const ProgramSteps& steps)
{
    const auto run = [&](const std::function<void()>& step) { steps.run ? steps.run(step) : step(); };
    const auto openElsewhere = [&] {
        return steps.openElsewhere ? steps.openElsewhere(plain) : platform::IsFileOpenElsewhere(plain);
    };
    EncryptedAgain result;
    result.program = steps.start ? steps.start(plain) : platform::ProgramRun{};
    if (!result.program.started) {
        if (steps.noProgram) {
            steps.noProgram(plain);
        }
    } else if (workMayGoOn(result.program, openElsewhere()) && steps.awaitUser) {
        steps.awaitUser(plain);
        // A file another program holds open cannot be destroyed: the user closes it there, or keeps it.
        while (!result.plainKept && openElsewhere()) {
            result.plainKept = !(steps.closedElsewhere && steps.closedElsewhere(plain));
        }
    }
    result.reach = encryptAndWipe(plain, encrypted, password, !result.plainKept, run);
    return result;
}

} // namespace veltrim::files
