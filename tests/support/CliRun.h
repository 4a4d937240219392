// Runs the real veltrim-cli program (VELTRIM_CLI) in a child process and collects what it says.
#pragma once

#include "support/TempDir.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
};

// Runs the program with `args` in this (child) process.
[[noreturn]] inline void execCli(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {})
{
    std::vector<char*> argv;
    for (const auto& a : wrapper) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(const_cast<char*>(VELTRIM_CLI));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline void writeAll(int fd, const std::string& text)
{
    (void)!::write(fd, text.data(), text.size());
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
        execCli(args, input.wrapper);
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
