#pragma once

#include "platform/Error.h"

#include <cstring>
#include <string>

#ifndef _WIN32
#include <locale.h>
#endif

namespace veltrim::test {

// The text of the Error that `action` throws, or "no error".
template <typename Action>
std::string errorText(Action&& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The system's text for an error number in the locale the environment names, which is how the
// programs under test, taking their locale from the environment, give the reason for a failure.
// Windows gives its texts in the user's language whatever the C locale.
#ifdef _WIN32
inline std::string systemErrorText(int errorCode)
{
    return SystemErrorText(errorCode);
}
#else
inline std::string systemErrorText(int errorCode)
{
    const locale_t environment = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (environment == static_cast<locale_t>(0)) {
        return std::strerror(errorCode);
    }
    std::string text = ::strerror_l(errorCode, environment);
    ::freelocale(environment);
    return text;
}
#endif

} // namespace veltrim::test
