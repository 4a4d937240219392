// Runs the real windowed program where it cannot show a window.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using veltrim::test::readFile;
using veltrim::test::TempDir;

namespace {

// Without a display Qt gives up with an abort; the program says what is missing and where to turn.
TEST(Program, WithoutADisplayExplainsAndExits)
{
    struct Case {
        const char* name;
        const char* display; // nullptr: unset
    };
    const Case cases[] = {{"no display named", nullptr}, {"a display nobody serves", ":12345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string err = dir / "err";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A home and desktop folders of its own, none of the machine's.
            ::setenv("HOME", dir.path().c_str(), 1);
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
                ::setenv(name, (dir / name).c_str(), 1);
            }
            ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            ::execl(VELTRIM_GUI, VELTRIM_GUI, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string said = readFile(err);
        EXPECT_FALSE(WIFSIGNALED(status)) << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_NE(said.find("veltrim: не удалось открыть графический дисплей"), std::string::npos) << said;
        EXPECT_NE(said.find("veltrim-cli"), std::string::npos) << said;
    }
}

} // namespace
