// How long a password holds against a guesser. The .ciphered format folds the key straight from the
// password, without salt or stretching, so each guess costs an attacker one key schedule and one
// block; the password is the user's only protection. The estimate is zxcvbn's (the number of guesses
// that patterns, dictionaries and keyboard rows leave), with Russian words and the Russian keyboard
// judged as well as English ones.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::strength {

// Guesses a second that one graphics card makes against this format: hashcat reached 2.1e10 a second
// for DES, a key schedule and one block as here, on a GeForce GTX 1080 (hashcat 4.1, 2018), and cards
// of 2024 are about five times as fast. IDEA's key schedule is cheaper than DES's. Far above what this
// program's own code reaches on every core of a desktop (bench_guesses measures it).
inline constexpr double kGuessesPerSecond = 1e11;

// Below this a password is weak: found within a day.
inline constexpr double kWeakSeconds = 24.0 * 3600;

struct Estimate {
    double bits = 0; // log2 of the guesses needed
    double seconds = 0; // at kGuessesPerSecond, on average half of all the guesses
    bool weak() const { return seconds < kWeakSeconds; }
};

// Judges a password as typed, in UTF-8. Every copy made for it is wiped before it returns; zxcvbn's
// own working memory is freed by the library without being wiped or locked, which no caller can change.
Estimate EstimatePassword(std::string_view password);

// How strong it is, in one word: "Слабый", "Средний" or "Надёжный".
std::string LevelText(const Estimate& estimate);
// How long a guesser needs: "такой пароль подбирается примерно за 3 минуты", and the span alone,
// "примерно за 3 минуты".
std::string GuessTimeText(const Estimate& estimate);
std::string GuessSpanText(const Estimate& estimate);
// One line for the user: "Надёжность пароля: слабый — такой пароль подбирается примерно за 3 минуты."
std::string EstimateText(const Estimate& estimate);

} // namespace veltrim::strength
