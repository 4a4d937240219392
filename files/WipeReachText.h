// What the user is told of files wiped where an overwrite in place may not reach their old content.
#pragma once

#include "platform/FileOpen.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace veltrim::files {

// What the user should know of `count` files wiped where an overwrite may not reach their old
// content; nothing for WipeReach::InPlace.
std::string WipeReachText(platform::WipeReach reach, std::size_t count);

// The files wiped in each place, for the texts at the end of a batch.
class WipeReaches {
public:
    void Add(platform::WipeReach reach) { ++m_counts[static_cast<std::size_t>(reach)]; }
    // One text for each place but the plain one where files were wiped, best place first.
    std::vector<std::string> Texts() const;

private:
    std::array<std::size_t, platform::kWipeReachCount> m_counts{};
};

} // namespace veltrim::files
