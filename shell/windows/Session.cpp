#include "shell/Session.h"

namespace veltrim::shell {

// The registry and the shell's interfaces need nothing held for the whole run.
struct Session::State {};

Session::Session(char* /*programName*/) {}

Session::~Session() = default;

} // namespace veltrim::shell
