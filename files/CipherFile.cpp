#include "files/CipherFile.h"

#include "cipher/IdeaStream.h"
#include "files/CopyDigest.h"
#include "files/LinkRefusal.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim::files {

namespace {

using StreamOperation = bool (*)(platform::Stream&, platform::Stream&, std::string_view, std::int64_t) noexcept;

// The chunk whose digest this thread took last, until it is written.
struct Announced {
    const platform::Stream* stream = nullptr;
    const void* buffer = nullptr;
    std::int64_t offset = -1;
};
thread_local Announced tAnnounced;

// Passes writes through to a stream, takes their digest, and reports how far they have come.
class WatchedStream final : public platform::Stream {
public:
    WatchedStream(platform::Stream& target, const ProgressCallback& progress)
        : m_target(target)
        , m_progress(progress)
    {
    }
    std::int64_t Read(void* buffer, std::int64_t n) override { return m_target.Read(buffer, n); }
    std::int64_t Write(const void* buffer, std::int64_t n) override
    {
        const std::int64_t at = m_position;
        const std::int64_t written = m_target.Write(buffer, n);
        m_position = m_position < 0 || written < 0 ? -1 : m_position + written;
        return watched(buffer, written, at);
    }
    std::int64_t Seek(std::int64_t position) override { return m_position = m_target.Seek(position); }
    std::int64_t Size() override { return m_target.Size(); }
    bool SupportsPositionalAccess() const override { return m_target.SupportsPositionalAccess(); }
    std::int64_t Position() override { return m_target.Position(); }
    std::int64_t ReadAt(void* buffer, std::int64_t n, std::int64_t offset) override
    {
        return m_target.ReadAt(buffer, n, offset);
    }
    std::int64_t WriteAt(const void* buffer, std::int64_t n, std::int64_t offset) override
    {
        const bool digested = tAnnounced.stream == this && tAnnounced.buffer == buffer && tAnnounced.offset == offset;
        tAnnounced = {};
        return watched(buffer, m_target.WriteAt(buffer, n, offset), offset, !digested);
    }
    // The digest of a chunk is taken before its turn to be written: the writes, which go one at a time,
    // do not wait for it then (a tenth of the time of a large file in tmpfs).
    void WillWriteAt(const void* buffer, std::int64_t n, std::int64_t offset) override
    {
        m_digest.Add(static_cast<const std::uint8_t*>(buffer), n, offset);
        tAnnounced = {this, buffer, offset};
    }

    const CopyDigest& digest() const { return m_digest; }
    bool stopped() const { return m_stopped; }

private:
    // The transfers write in order, one thread at a time, so the count stays exact; the digest takes
    // blocks in any order.
    std::int64_t watched(const void* buffer, std::int64_t written, std::int64_t offset, bool digest = true)
    {
        if (digest && written > 0) {
            m_digest.Add(static_cast<const std::uint8_t*>(buffer), written, offset);
        }
        if (m_progress && written > 0) {
            m_written += written;
            if (!m_progress(m_written)) {
                // A failed write ends the transfer at once, on both of its threads.
                m_stopped = true;
                return -1;
            }
        }
        return written;
    }

