// What veltrim-cli needs of the terminal and of descriptors: a password typed without echo, one read
// from a descriptor, and whether its messages are shown on a terminal.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace veltrim::platform {

// Whether standard error is shown on a terminal, where progress can be redrawn in place.
bool StandardErrorIsTerminal();

// Reads at most `size` bytes of descriptor `fd` into `buffer`, waiting for the first; 0 at the end
// of the input, and an interrupted read is tried again. Throws Error naming the descriptor and the
// system's reason when it cannot be read.
std::size_t ReadPasswordBytes(int fd, char* buffer, std::size_t size);

// The user's terminal, opened for one question. What is typed is not shown while it is open (the
// line end is), and the terminal gets its settings back when it closes, an exception unwinding
// through it included.
class QuietTerminal {
public:
    // The terminal of the process; nothing when it has none.
    static std::unique_ptr<QuietTerminal> Open();

    virtual ~QuietTerminal() = default;
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    // Shows the question; a terminal that cannot show it is still read.
    virtual void Write(std::string_view text) = 0;
    // Reads what is typed as ReadPasswordBytes does.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;

protected:
    QuietTerminal() = default;
};

} // namespace veltrim::platform
