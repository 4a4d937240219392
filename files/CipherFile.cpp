#include "files/CipherFile.h"

#include "cipher/IDEA.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"

namespace veltrim::files {

namespace {

using StreamOperation = bool (*)(platform::Stream&, platform::Stream&, std::string_view, std::int64_t) noexcept;

// Passes writes through to a stream and reports how far they have come.
class ReportingStream final : public platform::Stream {
public:
    ReportingStream(platform::Stream& target, const ProgressCallback& progress)
        : m_target(target)
        , m_progress(progress)
    {
    }
    std::int64_t Read(void* buffer, std::int64_t n) override { return m_target.Read(buffer, n); }
    std::int64_t Write(const void* buffer, std::int64_t n) override { return report(m_target.Write(buffer, n)); }
    std::int64_t Seek(std::int64_t position) override { return m_target.Seek(position); }
    std::int64_t Size() override { return m_target.Size(); }
    bool SupportsPositionalAccess() const override { return m_target.SupportsPositionalAccess(); }
    std::int64_t Position() override { return m_target.Position(); }
    std::int64_t ReadAt(void* buffer, std::int64_t n, std::int64_t offset) override
    {
        return m_target.ReadAt(buffer, n, offset);
    }
    // The transfers write in order, one thread at a time, so the count stays exact.
    std::int64_t WriteAt(const void* buffer, std::int64_t n, std::int64_t offset) override
    {
        return report(m_target.WriteAt(buffer, n, offset));
    }

private:
    std::int64_t report(std::int64_t written)
    {
        m_written += written;
        m_progress(m_written);
        return written;
    }

    platform::Stream& m_target;
    const ProgressCallback& m_progress;
    std::int64_t m_written = 0;
};

void transformFile(const std::string& source, const std::string& destination, std::string_view password,
                   const ProgressCallback& progress, StreamOperation operation, const char* failure)
{
    platform::FileStream input = platform::OpenInputFile(source);
    platform::FileStream output = platform::CreateOutputFile(destination, input);
    ReportingStream reporting(output, progress);
    platform::Stream& dest = progress ? static_cast<platform::Stream&>(reporting) : output;
    const bool complete = operation(dest, input, password, input.Size());
    input.close();
    const bool closed = output.close();
    if (!complete || !closed) {
        throw Error("Файл \"" + platform::AbsolutePath(source) + "\" " + failure + ": не удалось прочитать его или записать \""
                    + platform::AbsolutePath(destination) + "\"");
    }
}

} // namespace

void EncryptFile(const std::string& source, const std::string& destination, std::string_view password,
                 const ProgressCallback& progress)
{
    transformFile(source, destination, password, progress, cipher::IdeaEncryptStream, "не зашифрован");
}

void DecryptFile(const std::string& source, const std::string& destination, std::string_view password,
                 const ProgressCallback& progress)
{
    transformFile(source, destination, password, progress, cipher::IdeaDecryptStream, "не расшифрован");
}

} // namespace veltrim::files
