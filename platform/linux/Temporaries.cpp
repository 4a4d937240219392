#include "platform/linux/Temporaries.h"

#include "platform/FileOpen.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace veltrim::platform {

namespace {

// The temporaries of unfinished outputs, kept where a signal handler can read them: fixed slots, each
// free, being written, or holding a path.
enum SlotState : int { kFree, kBusySlot, kHolding };
struct TemporarySlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
std::array<TemporarySlot, 16> temporarySlots;

} // namespace

int holdTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(temporarySlots.size()); ++i) {
        auto& slot = temporarySlots[static_cast<std::size_t>(i)];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kBusySlot)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state = kHolding;
            return i;
        }
    }
    return -1; // more outputs at once than slots: this one is not removed on a signal
}

void releaseTemporary(int index)
{
    if (index >= 0) {
        auto& slot = temporarySlots[static_cast<std::size_t>(index)];
        slot.state = kBusySlot;
        slot.state = kFree;
    }
}

namespace {

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (auto& slot : temporarySlots) {
        if (slot.state.load() == kHolding) {
            ::unlink(slot.path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void PrepareProcessForFileWork()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue; // started to ignore it (nohup): keep it so
        }
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace veltrim::platform