    platform::Stream& m_target;
    const ProgressCallback& m_progress;
    std::int64_t m_written = 0;
    // Tells a stop the user asked for from a real write error, since the cipher routine sees -1
    // for both.
    bool m_stopped = false;
    // Where sequential writes land, kept here rather than asked of the system for every write: the
    // target is a new file, written from its start.
    std::int64_t m_position = 0;
    CopyDigest m_digest;
};

// Asks the open file, not the path, so the answer holds for the file being read even if its name
// has since been given to another.
platform::FileIdentity identityOf(const std::string& path, const platform::FileStream& file)
{
    const auto identity = platform::IdentityOf(file);
    if (!identity) {
        throw Error::cannotOpen(path, platform::LastError());
    }
    return *identity;
}

platform::FileStream openSource(const std::string& source, platform::FileIdentity& identity, platform::PathCheck check)
{
    try {
        return platform::OpenInputFile(source, &identity, check);
    } catch (const Error& e) {
        RefuseLink(source, e);
        throw;
    }
}

// Whether two paths may name one place: not where their last components differ, neither of them
// being one that resolving the path may drop or change ("", ".", "..", and on Windows a name ending
// in a full stop or a blank).
bool mayBeOneFile(std::string_view a, std::string_view b)
{
    // "a/b.txt" gives "b.txt", "a/" gives an empty name, and a path without separators is returned
    // whole.
    const auto last = [](std::string_view path) {
        std::size_t cut = path.size();
        while (cut > 0 && !platform::IsPathSeparator(static_cast<unsigned char>(path[cut - 1]))) {
            --cut;
        }
        return path.substr(cut);
    };
    // The test for a final full stop covers "." and ".." as well.
    const auto resolved = [](std::string_view name) {
        return name.empty() || name.back() == '.' || name.back() == ' ';
    };
    return last(a) == last(b) || resolved(last(a)) || resolved(last(b));
}

Transformed transformFile(const std::string& source, const std::string& destination, std::string_view password,
                          const ProgressCallback& progress, const Found* found, StreamOperation operation,
                          const char* failure, const OutputCheck& check)
{
    using platform::PathCheck;
    for (const std::string* path : {&source, &destination}) {
        if (const auto refused = AmbiguousPathText(*path)) {
            throw Error(*refused);
        }
    }
    const auto sentence = [&] {
        return "Файл " + platform::QuotedName(platform::AbsolutePath(source)) + " " + failure;
    };
    if (mayBeOneFile(source, destination) && platform::AbsolutePath(source) == platform::AbsolutePath(destination)) {
        // Said before anything is opened: the output's own refusal would only call the file busy.
        throw Error(sentence()
                    + (operation == cipher::IdeaDecryptStream && !HasCipheredExtension(source)
                           ? ": его имя не оканчивается на \".ciphered\", и расшифрованная копия "
                             "заняла бы место самого файла"
                           : ": копия заняла бы место самого файла"));
    }
    platform::FileIdentity before;
    platform::FileStream input =
        openSource(source, before, found != nullptr && found->sourceRegular ? PathCheck::JustDone : PathCheck::Needed);
    if (found != nullptr && !before.sameFile(found->source)) {
        throw Error(sentence() + ": на его месте теперь другой файл");
    }
    platform::OutputGuard guard;
    if (found != nullptr) {
        guard.keepExisting = found->keepExisting;
        guard.batch = found->batch;
        guard.member = found->member;
    }
    platform::AtomicOutput output(
        destination, before, found != nullptr && found->destinationAbsent ? PathCheck::JustDone : PathCheck::Needed,
        guard);
    WatchedStream dest(output.stream(), progress);
    const bool complete = operation(dest, input, password, before.size);
    if (dest.stopped()) {
        throw Stopped(sentence() + ": остановлено");
    }

    // A file written to meanwhile would leave a copy of no version of it.
    if (identityOf(source, input) != before) {
        throw ChangedWhileRead(sentence() + ": он изменился, пока его читали");
    }
    if (!complete && cipher::StreamRanOutOfMemory()) {
        throw Error(sentence() + ": " + OutOfMemoryText());
    }
    if (!complete) {
        const int reason = output.stream().failure() ? output.stream().failure() : input.failure();
        throw Error(sentence() + ": не удалось прочитать его или записать "
                    + platform::QuotedName(platform::AbsolutePath(destination)) + ". "
                    + SystemErrorText(reason != 0 ? reason : platform::kIoError));
    }
    const OutputUse use =
        check ? check(output.stream(), before.size, destination, output.existing()) : OutputUse::TakePlace;
    if (use == OutputUse::TakePlace) {
        output.Commit();
    }
    std::optional<std::uint64_t> digest;
    if (dest.digest().usable()) {
        digest = dest.digest().value();
    }
    return {source, before, destination, digest, true, use == OutputUse::AlreadyThere};
}

} // namespace

Transformed EncryptFile(const std::string& source, const std::string& destination, std::string_view password,
                        const ProgressCallback& progress, const Found* found, const OutputCheck& check)
{
    return transformFile(source, destination, password, progress, found, cipher::IdeaEncryptStream, "не зашифрован",
                         check);
}

Transformed DecryptFile(const std::string& source, const std::string& destination, std::string_view password,
                        const ProgressCallback& progress, const Found* found, const OutputCheck& check)
{
    return transformFile(source, destination, password, progress, found, cipher::IdeaDecryptStream, "не расшифрован",
                         check);
}

void MakeDurable(const std::vector<Transformed>& copies)
{
    std::vector<std::string> destinations;
    destinations.reserve(copies.size());
    for (const auto& copy : copies) {
        destinations.push_back(copy.destination);
    }
    platform::SyncFiles(destinations);
}

// Returns normally when the source may be wiped and throws otherwise.
void VerifyCopy(const Transformed& copy)
{
    // A copy not marked as digested passes unread; one marked so but lacking a digest is an error
    // below.
    if (!copy.digested) {
        return;
    }
    const auto sentence = [&] {
        return "Файл " + platform::QuotedName(platform::AbsolutePath(copy.source)) + " не уничтожен: его копию "
               + platform::QuotedName(platform::AbsolutePath(copy.destination));
    };
    CopyDigest read;
    // Each block comes with its offset, so the digest is built the same way as during writing and
    // the two values can be compared.
    const int reason =
        platform::ReadFromStorage(copy.destination, [&](const std::uint8_t* data, std::int64_t size,
                                                        std::int64_t offset) { read.Add(data, size, offset); });
    if (reason != 0) {
        throw Error(sentence() + " не удалось прочитать с носителя для проверки. " + SystemErrorText(reason), reason);
    }
    if (!copy.copyDigest) {
        throw Error(sentence() + " не удалось сверить с тем, что было записано");
    }
    if (read.value() != *copy.copyDigest) {
        throw Error(sentence() + " носитель вернул не такой, какой она была записана: копия ненадёжна");
    }
}

platform::WipeReach WipeSource(const Transformed& copy, const WipeProgress& progress)
{
    // Throws on any doubt about the copy, before the source is touched.
    VerifyCopy(copy);
    return WipeFile(copy.source, WipeCheck{copy.sourceIdentity, true}, progress);
}

std::string OutOfMemoryText()
{
    return "не хватило памяти";
}

// `links` includes the name in `path`, so 3 links are told as 2 other names; it must be at least
// 1, as the subtraction is unsigned.
std::string OtherNamesText(const std::string& path, std::uint64_t links)
{
    return "У файла " + platform::QuotedName(platform::ShownPath(path))
           + " были другие имена (жёсткие ссылки: " + std::to_string(links - 1) + "): под ними теперь случайные байты";
}

} // namespace veltrim::files
