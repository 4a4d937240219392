// Progress of the command-line front end on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrim::cli {

// Progress as a line redrawn in place (a bar, the current file, the bytes done and the throughput),
// as one line per file, or not at all; failures and a summary at the end in every style.
class Progress {
public:
    enum class Style { Bar, Lines, Summary };
    explicit Progress(Style style);

    void startFile(const std::string& verb, const std::string& path, std::int64_t size);
    void advance(std::int64_t bytesOfFile);
    // A file of `size` bytes is through a step; with `counted` it is done, and a later step of the
    // same file does not count it again.
    void finishFile(bool counted, std::int64_t size);
    // A failure, shown at once as "veltrim-cli: error: <message>".
    void failure(const std::string& message);
    // A file copied but not protected (see files::LeftReadable), shown at once as a warning, or as an
    // error where its source was to be destroyed and is kept; the summary counts it apart.
    void unprotected(const std::string& message, std::int64_t size, bool sourceKept);
    // A warning of the work as a whole, shown at once as "veltrim-cli: warning: <message>".
    void warning(const std::string& message) { sayAtOnce("warning", message); }
    // Something the user should know of work that succeeded, shown after the summary as
    // "veltrim-cli: note: <message>".
    void notice(const std::string& message);
    // The files done and their bytes, and how many failures there were; then the notices.
    void summary(const std::string& done);

private:
    void draw(bool force);
    // A line of its own, before the progress line is drawn again: "veltrim-cli: <kind>: <message>".
    void sayAtOnce(const char* kind, const std::string& message);

    using Clock = std::chrono::steady_clock;
    Style m_style;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDraw{};
    std::string m_verb;
    std::string m_path;
    std::int64_t m_fileSize = 0;
    std::int64_t m_fileDone = 0;
    std::int64_t m_totalDone = 0;
    int m_files = 0;
    int m_failures = 0;
    int m_unprotected = 0;
    std::int64_t m_unprotectedBytes = 0;
    std::vector<std::string> m_notices;
};

// "1.5 MiB" and the like.
std::string FormatBytes(double bytes);

} // namespace veltrim::cli
