// The judgement of decrypted files: files of many kinds are plausible, while what a wrong password
// makes of them looks random, whatever the plain file's size and however its blocks repeat.
#include "cipher/IDEA.h"
#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "files/Plausibility.h"
#include "files/ZlibStream.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace veltrim;
using namespace std::string_literals;
using files::Evidence;
using files::JudgeDecryption;
using files::kPlausibilitySampleSize;
using test::TempDir;
using test::writeFile;

namespace {

// The generator is the standard Mersenne Twister, whose output for a seed is fixed by the C++
// standard, so a failing case can be repeated exactly. One draw is spent on each byte, so for the
// same seed a shorter result is the start of a longer one.
std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Judges a whole file held in memory. The sample and the full size are passed separately, because
// the size tells where the last full block ends even when the sample stops earlier. substr clamps
// its length, so a file shorter than the sample, or an empty one, is passed as it is.
files::Verdict judge(const std::string& file)
{
    return JudgeDecryption(std::string_view(file).substr(0, kPlausibilitySampleSize),
                           static_cast<std::int64_t>(file.size()));
}

// The file as a wrong password decrypts it: its full blocks encrypted with one key and decrypted
// with another, its tail plain.
std::string wrongDecryption(std::string file, int trial = 0)
{
    // The parameter is a copy, so the caller's sample stays intact for the next trial. Both block
    // calls work in place on that copy. The integer division leaves the tail alone: the 17 bytes
    // of "PIN 4711, door 13" make 17 / 8 = 2 blocks, and the final "3" comes back unchanged.
    cipher::IdeaKey right;
    cipher::IdeaKey wrong;
    // The trial number goes into both passwords, so each trial has its own pair of keys while a
    // rerun gives the same bytes.
    cipher::IdeaSetPassword(right, "right password " + std::to_string(trial));
    cipher::IdeaSetPassword(wrong, "wrong password " + std::to_string(trial));
    auto* data = reinterpret_cast<std::uint8_t*>(file.data());
    cipher::IdeaEncryptBlocks(right, data, file.size() / cipher::kBlockSize);
    cipher::IdeaDecryptBlocks(wrong, data, file.size() / cipher::kBlockSize);
    return file;
}

// Writes each code unit as two bytes in the order asked for and adds no byte order mark; a text
// that needs one brings it along, as kRussian16 does. 'P' is 0x0050, so it becomes 50 00, or 00 50
// when big-endian. "PIN 4711" therefore takes 16 bytes, two full blocks.
std::string utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        // The braces build a string from two characters, so a zero byte is kept like any other.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Appends whole copies until the size is reached and then cuts off the excess, so the last copy
// may end anywhere, even inside a UTF-8 character. The text must not be empty when size is above
// zero, or the loop would not end.
std::string repeated(const std::string& text, std::size_t size)
{
    std::string result;
    while (result.size() < size) {
        result += text;
    }
    return result.substr(0, size);
}

// realFiles also converts this text to code page 1251 and uses the result directly, so it may hold
// only characters which that code page has; № and — are among them.
const std::string kRussian =
    "Договор поставки № 17. Поставщик обязуется передать Покупателю товар в сроки, указанные в "
    "приложении, а Покупатель — принять и оплатить его. Цена товара включает стоимость упаковки и "
    "доставки до склада Покупателя. Оплата производится в течение десяти банковских дней.\n";
const std::string kEnglish =
    "Minutes of the meeting on 3 March. Present: the board and two guests. The budget for the next "
    "year was approved with one change: the travel costs move to the second quarter. Next meeting: "
    "7 April, same room.\n";
// The text opens with the byte order mark U+FEFF. As utf16 swaps it along with the letters, one
// constant serves for both byte orders.
const std::u16string kRussian16 = u"\uFEFFСписок дел: позвонить в банк, забрать документы, купить билеты на поезд.\r\n";

// The first bytes of an x86-64 executable for Linux: the ELF header, its program headers, the
// interpreter's name and the names of the symbols it needs, then code.
std::string elfExecutable()
{
    // The literal is split after \x7F because a hexadecimal escape takes every hex digit that
    // follows, and the E of ELF is one. The suffix s applies to the joined literal and keeps its
    // zero bytes; without it the string would end at the first of them.
    std::string file = "\x7F"
                       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0"
                       "\x03\0\x3E\0\x01\0\0\0\x60\x10\0\0\0\0\0\0\x40\0\0\0\0\0\0\0\x08\x3A\0\0\0\0\0\0"
                       "\0\0\0\0\x40\0\x38\0\x0D\0\x40\0\x1F\0\x1E\0"s;
    // Adds 13 headers of 56 bytes, 728 bytes in all. Just a few bytes of each are set, which gives
    // the sample the sparse, zero-filled look of real headers.
    for (std::uint32_t type : {6u, 3u, 1u, 1u, 1u, 1u, 2u, 4u, 4u, 0x6474E550u, 0x6474E551u, 0x6474E552u, 4u}) {
        std::string header(56, '\0');
        header[0] = static_cast<char>(type & 0xFF);
        header[3] = static_cast<char>(type >> 24);
        header[4] = static_cast<char>(4 + type % 3);
        header[8] = static_cast<char>(0x40 * (type % 5));
        header[49] = 0x10;
        file += header;
    }
    file += "/lib64/ld-linux-x86-64.so.2\0"s;
    file += "libc.so.6\0__cxa_finalize\0__libc_start_main\0puts\0GLIBC_2.2.5\0GLIBC_2.34\0"
            "_ITM_deregisterTMCloneTable\0__gmon_start__\0_ITM_registerTMCloneTable\0"s;
    // Random bytes stand for the code, so whatever evidence of structure is found must come from
    // the headers and names before them.
    return file + randomBytes(4096, 1);
}

// The first bytes of an x86-64 program for Windows: the DOS header and stub, the PE headers and the
// section table, padded to the first section, then code.
std::string peExecutable()
{
    // Each part must end at or before the offset that the next resize names, since resize would
    // cut a longer string instead of padding it. The four bytes appended at 32 + 28 = 60 (0x3C)
    // hold the offset of the PE header, 0x80, so they and the first resize have to change
    // together.
    std::string file = "MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0\xB8\0\0\0\0\0\0\0\x40\0\0\0\0\0\0\0"s;
    file += std::string(28, '\0') + "\x80\0\0\0"s;
    file += "\x0E\x1F\xBA\x0E\0\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21"
            "This program cannot be run in DOS mode.\r\r\n$\0\0\0\0\0\0\0"s;
    file.resize(0x80, '\0');
    file += "PE\0\0\x64\x86\x06\0\x5E\x3A\x1B\x65\0\0\0\0\0\0\0\0\xF0\0\x22\0"s;
    file += "\x0B\x02\x0E\x24\0\x1E\x01\0\0\x9C\0\0\0\0\0\0\x40\x1A\x01\0\0\x10\0\0\0\0\0\x40\x01\0\0\0"
            "\0\x10\0\0\0\x02\0\0\x06\0\0\0\0\0\0\0\x06\0\0\0\0\0\0\0\0\xF0\x01\0\0\x04\0\0"s;
    file.resize(0x188, '\0');
    for (const char* name : {".text", ".rdata", ".data", ".pdata", ".rsrc", ".reloc"}) {
        std::string section(40, '\0');
        // Replaces as many characters as the name has, so the entry stays 40 bytes long and the
        // rest of the name's field stays zero. Inserting the name would shift the bytes set below.
        section.replace(0, std::char_traits<char>::length(name), name);
        section[9] = 0x10;
        section[13] = 0x20;
        section[36] = 0x40;
        section[39] = 0x40;
        file += section;
    }
    // The six entries end at 0x188 + 6 * 40 = 0x278, so this adds 392 zeros, or 49 equal blocks.
    // They are why the sample also serves in the test of repeated blocks.
    file.resize(0x400, '\0');
    return file + randomBytes(4096, 2);
}

// Notes of a meeting, 339 bytes of text, as zlib compresses them (level 9).
const std::string kZlibNotes =
    "\x78\xDA\x35\x90\x41\x76\x83\x30\x0C\x44\xAF\x32\x07\xC8\xE3\x91\x36\x2B\x76\xE9\xA2\xBB\x76\x95"
    "\x0B\x28\x78\x02\x7E\x05\x9B\x5A\x02\xC2\xED\x6B\x43\xB3\x94\x66\xE4\xF9\xE3\xEF\x68\x54\xC4\x07"
    "\xAC\x27\x46\xD2\x7C\xE8\x10\x03\x6E\x33\xD5\xC9\xD6\xEC\xFB\xFB\xEC\x3A\x1A\x1E\x31\xED\x63\xE0"
    "\xD3\xF0\x3B\x4B\x32\x26\xAC\xA2\x70\x5E\xDB\x59\x95\x0E\x62\x18\x18\x3A\xEB\x4F\x90\xE0\x76\xB7"
    "\x51\x46\x48\x97\x98\x65\x8B\x18\xE3\xC2\x7D\x9F\x38\x50\x94\x25\x7B\x61\x52\x9F\x43\xDF\xAA\x4B"
    "\xB1\x14\x95\xF9\x3A\x2B\x5F\x92\xDA\xBE\xC2\xB5\xB5\xA2\x7B\xE3\xA8\x0D\xAE\x21\x08\xA6\xC4\x49"
    "\x52\x66\x3F\x88\x56\x68\xDB\xD3\xCD\x03\x4F\xF8\x88\xC9\x2B\xF2\xD8\xFE\xE8\x3F\x82\x1A\xA6\x41"
    "\xC2\x41\xC5\x9C\xB7\xC5\x50\x10\x16\xCF\xF5\xF0\xC4\x89\x39\x40\x35\xF7\xC6\x7D\xC3\x67\xF2\xB9"
    "\x7E\x85\xDB\xAB\xEF\xEB\x6F\xF2\xCB\x99\xA4\x5C\x9C\x2F\xD6\x97\xC2\xE7\xBA\xA9\x6B\xF8\x80\x14"
    "\xE3\x88\xF7\xEA\x0F\x37\xB3\x76\xBD"s;

// Numbers as a program stores them: little-endian doubles.
std::string doubles(std::initializer_list<double> numbers)
{
    std::string bytes;
    for (const double number : numbers) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            bytes += static_cast<char>(bits >> (8 * i));
        }
    }
    return bytes;
}

