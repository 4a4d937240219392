// Every decryption is judged before its output takes the place of anything. The format has no check
// value, so a wrong password "decrypts" into random bytes of the right length: such output never
// replaces a file, nor leads to the encrypted file's destruction, without the user's word; and a
// plain file that differs from the decryption (a copy the user edited) is never replaced without it.
#pragma once

#include "files/CipherFile.h"
#include "files/Plausibility.h"

#include <string>

namespace veltrim::files {

// What already has the output's name.
enum class Occupant { None, Same, Different };

// What keeps a decryption from taking its place until the user has said what to do.
enum class Doubt {
    LooksRandom, // probably a wrong password's work
    TooShortToTell, // too few blocks to tell a wrong password's work from a file
    DiffersFromExisting, // a plain file of that name holds something else
};

// What a decryption may do with its output.
struct DecryptionRules {
    // Random output is held back even where no file has its name, since what follows acts on it: it
    // is opened, or the encrypted file is destroyed.
    bool randomAnywhere = false;
    // Output too short to judge is held back: the encrypted file is to be destroyed.
    bool shortNeedsWord = false;
    // The user takes random-looking or too short output as it is.
    bool acceptDoubt = false;
    // A differing file of the output's name is replaced.
    bool replaceDiffering = false;
};

// A decryption held back, the output removed and every file as it was.
class DecryptionInDoubt : public Error {
public:
    DecryptionInDoubt(const std::string& text, Doubt doubt, std::string destination, Occupant occupant)
        : Error(text)
        , m_doubt(doubt)
        , m_destination(std::move(destination))
        , m_occupant(occupant)
    {
    }
    Doubt doubt() const { return m_doubt; }
    const std::string& destination() const { return m_destination; }
    Occupant occupant() const { return m_occupant; }

private:
    Doubt m_doubt;
    std::string m_destination;
    Occupant m_occupant;
};

// What the judgement found of an output that was put in place, or left out for a file that holds the same.
struct DecryptionFindings {
    Likeness likeness = Likeness::Plausible;
    Occupant occupant = Occupant::None;
};

// The check that applies the rules to a decryption of `encrypted` (see DecryptFile): it throws
// DecryptionInDoubt, or tells that a file of the output's name already holds exactly the output,
// which is then left as it is. `findings`, when given, is told what was found.
OutputCheck CheckDecryption(const std::string& encrypted, const DecryptionRules& rules,
                            DecryptionFindings* findings = nullptr);

// Decrypts `encrypted` into `destination` by the rules. Throws Error, DecryptionInDoubt among them.
Transformed DecryptJudged(const std::string& encrypted, const std::string& destination, std::string_view password,
                          const DecryptionRules& rules, DecryptionFindings* findings = nullptr,
                          const ProgressCallback& progress = {});

} // namespace veltrim::files
