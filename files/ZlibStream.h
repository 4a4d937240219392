// Whether bytes are the start of a zlib stream (RFC 1950, deflate inside, RFC 1951). Its two header
// bytes alone are hit by random bytes one time in about two thousand, too often to keep a wrong
// password's output from passing for a compressed file; so the deflate data after them is decoded as
// far as the bytes go, and random bytes break its rules within a few symbols.
#pragma once

#include <string_view>

namespace veltrim::files {

// True when `start` (the first bytes of a file) is a zlib header followed by deflate data that keeps
// every rule as far as it goes: either the whole stream, ending with the right Adler-32 checksum (as far
// as the bytes reach it), or at least kZlibEvidenceSymbols decoded symbols before the bytes run out. A stored block
// that runs past the bytes gives no evidence: its content is not checked by anything.
bool IsZlibStream(std::string_view start);

// How many symbols an unfinished stream must decode: random bytes get this far with a probability
// well below 2^-32 (each back-reference beyond what was written so far breaks the rules).
inline constexpr int kZlibEvidenceSymbols = 256;
// How many a stream that reached its end by the rules must have decoded where its checksum is cut off.
inline constexpr int kZlibEndedSymbols = 64;

} // namespace veltrim::files