// A complete plain file and the kind of evidence it must give. The name appears in failure
// messages, and one test uses it to label the file it encrypts.
struct Sample {
    const char* name;
    std::string file;
    Evidence evidence;
};

// clang-format off
std::vector<Sample> realFiles()
{
    return {
        {"English text", repeated(kEnglish, 3000), Evidence::Structure},
        {"Russian text in UTF-8", repeated(kRussian, 3000), Evidence::Structure},
        {"Russian text in code page 1251", *cipher::Utf8ToCp1251(kRussian), Evidence::Structure},
        {"Russian text in UTF-16 with its mark", utf16(kRussian16, false), Evidence::Structure},
        {"Russian text in UTF-16, big-endian", utf16(kRussian16, true), Evidence::Structure},
        {"a Linux executable", elfExecutable(), Evidence::Structure},
        {"a Windows executable", peExecutable(), Evidence::Structure},
        {"zeros", std::string(100000, '\0'), Evidence::Structure},
        {"text followed by zeros", kEnglish + std::string(70000, '\0'), Evidence::Structure},
        {"a short note", "PIN 4711, door 13", Evidence::Text},
        {"a short Russian note", "код: 4711", Evidence::Text},
        {"a short note in UTF-16", utf16(u"PIN 4711", false), Evidence::Text},
        {"a document (zip) with a compressed body",
         "PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0\xDF\xA4\xD2\x6C\x5A\x01\0\0\x20\x05\0\0\x11\0\0\0word/document.xml"s
             + randomBytes(5000, 3), Evidence::Signature},
        {"gzip", "\x1F\x8B\x08\0\0\0\0\0\x02\x03"s + randomBytes(5000, 4), Evidence::Signature},
        {"PNG with a compressed body", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0"s
             + randomBytes(5000, 5), Evidence::Signature},
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x48\0\x48\0\0\xFF\xDB\0\x43\0"s + randomBytes(5000, 6),
         Evidence::Signature},
        {"PDF with compressed streams", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 5000 /Filter /FlateDecode >>\n"
             "stream\n"s + randomBytes(5000, 7), Evidence::Signature},
        {"shorter than a block", "Да!!", Evidence::NotEncrypted},
        {"an .lzma stream", "\x5D\0\0\x80\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s + randomBytes(5000, 11), Evidence::Signature},
        {"a file encrypted by openssl enc", "Salted__"s + randomBytes(5008, 12), Evidence::Signature},
        {"a zlib stream", kZlibNotes, Evidence::Signature},
        {"measurements stored as doubles", doubles({1.5, 2.25, -3.0, 100.0, 0.001, 42.0, 7.5, 1e6}), Evidence::Structure},
    };
}

