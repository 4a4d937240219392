// What the fuzz targets share: a failed property stops the run, and libFuzzer keeps the input that
// broke it as the reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace veltrim::fuzz {

// Stops with a message naming the property when `holds` is false.
inline void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

// The text with every NUL taken out: paths and command-line arguments cannot hold one.
inline std::string withoutNul(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        if (c != '\0') {
            result += c;
        }
    }
    return result;
}

} // namespace veltrim::fuzz
