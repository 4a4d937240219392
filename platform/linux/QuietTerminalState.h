// What a signal that ends the process undoes of a question on the terminal: the echo turned off while
// a password is typed (see QuietTerminal).
#pragma once

namespace veltrim::platform {

// Gives the terminal that is held quiet its settings back, if one is; safe in a signal handler.
void RestoreQuietTerminal() noexcept;

} // namespace veltrim::platform
