#include "files/FileTurns.h"

#include "platform/NearFolders.h"
#include "platform/Workers.h"

#include <algorithm>
#include <utility>

namespace veltrim::files {

namespace {

// A worker takes at most this many files of one folder together; a batch of few files is shared
// file by file.
constexpr std::size_t kMostInGroup = 64;

// Groups are taken in the batch's order; the events of the files that are done wait for those before
// them, within this many groups a worker, so that the memory they hold stays small.
constexpr std::size_t kGroupsAhead = 4;

} // namespace

FileTurns::FileTurns(TurnsPlan plan)
    : m_plan(std::move(plan))
{
    m_plan.width = std::max<std::size_t>(1, std::min(m_plan.width, m_plan.count));
    m_group = std::clamp<std::size_t>(m_plan.count / (m_plan.width * kGroupsAhead), 1, kMostInGroup);
    m_slots.resize(std::max<std::size_t>(1, std::min(m_plan.count, m_plan.width * m_group * kGroupsAhead)));
}

void FileTurns::Run(const std::function<void(std::size_t index)>& one)
{
    platform::Spread(m_plan.width, [&] { work(one); });
    {
        std::unique_lock lock(m_mutex);
        tellDue(lock, true);
    }
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (m_stopped && m_plan.stopped) {
        std::rethrow_exception(m_plan.stopped(m_firstUnbegun.value_or(m_plan.count)));
    }
}

void FileTurns::Tell(std::size_t index, std::function<void()> event, bool asks)
{
    std::unique_lock lock(m_mutex);
    slot(index).events.push_back({std::move(event), asks});
    // A question waits here, or after the file in hand: the thread that tells it holds none, so that
    // the files in hand can still be finished while the user thinks.
    tellDue(lock, false);
}

std::size_t FileTurns::groupEnd(std::size_t first) const
{
    const std::size_t most = std::min(m_plan.count, first + m_group);
    if (!m_plan.folderOf) {
        return most;
    }
    const std::uint32_t folder = m_plan.folderOf(first);
    std::size_t end = first + 1;
    while (end < most && m_plan.folderOf(end) == folder) {
        ++end;
    }
    return end;
}

void FileTurns::work(const std::function<void(std::size_t index)>& one)
{
    // The worker reaches its files from their folder, which stays open from one file to the next.
    const platform::NearFolders near;
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::size_t first = 0;
        std::size_t end = 0;
        m_changed.wait(lock, [&] {
            if (m_ended || m_nextGroup >= m_plan.count) {
                return true;
            }
            first = m_nextGroup;
            end = groupEnd(first);
            return end <= m_told + m_slots.size();
        });
        if (m_ended || m_nextGroup >= m_plan.count) {
            return;
        }
        m_nextGroup = end;
        for (std::size_t i = first; i < end; ++i) {
            if (!begin(lock, i)) {
                // What this worker took and did not begin will never be: the events of later files
                // need not wait for it.
                m_firstUnbegun = std::min(m_firstUnbegun.value_or(i), i);
                for (std::size_t k = i; k < end; ++k) {
                    slot(k).done = true;
                }
                tellDue(lock, true);
                m_changed.notify_all();
                return;
            }
            lock.unlock();
            std::exception_ptr failure;
            try {
                one(i);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            this->end(lock, i, std::move(failure));
        }
    }
}

bool FileTurns::heldByAnother(const platform::FileIdentity& identity) const
{
    return std::any_of(m_linkedInHand.begin(), m_linkedInHand.end(),
                       [&](const platform::FileIdentity& held) { return held.sameFile(identity); });
}

bool FileTurns::begin(std::unique_lock<std::mutex>& lock, std::size_t index)
{
    const std::optional<platform::FileIdentity> identity = m_plan.identityOf ? m_plan.identityOf(index) : std::nullopt;
    // A file of one name never meets itself: it takes no turn.
    const bool linked = identity && identity->links > 1;
    const std::size_t plain = m_plan.plainBytes ? m_plan.plainBytes(index) : 0;
    m_changed.wait(lock, [&] {
        if (m_ended) {
            return true;
        }
        if (m_asking > 0 || (m_inHand > 0 && m_plainInHand + plain > m_plan.plainBudget)) {
            return false;
        }
        return !linked || !heldByAnother(*identity);
    });
    if (m_ended) {
        return false;
    }
    if (m_plan.stopping && m_plan.stopping()) {
        m_ended = true;
        m_stopped = true;
        return false;
    }
    Slot& s = slot(index);
    s.plain = plain;
    s.linked = linked;
    ++m_inHand;
    m_plainInHand += plain;
    if (linked) {
        m_linkedInHand.push_back(*identity);
    }
    return true;
}

void FileTurns::end(std::unique_lock<std::mutex>& lock, std::size_t index, std::exception_ptr failure)
{
    Slot& s = slot(index);
    --m_inHand;
    m_plainInHand -= s.plain;
    if (s.linked) {
        const auto identity = m_plan.identityOf(index);
        const auto held = std::find_if(m_linkedInHand.begin(), m_linkedInHand.end(),
                                       [&](const platform::FileIdentity& h) { return h.sameFile(*identity); });
        if (held != m_linkedInHand.end()) {
            m_linkedInHand.erase(held);
        }
    }
    s.done = true;
    if (failure) {
        failed(index, std::move(failure));
    }
    tellDue(lock, true);
    m_changed.notify_all();
}

void FileTurns::failed(std::size_t index, std::exception_ptr failure)
{
    if (!m_failedAt || index < *m_failedAt) {
        m_failedAt = index;
        m_failure = std::move(failure);
    }
    m_ended = true;
}

void FileTurns::tellDue(std::unique_lock<std::mutex>& lock, bool mayAsk)
{
    if (m_telling) {
        return; // the thread that tells comes to it
    }
    m_telling = true;
    while (m_told < m_plan.count) {
        Slot& s = slot(m_told);
        if (s.told < s.events.size() && !m_silenced) {
            if (s.events[s.told].asks && !mayAsk) {
                break;
            }
            Event event = std::move(s.events[s.told++]);
            m_asking += event.asks ? 1 : 0;
            lock.unlock();
            std::exception_ptr failure;
            try {
                event.tell();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (event.asks) {
                --m_asking;
                m_changed.notify_all();
            }
            if (failure) {
                // The front end could not take it: the run ends, and it is told nothing more.
                m_silenced = true;
                failed(m_told, std::move(failure));
                m_changed.notify_all();
            }
            continue;
        }
        if (!s.done) {
            break;
        }
        s = Slot{};
        ++m_told;
        m_changed.notify_all();
    }
    m_telling = false;
}

} // namespace veltrim::files
