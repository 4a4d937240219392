#pragma once

#include "platform/Error.h"

#include <string>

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

} // namespace veltrim::test
