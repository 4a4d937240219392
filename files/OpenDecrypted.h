// An encrypted file opened with the program that the desktop associates with its type: decrypted
// beside itself, shown to that program for as long as it runs, then encrypted again and wiped, so
// that the plain file exists on disk only meanwhile. The quick decryption dialog's first mode.
#pragma once

#include "files/CipherFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrim::files {

// Decrypts `encrypted` into its plain path (StripCipheredExtension of it). Throws Error.
Transformed DecryptBeside(const std::string& encrypted, std::string_view password);

// How the steps after the decryption run; every member has a default that does the plain thing.
struct ProgramSteps {
    // Opens the plain file with its associated program and waits until that ends: the exit status,
    // or nothing when no program could be started.
    std::function<std::optional<std::uint32_t>(const std::string& plain)> start;
    // Runs the re-encryption and the wipe, each a long step that a window may keep painting through.
    std::function<void(const std::function<void()>& step)> run;
    // Told, before the re-encryption, that no program could be started for `plain`.
    std::function<void(const std::string& plain)> noProgram;
};

// Opens `plain` with its program, waits, encrypts it under its encrypted name with `password` (the
// one that decrypted it) and wipes it once the encryption is durable. Returns the program's exit
// status, or nothing when none started. Throws Error when the encryption or the wipe fails: the
// plain file then stays.
std::optional<std::uint32_t> RunProgramAndEncryptAgain(const std::string& plain, std::string_view password,
                                                       const ProgramSteps& steps = {});

} // namespace veltrim::files