// The start of a file of each format, and the same start with one of the fields that the format
// fixes changed: the signature, with a body of random bytes after it, makes the file plausible only
// when it is whole.
struct Signed {
    // Compared with the format that the verdict reports, so it must be spelled exactly as the
    // judge spells it. Several entries may share one name.
    const char* format;
    std::string start;
    std::string broken;
};

std::vector<Signed> signedStarts()
{
    const std::string jpegTable = "\xFF\xD8\xFF\xDB\0\x43"s + randomBytes(65, 8);
    const std::string keyId = "\x7A\xAB\xE6\x84\x0B\x5C\xD6\x8A"s;
    return {
        {"ZIP", "PK\x03\x04\x14\0\0\0\x08\0"s, "PK\x03\x04\x14\0\0\0\x77\0"s},
        {"ZIP", "PK\x07\x08PK\x03\x04"s, "PK\x07\x08PK\x03\x05"s},
        {"gzip", "\x1F\x8B\x08\0\0\0\0\0\x02\x03"s, "\x1F\x8B\x08\x20\0\0\0\0\x02\x03"s},
        {"bzip2", "BZh91AY&SY"s, "BZh91AY&SZ"s},
        {"bzip2", "BZh9\x17\x72\x45\x38\x50\x90"s, "BZh0\x17\x72\x45\x38\x50\x90"s},
        {"xz", "\xFD" "7zXZ\0\0\x04"s, "\xFD" "7zXY\0\0\x04"s},
        {"lzip", "LZIP\x01\x0C"s, "LZIP\x02\x0C"s},
        {"Zstandard", "\x28\xB5\x2F\xFD\x24\0"s, "\x28\xB5\x2F\xFD\x2C\0"s},
        {"Zstandard", "\x50\x2A\x4D\x18\x04\0\0\0"s, "\x50\x2A\x4D\x18\x04\0\x01\0"s},
        {"LZ4", "\x04\x22\x4D\x18\x64\x40\xA7"s, "\x04\x22\x4D\x18\x24\x40\xA7"s},
        {"lzop", "\x89LZO\0\r\n\x1A\n\x10"s, "\x89LZO\0\r\n\x1A\r\x10"s},
        {"7-Zip", "7z\xBC\xAF\x27\x1C\0\x04"s, "7z\xBC\xAF\x27\x1D\0\x04"s},
        {"RAR", "Rar!\x1A\x07\x01\0"s, "Rar!\x1A\x07\x02\0"s},
        {"Cabinet", "MSCF\0\0\0\0"s, "MSCF\0\0\x01\0"s},
        {"OLE", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0"s},
        {"ar", "!<arch>\ndebian-binary   "s, "!<arch>\rdebian-binary   "s},
        {"RPM", "\xED\xAB\xEE\xDB\x03\0"s, "\xED\xAB\xEE\xDB\x05\0"s},
        {"PNG", "\x89PNG\r\n\x1A\n"s, "\x89PNG\r\n\x1A\r"s},
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "\xFF\xD8\xFF\xE0\0\x10JFIX\0"s},
        {"JPEG", "\xFF\xD8\xFF\xE1\x1F\xFE" "Exif\0\0MM"s, "\xFF\xD8\xFF\xE1\x1F\xFE" "Exif\0\x01MM"s},
        {"JPEG", jpegTable + "\xFF\xC0\0\x11"s, jpegTable + "\xFE\xC0\0\x11"s},
        {"GIF", "GIF89a"s, "GIF90a"s},
        {"RIFF", "RIFF\x24\x10\0\0WEBPVP8 "s, "RIFF\x24\x10\0\0WEBQVP8 "s},
        {"RIFF", "RIFF\x24\x10\0\0WAVEfmt "s, "RIFF\x24\x10\0\0WAVFfmt "s},
        {"MP3", "ID3\x04\0\0\0\0\x1F\x76"s, "ID3\x04\0\0\0\x80\x1F\x76"s},
        {"MP4", "\0\0\0\x20" "ftypisom"s, "\x01\0\0\x20" "ftypisom"s},
        {"QuickTime", "\0\0\0\x08wide"s, "\0\0\0\x09wide"s},
        {"QuickTime", "\0\x10\x12\x34mdat"s, "\x01\x10\x12\x34mdat"s},
        {"Matroska", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\x82\x84webm"s,
         "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\x82\x84webn"s},
        {"Ogg", "OggS\0\x02"s, "OggS\0\x12"s},
        {"FLAC", "fLaC\0\0\0\x22"s, "fLaC\0\0\0\x23"s},
        {"ASF", "\x30\x26\xB2\x75\x8E\x66\xCF\x11"s, "\x30\x26\xB2\x75\x8E\x66\xCF\x12"s},
        {"FLV", "FLV\x01\x05\0\0\0\x09"s, "FLV\x01\x05\0\0\0\x0A"s},
        {"MPEG", "\0\0\x01\xBA\x44\0"s, "\0\0\x01\xBA\x04\0"s},
        {"PDF", "%PDF-1.7\n"s, "%PDF-9.7\n"s},
        {"WOFF", "wOFF\0\x01\0\0"s, "wOFF\0\x02\0\0"s},
        {"WOFF2", "wOF2OTTO"s, "wOF2OTTX"s},
        {"SQLite", "SQLite format 3\0"s, "SQLite format 4\0"s},
        {"KeePass", "\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5"s, "\x03\xD9\xA2\x9A\x67\xFB\x4B\xB6"s},
        {"age", "age-encryption.org/v1\n"s, "age-encryption.org/v2\n"s},
        {"OpenSSL", "Salted__"s, "Salted_-"s},
        {"LZMA", "\x5D\0\0\x80\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, "\x5D\0\0\x81\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s},
        {"LZMA", "\x5D\0\0\x30\0\x10\x27\0\0\0\0\0\0"s, "\x5D\0\0\x30\0\x10\x27\0\0\0\x01\0\0"s},
        // gpg: a passphrase; RSA, ElGamal and an elliptic curve (Curve25519) key.
        {"OpenPGP", "\x8C\x0D\x04\x09\x03\x08"s, "\x8C\x0D\x04\x09\x03\x05"s},
        {"OpenPGP", "\x85\x01\x0C\x03"s + keyId + "\x01\x08\0\x85"s, "\x85\x01\x0D\x03"s + keyId + "\x01\x08\0\x85"s},
        {"OpenPGP", "\x85\x02\x0E\x03"s + keyId + "\x10\x08\0\x85"s + randomBytes(255, 9) + "\x08\0"s,
         "\x85\x02\x0E\x03"s + keyId + "\x10\x08\0\x85"s + randomBytes(255, 9) + "\x07\0"s},
        {"OpenPGP", "\x84\x5E\x03"s + keyId + "\x12\x01\x07\x40"s + randomBytes(32, 10) + "\x30"s,
         "\x84\x5E\x03"s + keyId + "\x12\x01\x07\x40"s + randomBytes(32, 10) + "\x31"s},
    };
}
// clang-format on

} // namespace

