#include "strength/PasswordStrength.h"

#include "cipher/Password.h"
#include "platform/SecureZero.h"
#include "strength/RussianWords.h"

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace veltrim::strength {

namespace {

// A copy of the password, or a form of it, wiped when it goes.
class Scratch {
public:
    explicit Scratch(std::string text = {})
        : m_text(std::move(text))
    {
    }
    ~Scratch() { platform::SecureZero(m_text.data(), m_text.capacity()); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string& text() { return m_text; }

private:
    std::string m_text;
};

// Code page 1251's lower case: А-Я and Ё, and the Latin letters.
char lowerCp1251(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0xC0 && u <= 0xDF) {
        return static_cast<char>(u + 0x20);
    }
    if (u == 0xA8) {
        return static_cast<char>(0xB8);
    }
    return u >= 'A' && u <= 'Z' ? static_cast<char>(u + ('a' - 'A')) : c;
}

// The Russian words as zxcvbn takes a dictionary: pointers into the list, ended by nullptr. Made
// for one estimate and freed with it, so that a program that asks for none, or asked once before its
// real work, does not hold them.
class RussianDictionary {
public:
    const char** words()
    {
        if (m_words.empty()) {
            const char* word = reinterpret_cast<const char*>(kRussianWords);
            for (; *word != '\0'; word += std::strlen(word) + 1) {
                m_words.push_back(word);
            }
            m_words.push_back(nullptr);
        }
        return m_words.data();
    }

private:
    std::vector<const char*> m_words;
};

// The keys of the Russian layout and the Latin letters on them: a Russian word typed with the wrong
// layout, or a row of the Russian keyboard, is a Latin pattern zxcvbn knows (and back).
constexpr std::pair<char32_t, char> kKeys[] = {
    {U'й', 'q'}, {U'ц', 'w'},  {U'у', 'e'}, {U'к', 'r'}, {U'е', 't'}, {U'н', 'y'}, {U'г', 'u'},
    {U'ш', 'i'}, {U'щ', 'o'},  {U'з', 'p'}, {U'х', '['}, {U'ъ', ']'}, {U'ф', 'a'}, {U'ы', 's'},
    {U'в', 'd'}, {U'а', 'f'},  {U'п', 'g'}, {U'р', 'h'}, {U'о', 'j'}, {U'л', 'k'}, {U'д', 'l'},
    {U'ж', ';'}, {U'э', '\''}, {U'я', 'z'}, {U'ч', 'x'}, {U'с', 'c'}, {U'м', 'v'}, {U'и', 'b'},
    {U'т', 'n'}, {U'ь', 'm'},  {U'б', ','}, {U'ю', '.'}, {U'ё', '`'},
};

// The characters of UTF-8 text; nothing for text that is not UTF-8.
std::vector<char32_t> characters(std::string_view text)
{
    std::vector<char32_t> decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            return {};
        }
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        decoded.push_back(c);
        i += length;
    }
    return decoded;
}

char32_t lowerCyrillic(char32_t c)
{
    if (c >= U'А' && c <= U'Я') {
        return c + (U'а' - U'А');
    }
    return c == U'Ё' ? U'ё' : c;
}

// The password as typed with the other layout: Russian letters as the Latin ones of their keys, or
// Latin letters as the Russian ones; nothing when it has no letter to change.
std::string otherLayout(const std::vector<char32_t>& typed, bool fromRussian)
{
    std::string changed;
    bool any = false;
    for (const char32_t c : typed) {
        const char32_t lower = fromRussian ? lowerCyrillic(c) : (c >= U'A' && c <= U'Z' ? c + 32 : c);
        const auto key = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& k) {
            return fromRussian ? k.first == lower : static_cast<char32_t>(k.second) == lower;
        });
        if (key == std::end(kKeys) || (!fromRussian && (lower < U'a' || lower > U'z'))) {
            changed += cipher::EncodeUtf8(c);
            continue;
        }
        any = true;
        changed += fromRussian ? std::string(1, key->second) : cipher::EncodeUtf8(key->first);
    }
    if (!any) {
        platform::SecureZero(changed.data(), changed.capacity());
        return {};
    }
    return changed;
}

