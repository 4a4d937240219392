// An encrypted file opened with the program that the desktop associates with its type: decrypted
// beside itself under a name that no file has, shown to that program until the user's work with it
// is over, then encrypted again and wiped, so that the plain file exists on disk only meanwhile. The
// quick decryption dialog's first mode.
#pragma once

#include "files/CipherFile.h"
#include "platform/ProgramRun.h"
#include "platform/WipeReach.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace veltrim::files {

// Decrypts `encrypted` into its plain path (StripCipheredExtension of it). Throws Error.
Transformed DecryptBeside(const std::string& encrypted, std::string_view password,
                          const ProgressCallback& progress = {});

// The plain path of `encrypted` when no file has that name; otherwise the first free one of
// "name (2).ext", "name (3).ext", … beside it, which keeps the extension so that the same program
// opens it. Throws Error when none is free.
std::string FreePlainName(const std::string& encrypted);

// `plain` when no file has that name; otherwise the first free one of "name (2).ext", … beside it.
// Throws Error when none is free.
std::string FreeNameBeside(const std::string& plain);

// Where the opened file `opened` is encrypted again: the encrypted name of its plain name (one
// ".ciphered" for "x.ciphered.ciphered" too), unless another file has that name, which is never
// replaced: the opened file itself then.
std::string ReencryptionTarget(const std::string& opened);

// Decrypts `encrypted` into FreePlainName of it, never replacing a file. Throws Error.
Transformed DecryptToFreeName(const std::string& encrypted, std::string_view password,
                              const ProgressCallback& progress = {}, const OutputCheck& check = {});

// A program that ended sooner than this after its start most likely handed the file to an instance
// that was already running: the user's work with the file has only begun. Tests shorten it.
extern std::chrono::milliseconds QuickReturnLimit;

// How the steps after the decryption run; every member has a default that does the plain thing.
struct ProgramSteps {
    // Opens the plain file with its associated program and waits until that ends: the desktop's
    // launcher (shell::RunAssociatedProgramAndWait), which lives above this module. None: no program.
    std::function<platform::ProgramRun(const std::string& plain)> start;
    // Runs the re-encryption and the wipe, each a long step that a window may keep painting through.
    std::function<void(const std::function<void()>& step)> run;
    // Told, before the re-encryption, that no program could be started for `plain`.
    std::function<void(const std::string& plain)> noProgram;
    // Asks the user to finish the work with `plain` and returns when they say it is over: the program
    // returned at once, left no process to wait for, or something still holds the file open.
    std::function<void(const std::string& plain)> awaitUser;
    // Asks about `plain`, still open in another program after the user said the work was over, which
    // keeps it from being destroyed: true once the user has closed it there, false to encrypt it as it
    // is and leave the plain file on disk.
    std::function<bool(const std::string& plain)> closedElsewhere;
    // Whether another process has `plain` open (platform::IsFileOpenElsewhere by default).
    std::function<bool(const std::string& plain)> openElsewhere;
};

// What became of the program and of the plain file.
struct EncryptedAgain {
    platform::ProgramRun program;
    bool plainKept = false; // the user chose to leave it while another program held it open
    platform::WipeReach reach = platform::WipeReach::InPlace; // where the plain file was wiped
};

// Opens `plain` with its program and waits until the user's work with it is over (see ProgramSteps),
// then encrypts it into `encrypted` with `password` (the one that decrypted it) and wipes it once the
// encryption is durable. A file that changes meanwhile is encrypted again, as it is then. Throws
// Error when the encryption or the wipe fails: the plain file then stays.
EncryptedAgain RunProgramAndEncryptAgain(const std::string& plain, const std::string& encrypted,
                                         std::string_view password, const ProgramSteps& steps = {});

} // namespace veltrim::files