// Ties both sides together: a real file must give exactly the evidence listed for it, while its
// wrong decryptions need only be implausible, whatever the reason.
TEST(Plausibility, RealFilesArePlausibleAndTheirWrongDecryptionsAreNot)
{
    for (const Sample& sample : realFiles()) {
        SCOPED_TRACE(sample.name);
        const files::Verdict verdict = judge(sample.file);
        EXPECT_EQ(verdict.evidence, sample.evidence) << verdict.bits << " bits";
        // Below one block nothing is encrypted, so wrongDecryption would hand back the plain file
        // and there would be no wrong result to judge.
        if (sample.file.size() >= cipher::kBlockSize) {
            for (int trial = 0; trial < 5; ++trial) {
                EXPECT_FALSE(judge(wrongDecryption(sample.file, trial)).plausible()) << "wrong password " << trial;
            }
        }
    }
}

TEST(Plausibility, RandomBytesOfAnySizeLookRandom)
{
    // The sizes lie on and beside multiples of the block size and around 256 and 65536. The
    // smallest is 8, since anything below has no full block and gets another verdict. The size is
    // also the seed, so each file has its own bytes.
    for (const std::size_t size :
         {8, 9, 15, 16, 23, 24, 31, 32, 40, 63, 64, 100, 255, 256, 257, 1000, 4096, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(size);
        const std::string file = randomBytes(size, static_cast<std::uint32_t>(size));
        const files::Verdict verdict = judge(file);
        EXPECT_EQ(verdict.evidence, Evidence::None);
        // The score is bounded as well as the verdict, so a drift upwards shows before random
        // files start to pass.
        EXPECT_LT(verdict.bits, 10);
    }
}

// A file whose blocks repeat (zeros, a padded header) decrypts under a wrong password into blocks
// that repeat the same way: random blocks, but few distinct ones, which must not pass for structure.
// Up to three different blocks are too little to tell a wrong password's bytes from a file: short
// texts in any encoding and random bytes alike are "cannot tell", never "a wrong password"; from four
// blocks on, random bytes look random and real files plausible.
TEST(Plausibility, AFewBlocksCannotTellAWrongPassword)
{
    using files::Likeness;
    // clang-format off
    const std::pair<std::string, Likeness> cases[] = {
        {*cipher::Utf8ToCp1251("Привет, как дела?!!"), Likeness::TooShortToTell}, // 19 bytes in code page 1251
        {"Καλημέρα", Likeness::TooShortToTell},                                  // 16 bytes of Greek in UTF-8
        {"PIN 4711, door 13", Likeness::TooShortToTell},
        {randomBytes(8, 21), Likeness::TooShortToTell},
        {randomBytes(31, 22), Likeness::TooShortToTell},
        {randomBytes(32, 23), Likeness::Random},
        {randomBytes(5000, 24), Likeness::Random},
        {std::string(31, '\0'), Likeness::Plausible},
        {"Да!!", Likeness::Plausible}, // nothing of it was encrypted
        {repeated(kEnglish, 40), Likeness::Plausible},
    };
    // clang-format on
    for (const auto& [file, likeness] : cases) {
        SCOPED_TRACE(file.size());
        EXPECT_EQ(files::LikenessOf(judge(file)), likeness);
    }
}

// A zlib stream counts only as a whole: its header before random bytes, a changed byte inside, or a
// wrong checksum at its end make it no zlib stream; so do random bytes under any header.
TEST(Plausibility, AZlibStreamIsDecodedNotOnlyItsHeader)
{
    EXPECT_TRUE(files::IsZlibStream(kZlibNotes));
    std::string changed = kZlibNotes;
    changed[100] = static_cast<char>(changed[100] ^ 0x10);
    std::string badSum = kZlibNotes;
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    EXPECT_FALSE(files::IsZlibStream(changed));
    EXPECT_FALSE(files::IsZlibStream(badSum));
    int passed = 0;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        passed += files::IsZlibStream("\x78\x9C"s + randomBytes(4096, seed)) ? 1 : 0;
    }
    EXPECT_EQ(passed, 0);
}

