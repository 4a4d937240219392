// Whether a decrypted file looks like the work of the right password.
//
// The encrypted format carries no check value, so decryption with a wrong password succeeds and
// turns every full block into bytes that look uniformly random; only the plain tail (length mod 8
// bytes) comes out right. Before the only encrypted copy is destroyed, its decryption is judged
// here: random-looking bytes without the signature of a format whose content looks random anyway
// (compressed, encrypted, media) mean a probably wrong password.
//
// The judgement errs towards keeping the encrypted copy: random bytes are taken for a plausible
// file with a probability below about 2^-31, except in files of one to three full blocks, which
// pass when they read as text (about 1/1000 for one block; see the rule for short texts in
// files/plausibility/Text.h). Real files whose start looks random and has no known signature (a file
// encrypted by another program, a key file, a compressed format without a signature at its
// start) are judged random too, and so are short files that are not text.
#pragma once

#include "files/CipherFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrim::files {

// How much of the start of a decrypted file is judged.
inline constexpr std::size_t kPlausibilitySampleSize = 64 * 1024;

// What made a decrypted file plausible.
enum class Evidence {
    None, // nothing: its full blocks look random
    NotEncrypted, // shorter than one block, so nothing of it was encrypted
    Signature, // it starts as a known format whose content may look random
    Structure, // its bytes are far from uniform
    Text, // too short for the structure to tell, but text throughout
};

struct Verdict {
    Evidence evidence = Evidence::None;
    std::string_view format; // the format whose signature was found
    // How far the distinct full blocks are from random, in bits: random bytes reach b bits with a
    // probability of at most 2^-b. Negative for bytes that look random.
    double bits = 0;
    std::size_t distinctBlocks = 0; // how many different full blocks were judged

    bool plausible() const { return evidence != Evidence::None; }
};

// What a verdict allows: a file that looks like the right password's work; one whose few blocks are
// too little to tell a wrong password's random bytes from a short file (text passes with a chance of
// about 1/1000 for one block); one whose bytes look random.
enum class Likeness { Plausible, TooShortToTell, Random };
Likeness LikenessOf(const Verdict& verdict);

// Judges the start of a decrypted file: `sample` holds its first bytes (up to
// kPlausibilitySampleSize; fewer only when the file is shorter), `totalSize` its length.
Verdict JudgeDecryption(std::string_view sample, std::int64_t totalSize);

// Reads the start of the file at `path`, or of a stream of `size` bytes written for it, and judges
// it. Throws Error when it cannot be read.
Verdict JudgeDecryptedFile(const std::string& path);
Verdict JudgeDecryptedStream(platform::Stream& stream, std::int64_t size, const std::string& path);

// The text to show when the file `decrypted`, decrypted from `encrypted`, looks like the result of
// a wrong password, so that the encrypted file is kept; nothing when it is plausible. Throws Error
// when the decrypted file cannot be read.
std::optional<std::string> ImplausibleDecryption(const std::string& decrypted, const std::string& encrypted);

} // namespace veltrim::files
