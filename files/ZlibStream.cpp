/*
 * Decodes deflate data in memory and judges by its rules whether the bytes start a zlib stream.
 * IsZlibStream checks the header, then goes block by block: a stored block is copied by
 * inflateStored, another gets its codes from fixedCodes or dynamicCodes and goes through
 * inflateCodes. One Bits reader and one Inflation serve all blocks, so the bit position, the
 * output that back-references reach into and the symbol count carry over. Step separates a broken
 * rule, which rejects at once, from the end of the sample, where the symbols so far decide unless
 * the block is stored.
 */
#include "files/ZlibStream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace veltrim::files {

namespace {

constexpr int kMaxCodeBits = 15;
// Output beyond this is evidence enough; it also bounds the work on a sample that expands a lot.
constexpr std::size_t kEnoughOutput = 1 << 20;

enum class Step { Done, Broken, OutOfBytes };

// The stream's bits, the lowest of each byte first.
class Bits {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader.
    explicit Bits(std::string_view data)
        : m_data(data)
    {
    }
    // The first bit read becomes the lowest of `value`: from a byte 0x05, take(3) gives 5. A count
    // of 0 succeeds with 0, which symbols without extra bits rely on. On false the bits left have
    // been consumed and `value` is partial.
    bool take(int count, std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit >= m_data.size() * 8) {
                return false;
            }
            value |= ((static_cast<std::uint8_t>(m_data[m_bit / 8]) >> (m_bit % 8)) & 1u) << i;
            ++m_bit;
        }
        return true;
    }
    // Rounds up to a whole byte: bit 17 becomes 24, while 16 stays.
    void toByte() { m_bit = (m_bit + 7) / 8 * 8; }
    bool byte(std::uint8_t& value)
    {
        std::uint32_t bits = 0;
        const bool got = take(8, bits);
        value = static_cast<std::uint8_t>(bits);
        return got;
    }

private:
    std::string_view m_data;
    std::size_t m_bit = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Code {
    std::array<int, kMaxCodeBits + 1> count{};
    std::vector<int> symbols;
    int used = 0; // symbols with a code
    int left = 0; // codes left unassigned: 0 complete, negative over-subscribed
};

// Each length must be 0 to 15, or it would index past `count`; 0 means that the symbol has no
// code.
Code makeCode(const std::vector<int>& lengths)
{
    Code code;
    for (const int length : lengths) {
        ++code.count[length];
    }
    code.count[0] = 0;
    code.left = 1;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        // Each further bit doubles the free codes, and the codes of that length use some up.
        // Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, complete; lengths 1, 1, 1 give 2 - 3 =
        // -1, and a negative value never recovers.
        code.left = code.left * 2 - code.count[length];
        code.used += code.count[length];
    }
    // Sorted by length, then by symbol: the order in which canonical codes are numbered, so that
    // decode() can find a symbol by its code's position.
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        for (int symbol = 0; symbol < static_cast<int>(lengths.size()); ++symbol) {
            if (lengths[static_cast<std::size_t>(symbol)] == length) {
                code.symbols.push_back(symbol);
            }
        }
    }
    return code;
}

// A code that a real encoder writes: not over-subscribed, and complete but for a lone code.
bool wellFormed(const Code& code)
{
    // A code with no symbols passes too: a block of literals alone needs no distances. decode()
    // finds no match in it, so a back-reference there still fails.
    return code.left == 0 || (code.left > 0 && code.used <= 1);
}