// A file whose blocks repeat (zeros, a padded header) decrypts under a wrong password into blocks
// that repeat the same way: random blocks, but few distinct ones, which must not pass for structure.
TEST(Plausibility, RepeatedBlocksOfAWrongDecryptionGiveNoEvidence)
{
    // The zeros and the text at offset 4000 start on block boundaries. The period of 4096 + 4 =
    // 4100 bytes does not divide by 8, so "data" falls by turns into the first and the second half
    // of a block. That file has just three distinct full blocks, one of them all zeros.
    for (const std::string& plain : {std::string(1 << 20, '\0'), repeated("abcdefgh", 65536),
                                     std::string(4000, '\0') + kEnglish + std::string(60000, '\0'),
                                     repeated(std::string(4096, '\0') + "data", 65536), peExecutable()}) {
        for (int trial = 0; trial < 20; ++trial) {
            const files::Verdict verdict = judge(wrongDecryption(plain, trial));
            EXPECT_FALSE(verdict.plausible()) << plain.size() << " bytes, wrong password " << trial;
        }
    }
    // One distinct block in a thousand reads as text: repeated, it is no more evidence than alone.
    EXPECT_EQ(judge(repeated("PIN 4711", 65536)).evidence, Evidence::None);
    // Three blocks, two of them distinct and differing in their last character alone: still too
    // little to count as text.
    EXPECT_EQ(judge(repeated("PIN 4711", 16) + "PIN 4712").evidence, Evidence::None);
}

