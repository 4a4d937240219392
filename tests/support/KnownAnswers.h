// Encrypted files kept in tests/data/known, made once by the engine and confirmed with an independent
// implementation of the cipher, with the plain files and the passwords they were made from: the
// format must never change between versions.
#pragma once

#include <string>

namespace veltrim::test {

struct KnownAnswer {
    const char* plain; // a file in the folder
    const char* password; // typed UTF-8; the engine gets it in code page 1251
    const char* encrypted; // a file in the folder
};

// Sizes 0, 7, 8 and 4101: no block, only a plain tail, exactly one block, many blocks and a tail.
// The Cyrillic password holds letters outside the code page's contiguous range (Ё, №).
// clang-format off
inline const KnownAnswer knownAnswers[] = {
    {"0.bin",    "Tr0ub4dor&3",  "0.bin.latin.ciphered"},
    {"0.bin",    "Пароль №1 Ёж", "0.bin.cyrillic.ciphered"},
    {"7.txt",    "Tr0ub4dor&3",  "7.txt.latin.ciphered"},
    {"7.txt",    "Пароль №1 Ёж", "7.txt.cyrillic.ciphered"},
    {"8.bin",    "Tr0ub4dor&3",  "8.bin.latin.ciphered"},
    {"8.bin",    "Пароль №1 Ёж", "8.bin.cyrillic.ciphered"},
    {"4101.bin", "Tr0ub4dor&3",  "4101.bin.latin.ciphered"},
    {"4101.bin", "Пароль №1 Ёж", "4101.bin.cyrillic.ciphered"},
};
// clang-format on

inline std::string knownAnswerFile(const char* name)
{
    return std::string(VELTRIM_KNOWN_ANSWERS) + "/" + name;
}

} // namespace veltrim::test
