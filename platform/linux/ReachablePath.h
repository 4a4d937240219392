// Paths longer than the system takes whole.
#pragma once

#include "platform/Paths.h"

#include <climits>
#include <string>

namespace veltrim::platform {

// A path as the system is given it: one at least PATH_MAX long that lies below the current directory
// is given relative to it, as "rm name" reaches a file of a folder deeper than the limit; any other
// stays as it is, and the system says what is wrong with it. Lives as long as the path it is made of.
class ReachablePath {
public:
    explicit ReachablePath(const std::string& path)
        : m_path(path)
    {
        if (path.size() >= PATH_MAX) {
            shorten();
        }
    }

    const char* c_str() const { return m_shortened ? m_relative.c_str() : m_path.c_str(); }

private:
    void shorten()
    {
        std::string current;
        try {
            current = IncludeTrailingSeparator(CurrentDirectory());
        } catch (...) {
            return; // no current directory to start from: the whole path, and its error
        }
        if (current.size() > 1 && m_path.compare(0, current.size(), current) == 0
            && m_path.size() - current.size() < PATH_MAX) {
            m_relative = m_path.substr(current.size());
            if (m_relative.empty()) {
                m_relative.push_back('.'); // the current directory itself
            }
            m_shortened = true;
        }
    }

    const std::string& m_path;
    std::string m_relative;
    bool m_shortened = false;
};

} // namespace veltrim::platform