// The rates that the header promises: random bytes pass for a short text about once in a thousand
// files of one block, and practically never with more.
TEST(Plausibility, RandomBytesRarelyPassForShortText)
{
    // Returns how many of the random files pass. One generator, seeded with the size, runs on
    // through all files of a call, so they differ from each other while the count is the same on
    // every run, and the limits below cannot fail by chance. The buffer is reused, and each of its
    // bytes is drawn anew.
    const auto plausibleCount = [](std::size_t size, int files) {
        int count = 0;
        std::mt19937 generator(static_cast<std::uint32_t>(size));
        std::string file(size, '\0');
        for (int i = 0; i < files; ++i) {
            for (char& c : file) {
                c = static_cast<char>(generator() & 0xFF);
            }
            count += judge(file).plausible() ? 1 : 0;
        }
        return count;
    };
    // At one in a thousand, about 30 of the 30000 files are expected to pass; the limit is twice
    // that.
    EXPECT_LT(plausibleCount(8, 30000), 60);
    EXPECT_LT(plausibleCount(15, 30000), 60); // the tail is plain: still one block judged
    // With a second block the expected count falls to nearly zero, and a single hit is tolerated.
    EXPECT_LE(plausibleCount(16, 30000), 1);
    for (const std::size_t size : {24, 32, 64, 512, 4096}) {
        EXPECT_EQ(plausibleCount(size, 2000), 0) << size << " bytes";
    }
    EXPECT_EQ(plausibleCount(kPlausibilitySampleSize, 50), 0);
}

