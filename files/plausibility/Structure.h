// How far the full blocks of a decrypted file are from random bytes.
//
// Under a wrong password each distinct full block decrypts to bytes that are uniformly random; the
// blocks that repeat repeat as they do in the plain file (the same encrypted block gives the same
// result), so they tell nothing and only the first of each is weighed. The distinct blocks' bytes are
// then measured against random by how well a model of byte frequencies, learned while it reads them,
// predicts them: its probability Q of the n bytes against 2^-8n. Whatever Q is, as long as it sums to
// one over all byte strings of the length, random bytes reach log2(Q) + 8n >= b with a probability
// of at most 2^-b (Markov's inequality), for any length; so the bound needs no table of thresholds by
// sample size. Several models are mixed, each of them a valid Q, and taking the best of k costs
// log2(k) bits: two priors (bytes spread over all values, as in executables and images, or over a
// few, as in text and zeros), each over the first 32, 256 and 2048 distinct blocks and over all of
// them (a structured header before a random-looking body, as in a packed executable, is weighed
// without the body).
#pragma once

#include "files/plausibility/Bytes.h"

#include <cstddef>

namespace veltrim::files::plausibility {

struct Structure {
    // How far the distinct blocks are from random, in bits: random bytes reach b bits with a
    // probability of at most 2^-b. Negative for bytes that look random.
    double bits = 0;
    bool repeats = false; // whether a block repeats an earlier one
    std::size_t distinct = 0; // how many different blocks there are
};

Structure MeasureStructure(Bytes blocks);

} // namespace veltrim::files::plausibility