// Reads one bit at a time, as Huffman codes come highest bit first. `first` is the lowest code of
// the current length and `index` the place of its symbol. With lengths 2, 1, 2 for symbols 0, 1, 2
// the symbols are stored as 1, 0, 2; bits 1, 1 fail at length 1, then give value 3, first 2, index
// 1, so symbols[2], which is 2.
Step decode(Bits& bits, const Code& code, int& symbol)
{
    int value = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        std::uint32_t bit = 0;
        if (!bits.take(1, bit)) {
            return Step::OutOfBytes;
        }
        value |= static_cast<int>(bit);
        const int count = code.count[length];
        if (value - first < count) {
            symbol = code.symbols[static_cast<std::size_t>(index + value - first)];
            return Step::Done;
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return Step::Broken;
}

// Symbol 257 + i stands for the length kLengthBase[i] plus the value of kLengthExtra[i] more bits:
// 266 has base 13 and one extra bit, so 13 or 14.
constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: symbol 4 means 5 or 6, and symbol 29 reaches 24577 + 8191 =
// 32768, the full window.
constexpr std::array<int, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// `symbols` grows only in inflateCodes, so bytes of stored blocks add output but no evidence.
struct Inflation {
    std::vector<std::uint8_t> output;
    int symbols = 0;
};

// The symbols of one block up to its end; a back-reference before the start of the output breaks the
// rules, as do the codes that stand for nothing.
Step inflateCodes(Bits& bits, const Code& literals, const Code& distances, Inflation& done)
{
    for (;;) {
        int symbol = 0;
        if (const Step step = decode(bits, literals, symbol); step != Step::Done) {
            return step;
        }
        // Counts literals, lengths and the end of block; the distance after a length is not
        // counted apart.
        ++done.symbols;
        if (symbol < 256) {
            done.output.push_back(static_cast<std::uint8_t>(symbol));
        } else if (symbol == 256) {
            return Step::Done;
        } else {
            const auto lengthIndex = static_cast<std::size_t>(symbol - 257);
            // The fixed code also has codes for 286 and 287, which stand for no length; they give
            // index 29 and 30 and end here.
            if (lengthIndex >= kLengthBase.size()) {
                return Step::Broken;
            }
            std::uint32_t extra = 0;
            if (!bits.take(kLengthExtra[lengthIndex], extra)) {
                return Step::OutOfBytes;
            }
            const int length = kLengthBase[lengthIndex] + static_cast<int>(extra);
            int distanceSymbol = 0;
            if (const Step step = decode(bits, distances, distanceSymbol); step != Step::Done) {
                return step;
            }
            const auto distanceIndex = static_cast<std::size_t>(distanceSymbol);
            if (distanceIndex >= kDistanceBase.size()) {
                return Step::Broken;
            }
            if (!bits.take(kDistanceExtra[distanceIndex], extra)) {
                return Step::OutOfBytes;
            }
            const auto distance = static_cast<std::size_t>(kDistanceBase[distanceIndex]) + extra;
            if (distance > done.output.size()) {
                return Step::Broken;
            }
            for (int i = 0; i < length; ++i) {
                // Must go byte by byte, as the copy may overlap what it writes: distance 1 with
                // length 5 repeats the last byte five times.
                done.output.push_back(done.output[done.output.size() - distance]);
            }
        }
        // Done here does not mean that the block has ended, so the caller must look at the
        // output's size before it reads on.
        if (done.output.size() > kEnoughOutput) {
            return Step::Done;
        }
    }
}

Step inflateStored(Bits& bits, Inflation& done)
{
    // A stored block starts on a byte boundary; the bits left after its 3-bit header are skipped.
    bits.toByte();
    std::array<std::uint8_t, 4> header{};
    for (std::uint8_t& b : header) {
        if (!bits.byte(b)) {
            return Step::OutOfBytes;
        }
    }
    const unsigned length = header[0] | header[1] << 8;
    const unsigned complement = header[2] | header[3] << 8;
    // The mask is needed because ~ also sets the bits above the 16 read: 05 00 FA FF gives length
    // 5 and complement 0xFFFA, which inverts to 5. A length of 0 is valid.
    if (length != (~complement & 0xFFFF)) {
        return Step::Broken;
    }
    for (unsigned i = 0; i < length; ++i) {
        std::uint8_t b = 0;
        if (!bits.byte(b)) {
            return Step::OutOfBytes;
        }
        done.output.push_back(b);
    }
    return Step::Done;
}

void fixedCodes(Code& literals, Code& distances)
{
    // Symbols 0 to 143 and 280 to 287 keep 8 bits, 144 to 255 get 9 and 256 to 279 get 7, which
    // makes the code complete.
    std::vector<int> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    literals = makeCode(lengths);
    // Leaves two of the 32 five-bit codes unassigned; decode() matches neither.
    distances = makeCode(std::vector<int>(30, 5));
}

// The block describes its own codes: a small code for lengths comes first, and with it the lengths
// of the literal and distance codes are read.
Step dynamicCodes(Bits& bits, Code& literals, Code& distances)
{
    std::uint32_t literalCount = 0;
    std::uint32_t distanceCount = 0;
    std::uint32_t lengthCodeCount = 0;
    if (!bits.take(5, literalCount) || !bits.take(5, distanceCount) || !bits.take(4, lengthCodeCount)) {
        return Step::OutOfBytes;
    }
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    // Five bits can ask for up to 288 and 32, more than the symbols that have a meaning.
    if (literalCount > 286 || distanceCount > 30) {
        return Step::Broken;
    }
    // The order in which the 3-bit lengths arrive; those not sent stay 0.
    static constexpr std::array<int, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> lengthCodeLengths(19, 0);
    for (std::uint32_t i = 0; i < lengthCodeCount; ++i) {
        std::uint32_t length = 0;
        if (!bits.take(3, length)) {
            return Step::OutOfBytes;
        }
        lengthCodeLengths[static_cast<std::size_t>(kOrder[i])] = static_cast<int>(length);
    }
    const Code lengthCode = makeCode(lengthCodeLengths);
    if (lengthCode.left != 0) {
        return Step::Broken;
    }
    std::vector<int> lengths;
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them; they are split only afterwards.
    while (lengths.size() < literalCount + distanceCount) {
        int symbol = 0;
        if (const Step step = decode(bits, lengthCode, symbol); step != Step::Done) {
            return step;
        }
        if (symbol < 16) {
            lengths.push_back(symbol);
            continue;
        }
        std::uint32_t repeat = 0;
        const int extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (!bits.take(extraBits, repeat)) {
            return Step::OutOfBytes;
        }
        if (symbol == 16 && lengths.empty()) {
            return Step::Broken;
        }
        const int value = symbol == 16 ? lengths.back() : 0;
        // Symbol 16 repeats the last length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11
        // to 138: 18 with extra bits of value 5 gives 16 zeros.
        repeat += symbol == 16 ? 3 : symbol == 17 ? 3 : 11;
        // Refusing a repeat that overshoots also makes the loop end at exactly the announced
        // count, on which the split below relies.
        if (lengths.size() + repeat > literalCount + distanceCount) {
            return Step::Broken;
        }
        lengths.insert(lengths.end(), repeat, value);
    }
    const std::vector<int> literalLengths(lengths.begin(), lengths.begin() + literalCount);
    if (literalLengths[256] == 0) {
        return Step::Broken; // no end of block
    }
    literals = makeCode(literalLengths);
    distances = makeCode(std::vector<int>(lengths.begin() + literalCount, lengths.end()));
    return wellFormed(literals) && wellFormed(distances) ? Step::Done : Step::Broken;
}

// Reduced at every byte, so neither sum can overflow. The single byte 0x61 gives 98 for both, so
// 0x00620062; no data gives 1.
std::uint32_t adler32(const std::vector<std::uint8_t>& data)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

} // namespace