// One random body follows both the whole and the broken start, and it gives no evidence of its
// own, so any difference in the verdict comes from the signature.
TEST(Plausibility, SignaturesMakeRandomBodiesPlausibleOnlyWhenWhole)
{
    const std::string body = randomBytes(4096, 11);
    for (const Signed& start : signedStarts()) {
        SCOPED_TRACE(start.format);
        // Formats such as ZIP and OpenPGP have several entries, so the name alone would not tell
        // which one failed.
        SCOPED_TRACE(start.start);
        const files::Verdict whole = judge(start.start + body);
        EXPECT_EQ(whole.evidence, Evidence::Signature);
        EXPECT_EQ(whole.format, start.format);
        EXPECT_EQ(judge(start.broken + body).evidence, Evidence::None);
        // Cut anywhere, with random bytes or nothing after it, it is read within its bounds (which
        // the build with AddressSanitizer checks).
        for (std::size_t cut = 0; cut < start.start.size(); ++cut) {
            // The cuts run from nothing up to one byte short of the whole start, so a check may
            // find its format's first bytes present and its later fields absent. No particular
            // verdict is expected of them.
            const std::string part = start.start.substr(0, cut);
            (void)judge(part + body.substr(0, 64));
            (void)judge(part);
        }
    }
}

// Only the full blocks depend on the password: a text tail after random blocks is no evidence, and
// a file shorter than a block was not encrypted at all.
TEST(Plausibility, OnlyTheFullBlocksAreJudged)
{
    // 64 + 7 bytes make eight random blocks and a readable tail of seven bytes, the longest tail
    // there can be.
    EXPECT_EQ(judge(randomBytes(64, 12) + "notes!!").evidence, Evidence::None);
    // "Записка" takes 14 bytes in UTF-8, so the file has 22: after the random block comes a full
    // one with "Запи", then a tail of six. One readable block beside a random one is no evidence
    // either.
    EXPECT_EQ(judge(randomBytes(8, 13) + "Записка").evidence, Evidence::None);
    // Starts at zero, so the empty file is covered too.
    for (std::size_t size = 0; size < cipher::kBlockSize; ++size) {
        EXPECT_EQ(judge(randomBytes(size, 14)).evidence, Evidence::NotEncrypted) << size;
    }
    // The start of a larger file: all of it lies in full blocks.
    EXPECT_EQ(JudgeDecryption(randomBytes(kPlausibilitySampleSize, 15), 10'000'007).evidence, Evidence::None);
    // JudgeDecryption is called directly here because judge would take the size from the string.
    // 10'000'007 leaves 7 over when divided by 8, so this file has a tail, but it lies far beyond
    // the sample and must not affect the verdict.
    EXPECT_EQ(JudgeDecryption(repeated(kRussian, kPlausibilitySampleSize), 10'000'007).evidence, Evidence::Structure);
}

