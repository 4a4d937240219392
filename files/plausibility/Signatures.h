// Signatures of formats whose content looks random anyway (compressed, encrypted, media): a
// decryption that starts with one is plausible although its bytes look random.
//
// Each one is at least 32 bits that random bytes must hit (its magic, and where that is shorter,
// fields after it that leave few values); all together random bytes hit one with a probability
// below 2^-31. They are only needed for formats whose content can look random: the others have
// structure enough. A field beyond the first block is checked so that a wrong decryption whose
// blocks repeat the first one (the blocks of a plain file that repeat come out the same) gains
// nothing from the repetition.
#pragma once

#include "files/plausibility/Bytes.h"

namespace veltrim::files::plausibility {

// The format whose signature the full blocks `blocks` start with; empty when none.
std::string_view KnownFormat(Bytes blocks);

} // namespace veltrim::files::plausibility
