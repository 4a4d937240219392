// What the workers of a batch do, seen from inside their work: a copy's name is asked for first
// thing in a file's work, so a naming that notes each path tells which files were begun and when.
#pragma once

#include "files/Batch.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace veltrim::test {

class WorkSeen {
public:
    // Called on the worker as the file is begun, with how many were begun, this one included.
    using OnBegin = std::function<void(const std::string& path, std::size_t begun)>;

    // Names as `name` does. Once armed (the batch asks for names before its work as well), the first
    // call for each path counts as its beginning.
    files::Naming naming(files::Naming name, OnBegin onBegin = {})
    {
        return [this, name = std::move(name), onBegin = std::move(onBegin)](std::string_view path) {
            std::size_t count = 0;
            {
                const std::lock_guard lock(m_mutex);
                if (!m_armed || !m_begun.insert(std::string(path)).second) {
                    return name(path);
                }
                count = m_begun.size();
                m_changed.notify_all();
            }
            if (onBegin) {
                onBegin(std::string(path), count);
            }
            return name(path);
        };
    }
    // For BatchEvents::begun, which comes before the first file's work.
    void arm()
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    std::set<std::string> begun() const
    {
        const std::lock_guard lock(m_mutex);
        return m_begun;
    }
    // Waits until `count` files have been begun; false if that never came (a minute is the limit of a
    // test that hangs, not a measure of speed).
    bool waitForBegun(std::size_t count) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_begun.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_armed = false;
    std::set<std::string> m_begun;
};

} // namespace veltrim::test
