// What the desktop integration needs of the process while it works. A program without windows holds
// one for its whole run; the windowed program's own application serves instead.
#pragma once

#include <memory>

namespace veltrim::shell {

class Session {
public:
    // `programName`: the program's argv[0]. The other arguments stay the program's own: none of
    // them is read as an option of the desktop's libraries.
    explicit Session(char* programName);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace veltrim::shell