// zxcvbn's estimate of one form of the password, in code page 1251 where it has one, with the
// Russian words: its dictionaries compare bytes and know only Latin capitals, so Russian capitals are
// taken down here, each worth a bit.
double estimateForm(std::string_view utf8, RussianDictionary& dictionary)
{
    auto bytes = cipher::Utf8ToCp1251(utf8);
    Scratch typed(bytes ? std::move(*bytes) : std::string(utf8));
    if (bytes) {
        platform::SecureZero(bytes->data(), bytes->capacity());
    }
    Scratch lower(typed.text());
    int capitals = 0;
    for (char& c : lower.text()) {
        const char down = lowerCp1251(c);
        capitals += static_cast<unsigned char>(c) >= 0xA8 && down != c ? 1 : 0;
        c = down;
    }
    // The Russian words cost a pass over the whole dictionary at every position, so that the estimate
    // follows typing: only a form with a Russian letter can hold one, and only its first
    // kDictionaryReach characters are looked through, in lower case (a longer password is long
    // enough to be judged by its patterns); each capital is worth a bit.
    constexpr std::size_t kDictionaryReach = 24;
    const bool russian = std::any_of(lower.text().begin(), lower.text().end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0xB8; });
    const char** words = russian ? dictionary.words() : nullptr;
    const double asTyped = ZxcvbnMatch(typed.text().c_str(), nullptr, nullptr);
    if (words == nullptr) {
        return asTyped;
    }
    Scratch reached(lower.text().substr(0, kDictionaryReach));
    const double rest = lower.text().size() > kDictionaryReach
                            ? ZxcvbnMatch(lower.text().c_str() + kDictionaryReach, nullptr, nullptr)
                            : 0;
    const double withWords = ZxcvbnMatch(reached.text().c_str(), words, nullptr) + rest + capitals;
    return std::min(asTyped, withWords);
}

} // namespace

Estimate EstimatePassword(std::string_view password)
{
    RussianDictionary dictionary;
    double bits = estimateForm(password, dictionary);
    std::vector<char32_t> typed = characters(password);
    for (const bool fromRussian : {true, false}) {
        Scratch other(otherLayout(typed, fromRussian));
        if (!other.text().empty()) {
            bits = std::min(bits, estimateForm(other.text(), dictionary));
        }
    }
    platform::SecureZero(typed.data(), typed.size() * sizeof(char32_t));
    Estimate estimate;
    estimate.bits = std::max(bits, 0.0);
    estimate.seconds = std::exp2(estimate.bits - 1) / kGuessesPerSecond;
    return estimate;
}

namespace {

// The Russian form of a count of things after "за": 1 минуту, 2 минуты, 5 минут.
std::string counted(long long n, const char* one, const char* few, const char* many)
{
    const long long tens = n % 100;
    const long long units = n % 10;
    const char* form = units == 1 && tens != 11                               ? one
                       : units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? few
                                                                              : many;
    return std::to_string(n) + " " + form;
}

std::string span(double seconds)
{
    struct Unit {
        double seconds;
        const char* one;
        const char* few;
        const char* many;
    };
    static constexpr Unit kUnits[] = {
        {365.25 * 24 * 3600, "год", "года", "лет"}, {30.44 * 24 * 3600, "месяц", "месяца", "месяцев"},
        {24 * 3600, "день", "дня", "дней"},         {3600, "час", "часа", "часов"},
        {60, "минуту", "минуты", "минут"},          {1, "секунду", "секунды", "секунд"},
    };
    if (seconds < 1) {
        return "меньше чем за секунду";
    }
    if (seconds >= 1000 * kUnits[0].seconds) {
        return "дольше тысячи лет";
    }
    for (const Unit& unit : kUnits) {
        if (seconds >= unit.seconds) {
            return "примерно за " + counted(std::llround(seconds / unit.seconds), unit.one, unit.few, unit.many);
        }
    }
    return {};
}

} // namespace

namespace {

// The level's word, with its first letter in upper case or not.
std::string level(const Estimate& estimate, bool capital)
{
    // A hundred years: longer than anyone keeps a file's secret, with room for faster cards.
    constexpr double kStrongSeconds = 100 * 365.25 * 24 * 3600;
    if (estimate.weak()) {
        return capital ? "Слабый" : "слабый";
    }
    if (estimate.seconds < kStrongSeconds) {
        return capital ? "Средний" : "средний";
    }
    return capital ? "Надёжный" : "надёжный";
}

} // namespace

std::string LevelText(const Estimate& estimate)
{
    return level(estimate, true);
}

std::string EstimateText(const Estimate& estimate)
{
    return "Надёжность пароля: " + level(estimate, false) + " — " + GuessTimeText(estimate) + ".";
}

std::string GuessTimeText(const Estimate& estimate)
{
    return "такой пароль подбирается " + GuessSpanText(estimate);
}

std::string GuessSpanText(const Estimate& estimate)
{
    return span(estimate.seconds);
}

} // namespace veltrim::strength
