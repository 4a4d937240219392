// The warning line for a weak encryption password, judged beside the work.
#pragma once

#include "platform/Secret.h"

#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace veltrim::cli {

// Judges a password on a thread of its own while the batch runs: the estimate takes about as long as
// encrypting a small tree. take() waits for the judgement and gives the warning, once, if the
// password is weak; the destructor prints it where take() was not reached (a batch that ended by an
// error), so that a weak password is told whatever became of the work.
class StrengthWarning {
public:
    StrengthWarning() = default;
    explicit StrengthWarning(std::string_view password);
    ~StrengthWarning();
    StrengthWarning(const StrengthWarning&) = delete;
    StrengthWarning& operator=(const StrengthWarning&) = delete;
    StrengthWarning(StrengthWarning&&) = delete;
    StrengthWarning& operator=(StrengthWarning&&) = delete;

    std::optional<std::string> take();

private:
    platform::SecretBytes m_password;
    bool m_weak = false;
    std::string m_text; // what is told of a weak one
    bool m_told = false;
    std::thread m_judge;
};

} // namespace veltrim::cli