bool IsZlibStream(std::string_view start)
{
    if (start.size() < 2) {
        return false;
    }
    // For example 0x78 0x9C: method 8, window field 7, 0x789C = 30876 = 31 * 996, and the
    // dictionary bit is clear.
    const auto method = static_cast<std::uint8_t>(start[0]);
    const auto flags = static_cast<std::uint8_t>(start[1]);
    // Deflate with a window of at most 32 KiB, the header's own check, and no preset dictionary.
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0) {
        return false;
    }
    Bits bits(start.substr(2));
    Inflation done;
    const auto evidence = [&] { return done.symbols >= kZlibEvidenceSymbols; };
    for (;;) {
        std::uint32_t last = 0;
        std::uint32_t type = 0;
        // Running out between blocks breaks no rule, so the symbols so far decide.
        if (!bits.take(1, last) || !bits.take(2, type)) {
            return evidence();
        }
        // Block type 3 matches no branch below and is rejected by this initial value.
        Step step = Step::Broken;
        if (type == 0) {
            step = inflateStored(bits, done);
            if (step == Step::OutOfBytes) {
                return false; // nothing checks the bytes of a stored block
            }
        } else if (type == 1 || type == 2) {
            Code literals;
            Code distances;
            if (type == 1) {
                fixedCodes(literals, distances);
                step = Step::Done;
            } else {
                step = dynamicCodes(bits, literals, distances);
            }
            if (step == Step::Done) {
                step = inflateCodes(bits, literals, distances, done);
            }
        }
        if (step == Step::Broken) {
            return false;
        }
        // Must come before the test of `last`: inflateCodes may have stopped in mid-block, where
        // neither a checksum nor a block header follows.
        if (step == Step::OutOfBytes || done.output.size() > kEnoughOutput) {
            return step == Step::OutOfBytes ? evidence() : true;
        }
        if (last != 0) {
            // The stream's end: its checksum of all that came out, as far as the bytes reach it. A
            // checksum cut off (the file's last bytes are not judged) leaves the symbols' evidence, for
            // which a stream that ends by its rules needs fewer.
            bits.toByte();
            const std::uint32_t sum = adler32(done.output);
            for (int i = 0; i < 4; ++i) {
                std::uint8_t b = 0;
                if (!bits.byte(b)) {
                    return done.symbols >= kZlibEndedSymbols;
                }
                // The checksum is stored highest byte first; a wrong byte rejects even when the
                // later ones are cut off.
                if (b != ((sum >> (24 - 8 * i)) & 0xFF)) {
                    return false;
                }
            }
            return true;
        }
    }
}

} // namespace veltrim::files
