#include "cli/StrengthWarning.h"

#include "strength/PasswordStrength.h"

#include <cstdio>
#include <new>
#include <system_error>

namespace veltrim::cli {

StrengthWarning::StrengthWarning(std::string_view password)
    : m_password(std::string(password))
{
    const auto judge = [this] {
        try {
            const strength::Estimate estimate = strength::EstimatePassword(m_password.view());
            if (estimate.weak()) {
                m_text = strength::EstimateText(estimate);
                m_weak = true;
            }
        } catch (const std::bad_alloc&) {
            // No memory for the estimate: the work goes on without the warning, as it would without a
            // judgement at all.
        }
    };
    try {
        m_judge = std::thread(judge);
    } catch (const std::system_error&) {
        judge(); // no thread to be had: judged here, before the work
    }
}

StrengthWarning::~StrengthWarning()
{
    if (m_judge.joinable()) {
        m_judge.join();
    }
    if (m_weak && !m_told) {
        std::fprintf(stderr, "veltrim-cli: warning: %s\n", m_text.c_str());
    }
}

std::optional<std::string> StrengthWarning::take()
{
    if (m_judge.joinable()) {
        m_judge.join();
    }
    if (!m_weak || m_told) {
        return std::nullopt;
    }
    m_told = true;
    return m_text;
}

} // namespace veltrim::cli
