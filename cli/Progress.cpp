#include "cli/Progress.h"

#include "platform/QuotedName.h"

#include <cstdio>

namespace veltrim::cli {

namespace {

// Every text of a message reaches the terminal through here, so that a name that was put into it as
// it is still cannot forge a line or send the terminal a command; only the line breaks between the
// lines of the message stay. The program's own commands to the terminal do not go through here.
void put(const std::string& text)
{
    std::fputs(platform::EscapeControls(text).c_str(), stderr);
}

} // namespace

std::string FormatBytes(double bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // 1536 becomes "1.5 KiB". The index stops at 4, the last unit, so larger values stay in TiB
    // with more digits.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

Progress::Progress(Style style)
    : m_style(style)
{
}

void Progress::startFile(const std::string& verb, const std::string& path, std::int64_t size)
{
    m_verb = verb;
    m_path = path;
    m_fileSize = size;
    m_fileDone = 0;
    if (m_style == Style::Bar) {
        draw(true);
    } else if (m_style == Style::Lines) {
        put(verb + " " + platform::ShownName(path) + "\n");
    }
}

void Progress::advance(std::int64_t bytesOfFile)
{
    m_fileDone = bytesOfFile;
    if (m_style == Style::Bar) {
        draw(false);
    }
}

void Progress::finishFile(bool counted, std::int64_t size)
{
    // A file may finish without a single advance, as the batch reports no bytes for small files
    // copied in pairs; this brings the bar to its full length all the same.
    m_fileDone = m_fileSize;
    if (counted) {
        m_totalDone += size;
        ++m_files;
    }
    if (m_style == Style::Bar) {
        draw(true);
    }
}

void Progress::failure(const std::string& message)
{
    ++m_failures;
    sayAtOnce("error", message);
}

void Progress::unprotected(const std::string& message, std::int64_t size, bool sourceKept)
{
    ++m_unprotected;
    m_unprotectedBytes += size;
    sayAtOnce(sourceKept ? "error" : "warning", message);
}

void Progress::sayAtOnce(const char* kind, const std::string& message)
{
    if (m_style == Style::Bar) {
        std::fputs("\r\033[K", stderr);
    }
    put("veltrim-cli: " + std::string(kind) + ": " + message + "\n");
}

void Progress::summary(const std::string& done)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    if (m_style == Style::Bar) {
        std::fputs("\r\033[K", stderr);
    }
    char counts[128];
    // A copy the format left readable is no file done: it is counted apart.
    std::snprintf(counts, sizeof counts, ": файлов %d, %s за %.2f с", m_files - m_unprotected,
                  FormatBytes(static_cast<double>(m_totalDone - m_unprotectedBytes)).c_str(), seconds);
    std::string line = done + counts;
    if (m_unprotected > 0) {
        line += "; не защищены (короче 8 байт): " + std::to_string(m_unprotected);
    }
    if (m_failures > 0) {
        line += "; ошибок: " + std::to_string(m_failures);
    }
    put(line + "\n");
    for (const auto& message : m_notices) {
        put("veltrim-cli: note: " + message + "\n");
    }
}

void Progress::notice(const std::string& message)
{
    // Held back until summary, where a redrawn bar can no longer overwrite it.
    m_notices.push_back(message);
}

void Progress::draw(bool force)
{
    const auto now = Clock::now();
    // At most about ten redraws a second while bytes arrive. The start and end of a file are
    // forced, so a short file is shown too.
    if (!force && now - m_lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastDraw = now;
    constexpr int kWidth = 24;
    // An empty file counts as complete, which avoids dividing by zero. At a quarter of the file, 6
    // of the 24 places are filled.
    const double fraction = m_fileSize > 0 ? static_cast<double>(m_fileDone) / static_cast<double>(m_fileSize) : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // A finished file that counts is already in m_totalDone, so its bytes are added here only
    // while it is under way; otherwise the rate would include them twice.
    const double done = static_cast<double>(m_totalDone + (m_fileDone < m_fileSize ? m_fileDone : 0));
    const std::string rate = seconds > 0 ? FormatBytes(done / seconds) + "/s" : "";
    std::string name = m_path;
    // Lengths are in bytes: a path of 50 is cut at 11, which leaves its last 39, or slightly fewer
    // when the cut moves on to the next character.
    if (name.size() > 40) {
        // Cut at the start of a character, not inside one.
        std::size_t cut = name.size() - 39;
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        // Cut first and made showable afterwards, so that the cut cannot fall within something
        // ShownName has put in.
        name = "…" + platform::ShownName(name.substr(cut));
    } else {
        name = platform::ShownName(name);
    }
    char bar[64];
    std::snprintf(bar, sizeof bar, "[%s%s] %3d%% ", std::string(filled, '#').c_str(),
                  std::string(kWidth - filled, '.').c_str(), static_cast<int>(fraction * 100));
    std::fputs("\r\033[K", stderr);
    put(bar + m_verb + " " + name + "  " + FormatBytes(static_cast<double>(m_fileDone)) + " / "
        + FormatBytes(static_cast<double>(m_fileSize)) + "  " + rate);
    std::fflush(stderr);
}

} // namespace veltrim::cli
