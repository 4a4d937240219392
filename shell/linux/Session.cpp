#include "shell/Session.h"

#include <QCoreApplication>

namespace veltrim::shell {

// Qt's paths and processes want a core application; it keeps references to its arguments.
struct Session::State {
    int argc = 1;
    char* argv[2];
    QCoreApplication application;

    explicit State(char* programName)
        : argv{programName, nullptr}
        , application(argc, argv)
    {
    }
};

Session::Session(char* programName)
    : m_state(std::make_unique<State>(programName))
{
}

Session::~Session() = default;

} // namespace veltrim::shell
