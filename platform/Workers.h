// The process's one pool of worker threads, which every batch shares: its encryptions and
// decryptions, its wipes with the reads back before them, the flushes of its copies, and the chunks
// of a large file.
#pragma once

#include <cstddef>
#include <functional>

namespace veltrim::platform {

// The CPUs this process may run on (its affinity), at least one.
std::size_t UsableCores();

// How many threads compute at once: UsableCores(), or the count last set. SetWorkerCount(0) goes
// back to the cores; veltrim-cli's --jobs sets it, the windows never do.
std::size_t WorkerCount();
void SetWorkerCount(std::size_t count);

// Flushes only wait for the device, and a file system commits its journal once for all the flushes
// waiting on it, so they go this many at once whatever the worker count.
inline constexpr std::size_t kWaitsAtOnce = 64;

// Runs `body` on the calling thread and, at the same time, on up to `width - 1` idle threads of the
// pool; returns once every call has returned. The calls share their work among themselves (each
// takes the next piece until none is left), so a call that begins late finds less or nothing to do,
// and the calling thread alone finishes everything where no thread is idle or none can be made.
// Threads are made on first need, never more than the widest call needs at once, and kept for the
// next call. An exception leaving a call on a pool thread is raised here once all calls have ended.
void Spread(std::size_t width, const std::function<void()>& body);

} // namespace veltrim::platform
