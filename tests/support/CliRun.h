// Runs the real veltrim-cli program (VELTRIM_CLI) in a child process and collects what it says.
#pragma once

#include "support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrim::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct Input {
    std::string stdinText = {};
    std::optional<std::string> fd3 = {};
    std::function<void()> childSetup = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
    // A program that runs veltrim-cli, with its own arguments before the program's path (strace).
    std::vector<std::string> wrapper = {};
    // The program to run instead of the build's own: CliForOtherUsers() for a child that becomes
    // another user.
    std::string program = {};
};

// The program as another user can run it: a copy in a folder of its own under the system's temporary
// folder, open to everyone, since the build may lie where only its owner can enter (a home of mode
// 0700). The program needs no library of the build. Made once per test process, removed at its end.
inline const std::string& CliForOtherUsers()
{
    static const std::string program = [] {
        std::string folder = "/tmp/veltrim-cli-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) {
            throw std::runtime_error("no folder for the program's copy");
        }
        static const std::string made = folder;
        std::atexit([] { std::filesystem::remove_all(made); });
        const std::string copy = folder + "/veltrim-cli";
        std::filesystem::copy_file(VELTRIM_CLI, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                               | std::filesystem::perms::group_exec
                                               | std::filesystem::perms::others_read
                                               | std::filesystem::perms::others_exec);
        return copy;
    }();
    return program;
}

// Runs the program (the build's own unless another is named) with `args` in this (child) process.
[[noreturn]] inline void execCli(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
                                 const std::string& program = {})
{
    std::vector<char*> argv;
    for (const auto& a : wrapper) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(const_cast<char*>(program.empty() ? VELTRIM_CLI : program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// A child that ended before it read (its setup could not be made here) has closed the pipe: the write
// then fails, and no SIGPIPE ends the test with it.
inline void writeAll(int fd, const std::string& text)
{
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    (void)!::write(fd, text.data(), text.size());
    const timespec none{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &none) > 0) {}
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(fd);
}

inline CliRun runCli(const std::vector<std::string>& args, const Input& input = {})
{
    TempDir outputs;
    const std::string out = outputs / "out", err = outputs / "err";
    int in[2], three[2];
    if (::pipe(in) != 0 || ::pipe(three) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        if (input.fd3) {
            ::dup2(three[0], 3);
        }
        // Input without a line end must reach its end.
        ::close(in[1]);
        ::close(three[1]);
        ::freopen(out.c_str(), "w", stdout);
        ::freopen(err.c_str(), "w", stderr);
        for (const auto& [name, value] : input.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (input.childSetup) {
            input.childSetup();
        }
        execCli(args, input.wrapper, input.program);
    }
    ::close(in[0]);
    ::close(three[0]);
    writeAll(in[1], input.stdinText);
    writeAll(three[1], input.fd3.value_or(""));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

} // namespace veltrim::test
