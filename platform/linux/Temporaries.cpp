#include "platform/linux/Temporaries.h"

#include "platform/FileOpen.h"
#include "platform/TemporaryName.h"
#include "platform/linux/QuietTerminalState.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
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

// A signal handler removes what the slots hold, and the process ends soon after; in the meantime
// other threads go on. Each creation of a temporary is counted while it is made, and none begins once
// the process is ending, so that the handler can wait for those in flight and then find every one.
// Sequentially consistent operations on both: a creator that counts itself before the handler sets
// `ending` is waited for, one that counts itself after sees `ending`.
std::atomic<bool> ending{false};
std::atomic<int> creationsInFlight{0};
thread_local bool creatingHere = false;

// Long enough for any creation that is under way; a file system that hangs does not hold the end.
constexpr long kLongestWaitMs = 1000;

void sleepOneMillisecond()
{
    timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
}

[[noreturn]] void waitForTheEnd()
{
    for (;;) {
        ::pause();
    }
}

} // namespace

TemporaryCreation::TemporaryCreation()
{
    // Counted before it is marked as this thread's: a signal between the two costs the handler a wait,
    // while the other order could let it wait for too few.
    creationsInFlight.fetch_add(1);
    creatingHere = true;
    if (ending.load()) {
        // The handler may already have counted this creation: it is not to wait for it.
        creatingHere = false;
        creationsInFlight.fetch_sub(1);
        waitForTheEnd();
    }
}

TemporaryCreation::~TemporaryCreation()
{
    creatingHere = false;
    creationsInFlight.fetch_sub(1);
}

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

// Whether a slot's path names a temporary of ours: after a crash the slots may hold anything, and
// nothing but such a name is ever removed.
bool namesATemporary(const char* path)
{
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    return std::strncmp(name, kTemporaryPrefix, std::strlen(kTemporaryPrefix)) == 0;
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    // The user's shell gets its echo back first: the rest may wait for creations under way.
    RestoreQuietTerminal();
    ending.store(true);
    // A creation interrupted on this thread never resumes: the process ends when the handler returns.
    if (creatingHere) {
        creatingHere = false;
        creationsInFlight.fetch_sub(1);
    }
    for (long waited = 0; creationsInFlight.load() > 0 && waited < kLongestWaitMs; ++waited) {
        sleepOneMillisecond();
    }
    for (auto& slot : temporarySlots) {
        if (slot.state.load() == kHolding && namesATemporary(slot.path)) {
            ::unlink(slot.path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The signals that end a process by default: those sent to it from outside (by a terminal, a user, a
// timer, a limit, or another program) and those of a crash (a bad access, an abort, a bad
// instruction). A crash leaves the slots, which are fixed memory of their own, as they were, and
// the handler touches nothing else; where a sanitizer has installed its own handler for a crash, it
// keeps it. A crash that leaves no stack to run the handler on (a runaway recursion) removes nothing.
std::vector<int> endingSignals()
{
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,  SIGILL,  SIGTRAP};
#ifdef SIGSYS
    signals.push_back(SIGSYS);
#endif
#ifdef SIGIO
    signals.push_back(SIGIO); // SIGPOLL on Linux too
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

// A closed standard descriptor would be taken by the next file opened, and what is meant for the
// terminal would be written into it. It is filled with the null device open the other way, so that
// using it still fails as it would have.
void occupyClosedStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

} // namespace

void PrepareProcessForFileWork()
{
    occupyClosedStandardDescriptors();
    const std::vector<int> signals = endingSignals();
    struct sigaction action = {};
    action.sa_handler = removeTemporariesAndEnd;
    // One handler at a time on a thread: another of these signals waits until the end.
    ::sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : signals) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        // One ignored since the process started (nohup) stays ignored; one handled by someone else
        // (a profiler) stays theirs.
        if (current.sa_handler == SIG_DFL) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    // A write to a closed pipe fails with EPIPE, and one beyond the file-size limit with EFBIG, as
    // errors of that write rather than the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace veltrim::platform
