// Tables of numbers, whose bytes are far from text yet close to random for the structure's measure.
//
// Measurements and tables stored as little-endian doubles: every block a number of a sane size (zero,
// or between 2^-64 and 2^64 in magnitude), which a random block is with a probability of about 1/16;
// from eight distinct blocks on that is below 2^-32.
#pragma once

#include "files/plausibility/Bytes.h"

namespace veltrim::files::plausibility {

// Whether every full block of `blocks` is a double of a sane size, with enough of them distinct.
bool HoldsNumbers(Bytes blocks);

} // namespace veltrim::files::plausibility
