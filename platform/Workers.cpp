#include "platform/Workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace veltrim::platform {

namespace {

std::atomic<std::size_t> setCount{0};

// One Spread under way, as its pool threads see it.
struct Call {
    const std::function<void()>* body;
    std::size_t wanted; // pool threads it may still take
    std::size_t running = 0; // pool threads inside its body
    std::exception_ptr failure;
};

class Pool {
public:
    void spread(std::size_t width, const std::function<void()>& body)
    {
        Call call{&body, width - 1, 0, nullptr};
        {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back(&call);
            addThreads(call.wanted);
        }
        m_called.notify_all();
        std::exception_ptr own;
        try {
            body();
        } catch (...) {
            own = std::current_exception();
        }
        {
            std::unique_lock lock(m_mutex);
            m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), &call), m_calls.end());
            m_returned.wait(lock, [&] { return call.running == 0; });
        }
        if (own) {
            std::rethrow_exception(own);
        }
        if (call.failure) {
            std::rethrow_exception(call.failure);
        }
    }

private:
    // Makes threads until `wanted` are idle, within the bound. Called with the lock.
    void addThreads(std::size_t wanted)
    {
        const std::size_t most = std::max(kWaitsAtOnce, WorkerCount()) - 1;
        while (m_idle < wanted && m_threads < most) {
            try {
                std::thread(&Pool::serve, this).detach();
            } catch (const std::system_error&) {
                return; // none to be had (a process limit, no memory): the callers do the work
            }
            ++m_threads;
            ++m_idle;
        }
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_called.wait(lock, [&] { return !m_calls.empty(); });
            Call* const call = m_calls.front();
            if (--call->wanted == 0) {
                m_calls.pop_front();
            }
            ++call->running;
            --m_idle;
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*call->body)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !call->failure) {
                call->failure = std::move(failure);
            }
            ++m_idle;
            // The call may end as soon as it learns of this: nothing of it is touched afterwards.
            if (--call->running == 0) {
                m_returned.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_called; // a call wants threads
    std::condition_variable m_returned; // a pool thread left a call
    std::deque<Call*> m_calls; // those that may still take threads, oldest first
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
};

Pool& pool()
{
    // Never destroyed: its threads wait for work until the process ends, and a batch may still be
    // running on them when a program returns from main.
    static Pool* instance = new Pool;
    return *instance;
}

} // namespace

std::size_t WorkerCount()
{
    // Asked once: the affinity a process starts with is the one it is given (taskset, a container).
    static const std::size_t cores = UsableCores();
    const std::size_t set = setCount.load();
    return set != 0 ? set : cores;
}

void SetWorkerCount(std::size_t count)
{
    setCount.store(count);
}

void Spread(std::size_t width, const std::function<void()>& body)
{
    if (width <= 1) {
        body();
        return;
    }
    pool().spread(width, body);
}

} // namespace veltrim::platform
