// How a run of a batch's files is shared among the process's workers, and what the front end is
// told of them: one event at a time, in the batch's order.
#pragma once

#include "platform/FileOpen.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace veltrim::files {

struct TurnsPlan {
    std::size_t count = 0; // the files 0 to count - 1
    // At most this many files are in hand at once.
    std::size_t width = 1;
    // Files of one folder go to one worker together where they can, so that the workers are seldom
    // in one folder at once: a name made in a folder holds its lock. Empty: every file apart.
    std::function<std::uint32_t(std::size_t index)> folderOf;
    // Two names of one file (hard links) are never in hand at once: each would find the file held.
    std::function<std::optional<platform::FileIdentity>(std::size_t index)> identityOf;
    // How many bytes of plain text the file's work holds at once: the files in hand hold no more than
    // `plainBudget` together, unless that leaves a file alone.
    std::function<std::size_t(std::size_t index)> plainBytes;
    std::size_t plainBudget = 0;
    // Asked before each file is begun; once true, no file is begun any more.
    std::function<bool()> stopping;
    // What ends the run when it stopped before file `index`, the first it did not begin.
    std::function<std::exception_ptr(std::size_t index)> stopped;
};

class FileTurns {
public:
    explicit FileTurns(TurnsPlan plan);
    FileTurns(const FileTurns&) = delete;
    FileTurns& operator=(const FileTurns&) = delete;

    // Calls one(index) for each file, on up to plan.width threads at once, until every file is done
    // or the run ends: an exception leaving one(index) ends it, and so does a stop. Once it has ended,
    // no file is begun, the files in hand are finished, their events are told, and the exception of
    // the first file that failed leaves here, or else the one made by plan.stopped.
    void Run(const std::function<void(std::size_t index)>& one);

    // Tells `event` on whichever thread comes to it, after every event of the files before `index`
    // and those told before for `index`; at once where those have been told. An event that `asks`
    // may wait for the user's answer: while it is told, no file is begun.
    void Tell(std::size_t index, std::function<void()> event, bool asks = false);

private:
    struct Event {
        std::function<void()> tell;
        bool asks;
    };
    struct Slot {
        std::vector<Event> events;
        std::size_t told = 0; // of its events
        std::size_t plain = 0; // bytes of plain text it holds while in hand
        bool linked = false; // in m_linkedInHand while in hand
        bool done = false; // finished, or not begun and never to be
    };

    void work(const std::function<void(std::size_t index)>& one);
    // The end of the group that begins at `first`, which one worker takes.
    std::size_t groupEnd(std::size_t first) const;
    // Waits for the file's turn; false when the run has ended before it.
    bool begin(std::unique_lock<std::mutex>& lock, std::size_t index);
    void end(std::unique_lock<std::mutex>& lock, std::size_t index, std::exception_ptr failure);
    void failed(std::size_t index, std::exception_ptr failure);
    // Tells what may be told, unless another thread does; an event that asks only where `mayAsk` (the
    // thread holds no file). Called with the lock.
    void tellDue(std::unique_lock<std::mutex>& lock, bool mayAsk);
    Slot& slot(std::size_t index) { return m_slots[index % m_slots.size()]; }
    bool heldByAnother(const platform::FileIdentity& identity) const;

    TurnsPlan m_plan;
    std::size_t m_group = 1; // the most files of one group
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The files whose events may wait to be told: a worker takes no group beyond them.
    std::vector<Slot> m_slots;
    std::size_t m_nextGroup = 0;
    std::size_t m_told = 0; // every file before it is done and told
    bool m_telling = false; // one thread tells at a time
    std::size_t m_asking = 0;
    std::size_t m_inHand = 0;
    std::size_t m_plainInHand = 0;
    std::vector<platform::FileIdentity> m_linkedInHand;
    bool m_ended = false;
    bool m_stopped = false;
    bool m_silenced = false; // an event threw: nothing more is told
    std::optional<std::size_t> m_firstUnbegun;
    std::optional<std::size_t> m_failedAt;
    std::exception_ptr m_failure;
};

} // namespace veltrim::files
