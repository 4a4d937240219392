// Runs a function in a forked child process, for tests that need a second process.
#pragma once

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace veltrim::test {

// A child that runs `hold` and then waits until it is stopped; the constructor returns once `hold`
// has run, so the child's state (an open file, a lock) is in place.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<void()>& hold)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            hold();
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~HoldingChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

private:
    pid_t m_pid = -1;
};

// Runs `body` in a child process and returns its exit status (or -1 when it did not exit normally).
inline int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace veltrim::test
