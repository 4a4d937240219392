// What the fuzz targets share: a failed property stops the run, and libFuzzer keeps the input that
// broke it as the reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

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

// A new private folder, in memory where there is a tmpfs (files written are flushed to their disk),
// removed when the run ends normally.
inline std::string PrivateFolder()
{
    static std::string folder =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/veltrim-fuzz-XXXXXX" : "/tmp/veltrim-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder;
}

} // namespace veltrim::fuzz
