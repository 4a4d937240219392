#include "files/plausibility/Signatures.h"

#include "files/ZlibStream.h"

#include "cipher/IDEA.h"

#include <algorithm>
#include <array>

namespace veltrim::files::plausibility {

namespace {

using namespace std::string_view_literals;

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

} // namespace

std::string_view KnownFormat(Bytes s)
{
    for (const Signature& signature : kSignatures) {
        if (has(s, signature.offset, signature.magic) && (signature.rest == nullptr || signature.rest(s))) {
            return signature.format;
        }
    }
    return {};
}

} // namespace veltrim::files::plausibility