// Takes each sample through encryption and decryption on disk, once with the right password and
// once with the wrong one. DecryptFile returns normally with the wrong password too, so only
// ImplausibleDecryption tells the two results apart.
TEST(Plausibility, DecryptedFilesAreJudgedFromTheirStart)
{
    TempDir dir;
    const platform::SecretBytes right = cipher::PasswordFromUtf8("верный пароль");
    const platform::SecretBytes wrong = cipher::PasswordFromUtf8("неверный пароль");
    const std::vector<Sample> samples = realFiles();
    // More than three times the sample size, so the verdict has to come from the file's start
    // together with its size on disk.
    const std::string larger = repeated(kRussian, 3 * kPlausibilitySampleSize + 5);
    std::vector<std::pair<std::string, std::string>> plains{{"larger than the part read", larger}};
    for (const Sample& sample : samples) {
        plains.emplace_back(sample.name, sample.file);
    }
    int n = 0;
    for (const auto& [name, content] : plains) {
        SCOPED_TRACE(name);
        // The files are numbered because the sample names are phrases for messages. Each number is
        // used once, so no round meets the files of an earlier one.
        const std::string plain = dir / std::to_string(++n);
        const std::string encrypted = plain + ".ciphered";
        writeFile(plain, content);
        files::EncryptFile(plain, encrypted, right.view());

        files::DecryptFile(encrypted, plain + ".right", right.view());
        EXPECT_EQ(files::ImplausibleDecryption(plain + ".right", encrypted), std::nullopt);

        files::DecryptFile(encrypted, plain + ".wrong", wrong.view());
        // A file below one block is stored unencrypted, so even the wrong password gives back the
        // right content and there is nothing to report.
        if (content.size() < cipher::kBlockSize) {
            EXPECT_EQ(files::ImplausibleDecryption(plain + ".wrong", encrypted), std::nullopt);
        } else {
            EXPECT_EQ(files::ImplausibleDecryption(plain + ".wrong", encrypted),
                      "Расшифрованный файл похож на случайные байты: вероятно, пароль неверен. Шифрованный файл \""
                          + platform::AbsolutePath(encrypted) + "\" сохранён.");
        }
    }
}

TEST(Plausibility, AFileThatCannotBeReadIsAnError)
{
    TempDir dir;
    try {
        (void)files::ImplausibleDecryption(dir / "missing", dir / "missing.ciphered");
        FAIL() << "no error";
    } catch (const Error& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // system's own reason after the path is left open.
        EXPECT_EQ(
            std::string(e.what()).rfind("Cannot open file \"" + platform::AbsolutePath(dir / "missing") + "\".", 0), 0u)
            << e.what();
    }
}
