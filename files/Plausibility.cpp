#include "files/Plausibility.h"

#include "files/ZlibStream.h"

#include "cipher/IDEA.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace veltrim::files {

namespace {

using namespace std::string_view_literals;
using Bytes = std::string_view;

// Evidence that random bytes give with a probability of at most 2^-40. Where the test cannot reach
// it, the encrypted copy is kept.
constexpr double kEvidenceBits = 40;

std::uint8_t at(Bytes s, std::size_t i)
{
    return static_cast<std::uint8_t>(s[i]);
}

bool has(Bytes s, std::size_t offset, Bytes text)
{
    return s.size() >= offset + text.size() && s.substr(offset, text.size()) == text;
}

std::uint32_t be16(Bytes s, std::size_t i)
{
    return std::uint32_t{at(s, i)} << 8 | at(s, i + 1);
}

std::uint32_t le16(Bytes s, std::size_t i)
{
    return std::uint32_t{at(s, i + 1)} << 8 | at(s, i);
}

std::uint32_t le32(Bytes s, std::size_t i)
{
    return le16(s, i + 2) << 16 | le16(s, i);
}

// --- Signatures ---
//
// Each one is at least 32 bits that random bytes must hit (its magic, and where that is shorter,
// fields after it that leave few values); all together random bytes hit one with a probability
// below 2^-31. They are only needed for formats whose content can look random: the others have
// structure enough. A field beyond the first block is checked so that a wrong decryption whose
// blocks repeat the first one (the blocks of a plain file that repeat come out the same) gains
// nothing from the repetition.

bool zipMethod(Bytes s)
{
    // Stored, the old methods, deflate, deflate64, bzip2, lzma, zstd, mp3, xz, jpeg, wavpack, ppmd,
    // and the mark of a field encrypted with AES.
    static constexpr std::array<std::uint32_t, 20> methods{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                           10, 12, 14, 18, 19, 93, 94, 95, 97, 99};
    return s.size() >= 10 && std::find(methods.begin(), methods.end(), le16(s, 8)) != methods.end();
}

bool gzipHeader(Bytes s)
{
    // Reserved flags clear, extra flags of a known level, a known system.
    return s.size() >= 10 && (at(s, 3) & 0xE0) == 0 && (at(s, 8) == 0 || at(s, 8) == 2 || at(s, 8) == 4)
           && (at(s, 9) <= 13 || at(s, 9) == 255);
}

bool bzip2Block(Bytes s)
{
    return s.size() >= 10 && at(s, 3) >= '1' && at(s, 3) <= '9'
           && (has(s, 4, "1AY&SY"sv) || has(s, 4, "\x17\x72\x45\x38\x50\x90"sv));
}

bool lzipVersion(Bytes s)
{
    return s.size() >= 5 && at(s, 4) <= 1;
}

bool zstdFrame(Bytes s)
{
    return s.size() >= 5 && (at(s, 4) & 0x08) == 0; // the reserved bit of the frame header
}

bool zstdSkippable(Bytes s)
{
    // Magic 0x184D2A5?, then a frame length that an index (as pzstd writes) keeps short.
    return s.size() >= 8 && (at(s, 0) & 0xF0) == 0x50 && le32(s, 4) < 0x10000;
}

bool lz4Frame(Bytes s)
{
    // Version 01 with the reserved bit clear; a block size of 64 KiB to 4 MiB with reserved bits clear.
    return s.size() >= 6 && (at(s, 4) & 0xC2) == 0x40 && (at(s, 5) & 0x8F) == 0 && (at(s, 5) >> 4) >= 4;
}

bool rarVersion(Bytes s)
{
    return s.size() >= 8 && (at(s, 6) == 0 || (at(s, 6) == 1 && at(s, 7) == 0));
}

bool rpmVersion(Bytes s)
{
    return s.size() >= 5 && (at(s, 4) == 3 || at(s, 4) == 4);
}

bool jpegSegment(Bytes s)
{
    // The first segment after the start of image: an application segment that names itself, or any
    // segment whose length leads to the next marker.
    if (s.size() < 8 || at(s, 3) < 0xC0 || at(s, 3) == 0xFF) {
        return false;
    }
    if (has(s, 6, "JFIF\0"sv) || has(s, 6, "JFXX\0"sv)) {
        return at(s, 3) == 0xE0;
    }
    if (has(s, 6, "Exif\0\0"sv) || has(s, 6, "http:"sv)) {
        return at(s, 3) == 0xE1;
    }
    const std::size_t next = 4 + be16(s, 4);
    const std::size_t block = next / cipher::kBlockSize * cipher::kBlockSize;
    return be16(s, 4) >= 2 && next + 1 < s.size() && at(s, next) == 0xFF && at(s, next + 1) >= 0xC0
           && at(s, next + 1) != 0xFF && (block == 0 || s.substr(block, cipher::kBlockSize) != s.substr(0, 8));
}

bool riffType(Bytes s)
{
    return has(s, 8, "WEBP"sv) || has(s, 8, "WAVE"sv) || has(s, 8, "AVI "sv);
}

bool id3Header(Bytes s)
{
    // Version 2.2 to 2.4, no undefined flags, a size in 7-bit bytes.
    return s.size() >= 10 && at(s, 3) >= 2 && at(s, 3) <= 4 && at(s, 4) == 0 && (at(s, 5) & 0x0F) == 0
           && ((at(s, 6) | at(s, 7) | at(s, 8) | at(s, 9)) & 0x80) == 0;
}

bool shortBox(Bytes s)
{
    return s.size() >= 8 && at(s, 0) == 0 && at(s, 1) == 0;
}

bool boxSizeFits(Bytes s)
{
    return s.size() >= 8 && at(s, 0) == 0;
}

bool matroskaDocType(Bytes s)
{
    const Bytes head = s.substr(0, 64);
    return head.find("\x42\x82\x84webm"sv) != Bytes::npos || head.find("\x42\x82\x88matroska"sv) != Bytes::npos;
}

bool oggHeaderType(Bytes s)
{
    return s.size() >= 6 && at(s, 5) <= 7;
}

bool flacStreamInfo(Bytes s)
{
    return s.size() >= 8 && (at(s, 4) & 0x7F) == 0 && at(s, 5) == 0 && at(s, 6) == 0 && at(s, 7) == 0x22;
}

bool pdfVersion(Bytes s)
{
    return s.size() >= 7 && (at(s, 5) == '1' || at(s, 5) == '2') && at(s, 6) == '.';
}

bool flvHeader(Bytes s)
{
    return s.size() >= 9 && (at(s, 4) & 0xFA) == 0 && has(s, 5, "\0\0\0\x09"sv);
}

bool mpegPack(Bytes s)
{
    // The marker bits of an MPEG-2 or an MPEG-1 pack header.
    return s.size() >= 5 && ((at(s, 4) & 0xC4) == 0x44 || (at(s, 4) & 0xF1) == 0x21);
}

bool keePassVersion(Bytes s)
{
    return has(s, 4, "\x67\xFB\x4B\xB5"sv) || has(s, 4, "\x66\xFB\x4B\xB5"sv) || has(s, 4, "\x65\xFB\x4B\xB5"sv);
}

bool woffFlavor(Bytes s)
{
    return has(s, 4, "\0\x01\0\0"sv) || has(s, 4, "OTTO"sv) || has(s, 4, "true"sv);
}

// A binary OpenPGP message (gpg) begins with a session key packet: encrypted with a passphrase
// (version 4) or to a public key (version 3), whose fields and lengths leave few values.
bool openPgpSessionKey(Bytes s)
{
    if (s.size() < 16) {
        return false;
    }
    int tag = 0;
    std::size_t length = 0;
    std::size_t header = 2;
    if ((at(s, 0) & 0xC0) == 0x80) { // the old packet format: the length's size in the tag byte
        tag = (at(s, 0) >> 2) & 0x0F;
        if ((at(s, 0) & 3) == 0) {
            length = at(s, 1);
        } else if ((at(s, 0) & 3) == 1) {
            length = be16(s, 1);
            header = 3;
        } else {
            return false;
        }
    } else if ((at(s, 0) & 0xC0) == 0xC0) {
        tag = at(s, 0) & 0x3F;
        if (at(s, 1) < 192) {
            length = at(s, 1);
        } else if (at(s, 1) < 224) {
            length = ((at(s, 1) - 192u) << 8) + at(s, 2) + 192;
            header = 3;
        } else {
            return false;
        }
    } else {
        return false;
    }
    const Bytes body = s.substr(header);
    if (tag == 3) {
        const auto cipher = at(body, 1);
        const auto s2k = at(body, 2);
        const auto hash = at(body, 3);
        return length >= 4 && length <= 64 && at(body, 0) == 4
               && ((cipher >= 1 && cipher <= 4) || (cipher >= 7 && cipher <= 13)) && (s2k == 0 || s2k == 1 || s2k == 3)
               && (hash == 1 || hash == 2 || hash == 3 || (hash >= 8 && hash <= 11));
    }
    if (tag != 1 || body.size() < 13 || at(body, 0) != 3) {
        return false;
    }
    // A version, a key id of 8 bytes, the algorithm, then its numbers (bit count, big-endian bytes).
    const auto algorithm = at(body, 9);
    const std::size_t bits = be16(body, 10);
    const std::size_t bytes = (bits + 7) / 8;
    const bool topBit = bits > 0 && (at(body, 12) >> ((bits - 1) % 8)) == 1;
    switch (algorithm) {
    case 1:
    case 2: // RSA: one number fills the packet
        return bits >= 512 && length == 12 + bytes && topBit;
    case 16:
    case 20: { // ElGamal: two numbers
        const std::size_t second = 12 + bytes;
        if (bits < 512 || body.size() < second + 2) {
            return false;
        }
        return topBit && length == second + 2 + (be16(body, second) + 7) / 8;
    }
    case 18: // ECDH: a curve point, then the wrapped key with its length
        return (bits == 263 || bits == 515 || bits == 771 || bits == 1059) && body.size() > 12 + bytes
               && length == 13 + bytes + at(body, 12 + bytes);
    default: return false;
    }
}

// An LZMA stream of the old .lzma kind has no magic: its properties byte (lc, lp, pb) leaves 225 of
// 256 values, the dictionary size is a power of two or one and a half of one (as the encoders write
// it) and the uncompressed size is unknown (all ones) or below 2^40 bytes.
bool lzmaAlone(Bytes s)
{
    if (s.size() < 13 || at(s, 0) >= 225) {
        return false;
    }
    const std::uint32_t dictionary = le32(s, 1);
    const auto powerOfTwo = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    const bool usual =
        dictionary >= 4096 && (powerOfTwo(dictionary) || (dictionary % 3 == 0 && powerOfTwo(dictionary / 3)));
    const bool unknownSize = s.substr(5, 8) == "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv;
    const bool shortSize = at(s, 10) == 0 && at(s, 11) == 0 && at(s, 12) == 0;
    return usual && (unknownSize || shortSize);
}

bool zlibStart(Bytes s)
{
    return IsZlibStream(s);
}

struct Signature {
    std::string_view format;
    std::string_view magic; // at `offset`
    bool (*rest)(Bytes s) = nullptr; // what must follow where the magic alone is short
    std::size_t offset = 0;
};

// clang-format off
constexpr std::array kSignatures{
    // Archives and compressed files (docx, xlsx, odt, jar, apk and epub are zip files; deb an ar file)
    Signature{"ZIP", "PK\x03\x04"sv, zipMethod},
    Signature{"ZIP", "PK\x07\x08PK\x03\x04"sv},
    Signature{"gzip", "\x1F\x8B\x08"sv, gzipHeader},
    Signature{"bzip2", "BZh"sv, bzip2Block},
    Signature{"xz", "\xFD" "7zXZ\x00"sv},
    Signature{"lzip", "LZIP"sv, lzipVersion},
    Signature{"LZMA", ""sv, lzmaAlone},
    Signature{"zlib", ""sv, zlibStart},
    Signature{"Zstandard", "\x28\xB5\x2F\xFD"sv, zstdFrame},
    Signature{"Zstandard", "\x2A\x4D\x18"sv, zstdSkippable, 1},
    Signature{"LZ4", "\x04\x22\x4D\x18"sv, lz4Frame},
    Signature{"lzop", "\x89LZO\x00\x0D\x0A\x1A\x0A"sv},
    Signature{"7-Zip", "7z\xBC\xAF\x27\x1C"sv},
    Signature{"RAR", "Rar!\x1A\x07"sv, rarVersion},
    Signature{"Cabinet", "MSCF\0\0\0\0"sv},
    Signature{"OLE", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, // doc, xls, ppt, msi
    Signature{"ar", "!<arch>\n"sv},
    Signature{"RPM", "\xED\xAB\xEE\xDB"sv, rpmVersion},
    // Images, sound and video
    Signature{"PNG", "\x89PNG\r\n\x1A\n"sv},
    Signature{"JPEG", "\xFF\xD8\xFF"sv, jpegSegment},
    Signature{"GIF", "GIF87a"sv},
    Signature{"GIF", "GIF89a"sv},
    Signature{"RIFF", "RIFF"sv, riffType}, // WebP, WAV, AVI
    Signature{"MP3", "ID3"sv, id3Header},
    Signature{"MP4", "ftyp"sv, shortBox, 4}, // also mov, m4a, 3gp, heic, avif
    Signature{"QuickTime", "\0\0\0\x08wide"sv},
    Signature{"QuickTime", "moov"sv, boxSizeFits, 4},
    Signature{"QuickTime", "mdat"sv, boxSizeFits, 4},
    Signature{"QuickTime", "free"sv, boxSizeFits, 4},
    Signature{"Matroska", "\x1A\x45\xDF\xA3"sv, matroskaDocType}, // also WebM
    Signature{"Ogg", "OggS\0"sv, oggHeaderType},
    Signature{"FLAC", "fLaC"sv, flacStreamInfo},
    Signature{"ASF", "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv}, // wma, wmv
    Signature{"FLV", "FLV\x01"sv, flvHeader},
    Signature{"MPEG", "\x00\x00\x01\xBA"sv, mpegPack},
    // Documents, fonts, databases (PDF keeps its content in compressed streams)
    Signature{"PDF", "%PDF-"sv, pdfVersion},
    Signature{"WOFF", "wOFF"sv, woffFlavor},
    Signature{"WOFF2", "wOF2"sv, woffFlavor},
    Signature{"SQLite", "SQLite format 3\0"sv},
    // Files encrypted by other programs
    Signature{"KeePass", "\x03\xD9\xA2\x9A"sv, keePassVersion},
    Signature{"age", "age-encryption.org/v1\n"sv},
    Signature{"OpenSSL", "Salted__"sv},
    Signature{"OpenPGP", ""sv, openPgpSessionKey},
};
// clang-format on

std::string_view knownFormat(Bytes s)
{
    for (const Signature& signature : kSignatures) {
        if (has(s, signature.offset, signature.magic) && (signature.rest == nullptr || signature.rest(s))) {
            return signature.format;
        }
    }
    return {};
}

// --- Structure ---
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

constexpr std::array<std::size_t, 3> kPrefixBlocks{32, 256, 2048};
constexpr double kModelCount = 2 * (kPrefixBlocks.size() + 1);

// The natural logarithm of the gamma function for x > 0: moved up by its recurrence, then
// Stirling's series, which is exact to about 10^-12 from 8 on. (std::lgamma writes a global.)
double logGamma(double x)
{
    double shift = 0;
    for (; x < 8; x += 1) {
        shift -= std::log(x);
    }
    const double inverse = 1 / x;
    const double square = inverse * inverse;
    return shift + (x - 0.5) * std::log(x) - x + 0.918938533204672742 // log(2 pi) / 2
           + inverse * (1.0 / 12 - square * (1.0 / 360 - square * (1.0 / 1260 - square / 1680)));
}

// log2 of a (a + 1) ... (a + count - 1), given logGamma(a): most counts are small, and summed
// faster than through the gamma function.
double log2Rising(double a, double logGammaOfA, std::uint32_t count)
{
    if (count >= 32) {
        return (logGamma(a + count) - logGammaOfA) / std::log(2.0);
    }
    double sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        sum += std::log2(a + k);
    }
    return sum;
}

// log2 of the probability of bytes with these counts under adaptive frequencies that start from
// `prior` for every value (a Dirichlet mixture, for which the order of the bytes does not matter).
double log2Probability(const std::array<std::uint32_t, 256>& counts, std::uint32_t total, double prior)
{
    double sum = -log2Rising(256 * prior, logGamma(256 * prior), total);
    const double logGammaOfPrior = logGamma(prior);
    for (const std::uint32_t count : counts) {
        sum += log2Rising(prior, logGammaOfPrior, count);
    }
    return sum;
}

double savedBits(const std::array<std::uint32_t, 256>& counts, std::uint32_t total)
{
    return 8.0 * total + std::max(log2Probability(counts, total, 0.5), log2Probability(counts, total, 1.0 / 32));
}

struct Structure {
    double bits = 0; // see Verdict::bits
    bool repeats = false; // whether a block repeats an earlier one
    std::size_t distinct = 0; // how many different blocks there are
};

Structure measureStructure(Bytes blocks)
{
    std::array<std::uint32_t, 256> counts{};
    std::uint32_t total = 0;
    double best = -HUGE_VAL;
    std::size_t distinct = 0;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(blocks.size() / cipher::kBlockSize);
    for (std::size_t offset = 0; offset < blocks.size(); offset += cipher::kBlockSize) {
        std::uint64_t block = 0;
        std::memcpy(&block, blocks.data() + offset, sizeof block);
        if (!seen.insert(block).second) {
            continue;
        }
        for (std::size_t i = 0; i < cipher::kBlockSize; ++i) {
            ++counts[at(blocks, offset + i)];
        }
        total += cipher::kBlockSize;
        if (std::find(kPrefixBlocks.begin(), kPrefixBlocks.end(), ++distinct) != kPrefixBlocks.end()) {
            best = std::max(best, savedBits(counts, total));
        }
    }
    return {std::max(best, savedBits(counts, total)) - std::log2(kModelCount), total < blocks.size(), distinct};
}

// --- Text ---
//
// A short file holds too few blocks for the structure to reach the bound: even ASCII text needs
// about four. Refusing every short file would make the third mode of the quick decryption dialog
// useless for short notes, its likeliest short files; so a file whose full blocks are text
// throughout, in UTF-8 (of which ASCII is part) or UTF-16, and all different, is taken as
// plausible. The characters are those of Latin and Cyrillic writing with common punctuation, which
// keeps the chance that random bytes pass for UTF-8 text at about 1/1000 for one block, 10^-6 for
// two and 10^-9 for three, and for UTF-16 text below 10^-7 for one. Blocks that repeat would let a
// long file pass on the chance of its few distinct blocks (a file of zeros decrypts under a wrong
// password into one random block, repeated), so they exclude the rule. A short file that is not
// such text (or that is in a single-byte Cyrillic code page, where random bytes fall among the
// letters two times in three) keeps its encrypted copy: wiping it by mistake loses the file, while
// keeping it costs only a decryption in another mode.

bool noteCharacter(std::uint32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f' || (c >= 0xA0 && c <= 0x24F)
           || (c >= 0x400 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20BF) || c == 0x2116
           || c == 0xFEFF;
}

bool utf8Text(Bytes s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t lead = at(s, i);
        // The first bytes of the characters above: Latin, Cyrillic, then punctuation and the BOM.
        std::size_t length = 1;
        if ((lead >= 0xC2 && lead <= 0xC9) || (lead >= 0xD0 && lead <= 0xD3)) {
            length = 2;
        } else if (lead == 0xE2 || lead == 0xEF) {
            length = 3;
        } else if (lead >= 0x80) {
            return false;
        }
        std::uint32_t c = lead & (0xFF >> (length == 1 ? 1 : length + 1));
        std::size_t k = 1;
        for (; k < length && i + k < s.size(); ++k) {
            if ((at(s, i + k) & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (at(s, i + k) & 0x3F);
        }
        // A character cut by the end of the blocks judged goes on in bytes not looked at.
        if (k == length && !noteCharacter(c)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool utf16Text(Bytes s, bool bigEndian)
{
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        if (!noteCharacter(bigEndian ? be16(s, i) : le16(s, i))) {
            return false;
        }
    }
    return true;
}

// --- Numbers ---
//
// Measurements and tables stored as little-endian doubles: every block a number of a sane size (zero,
// or between 2^-64 and 2^64 in magnitude), which a random block is with a probability of about 1/16;
// from eight distinct blocks on that is below 2^-32.

constexpr std::size_t kNumberBlocks = 8;

bool saneDouble(std::uint64_t bits)
{
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    return (bits << 1) == 0 || (exponent >= 1023 - 64 && exponent <= 1023 + 64);
}

bool doubles(Bytes blocks)
{
    std::unordered_set<std::uint64_t> distinct;
    for (std::size_t offset = 0; offset + cipher::kBlockSize <= blocks.size(); offset += cipher::kBlockSize) {
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < cipher::kBlockSize; ++i) {
            block |= std::uint64_t{at(blocks, offset + i)} << (8 * i);
        }
        if (!saneDouble(block)) {
            return false;
        }
        distinct.insert(block);
    }
    return distinct.size() >= kNumberBlocks;
}

} // namespace

Verdict JudgeDecryption(std::string_view sample, std::int64_t totalSize)
{
    Verdict verdict;
    const std::int64_t fullBlocks = totalSize - totalSize % static_cast<std::int64_t>(cipher::kBlockSize);
    if (fullBlocks <= 0) {
        verdict.evidence = Evidence::NotEncrypted;
        return verdict;
    }
    // Only the full blocks depend on the password; the plain tail is right whatever it was.
    std::size_t judged = static_cast<std::size_t>(std::min<std::int64_t>(fullBlocks, std::ssize(sample)));
    judged -= judged % cipher::kBlockSize;
    const Bytes blocks = sample.substr(0, judged);

    const Structure structure = measureStructure(blocks);
    verdict.format = knownFormat(blocks);
    verdict.bits = structure.bits;
    verdict.distinctBlocks = structure.distinct;
    if (!verdict.format.empty()) {
        verdict.evidence = Evidence::Signature;
    } else if (structure.bits >= kEvidenceBits || doubles(blocks)) {
        verdict.evidence = Evidence::Structure;
    } else if (!blocks.empty() && !structure.repeats
               && (utf8Text(blocks) || utf16Text(blocks, false) || utf16Text(blocks, true))) {
        verdict.evidence = Evidence::Text;
    }
    return verdict;
}

Likeness LikenessOf(const Verdict& verdict)
{
    // Up to three different blocks, which the rule for short texts covers, random bytes pass for a
    // file too often to be told from one.
    constexpr std::size_t kTooFewBlocks = 3;
    switch (verdict.evidence) {
    case Evidence::NotEncrypted:
    case Evidence::Signature:
    case Evidence::Structure: return Likeness::Plausible;
    case Evidence::Text: return Likeness::TooShortToTell;
    case Evidence::None: break;
    }
    return verdict.distinctBlocks <= kTooFewBlocks ? Likeness::TooShortToTell : Likeness::Random;
}

Verdict JudgeDecryptedStream(platform::Stream& stream, std::int64_t size, const std::string& path)
{
    std::string sample(static_cast<std::size_t>(std::min<std::int64_t>(size, kPlausibilitySampleSize)), '\0');
    const auto wanted = static_cast<std::int64_t>(sample.size());
    platform::ClearLastError();
    if (stream.ReadAt(sample.data(), wanted, 0) != wanted) {
        const int reason = platform::LastError() != 0 ? platform::LastError() : platform::kIoError;
        throw Error("Не удалось прочитать файл " + platform::QuotedName(platform::AbsolutePath(path)) + ". "
                        + SystemErrorText(reason),
                    reason);
    }
    return JudgeDecryption(sample, size);
}

namespace {

std::string wrongPasswordText(const std::string& encrypted)
{
    return "Расшифрованный файл похож на случайные байты: вероятно, пароль неверен. Шифрованный файл "
           + platform::QuotedName(platform::AbsolutePath(encrypted)) + " сохранён.";
}

} // namespace

Verdict JudgeDecryptedFile(const std::string& path)
{
    platform::FileIdentity identity;
    platform::FileStream file = platform::OpenInputFile(path, &identity);
    return JudgeDecryptedStream(file, identity.size, path);
}

std::optional<std::string> ImplausibleDecryption(const std::string& decrypted, const std::string& encrypted)
{
    if (JudgeDecryptedFile(decrypted).plausible()) {
        return std::nullopt;
    }
    return wrongPasswordText(encrypted);
}

} // namespace veltrim::files
