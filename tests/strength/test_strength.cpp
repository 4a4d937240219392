#include "strength/PasswordStrength.h"

#include <gtest/gtest.h>

#include <string>

using namespace veltrim;

// Passwords that a guesser tries first, English and Russian, typed in either layout, are weak; a long
// random one is not.
TEST(Strength, CommonPasswordsAreWeakAndRandomOnesAreNot)
{
    // clang-format off
    const std::pair<const char*, bool> cases[] = {
        {"1234", true},
        {"qwerty", true},
        {"пароль", true},
        {"йцукен", true},        // the Russian keyboard's first row
        {"Пароль123", true},
        {"gfhjkm", true},        // "пароль" typed with the Latin layout
        {"солнышко2020", true},
        {"Наташа", true},
        {"Xk9#mQ2$vL8!pR4@wZ6&", false},
        {"ЖщЪ7;ыFюq%4Лм!9зЦ2ъВ", false},
    };
    // clang-format on
    for (const auto& [password, weak] : cases) {
        SCOPED_TRACE(password);
        const strength::Estimate estimate = strength::EstimatePassword(password);
        EXPECT_EQ(estimate.weak(), weak) << estimate.bits << " bits";
    }
}

// The line says how long a guesser needs, in Russian, with the right form of each count.
TEST(Strength, TheLineTellsTheTimeInWords)
{
    const auto text = [](double seconds) {
        strength::Estimate estimate;
        estimate.seconds = seconds;
        return strength::EstimateText(estimate);
    };
    const double day = 24 * 3600;
    const double year = 365.25 * day;
    // clang-format off
    const std::pair<double, std::string> cases[] = {
        {0.5,          "слабый — такой пароль подбирается меньше чем за секунду."},
        {21,           "слабый — такой пароль подбирается примерно за 21 секунду."},
        {3 * 60,       "слабый — такой пароль подбирается примерно за 3 минуты."},
        {11 * 3600,    "слабый — такой пароль подбирается примерно за 11 часов."},
        {2 * day,      "средний — такой пароль подбирается примерно за 2 дня."},
        {5 * 30.44 * day, "средний — такой пароль подбирается примерно за 5 месяцев."},
        {22 * year,    "средний — такой пароль подбирается примерно за 22 года."},
        {300 * year,   "надёжный — такой пароль подбирается примерно за 300 лет."},
        {1e9 * year,   "надёжный — такой пароль подбирается дольше тысячи лет."},
    };
    // clang-format on
    for (const auto& [seconds, line] : cases) {
        EXPECT_EQ(text(seconds), "Надёжность пароля: " + line);
    }
}
