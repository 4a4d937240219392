#include "files/DecryptionCheck.h"

#include "files/PathRules.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <vector>

namespace veltrim::files {

namespace {

// Whether the file held as `existing` holds exactly the `size` bytes written. One that cannot be read
// is taken to differ.
bool sameContent(platform::Stream& written, platform::Stream& existing, std::int64_t size)
{
    if (existing.Size() != size) {
        return false;
    }
    constexpr std::int64_t kPiece = 256 * 1024;
    std::vector<char> ours(static_cast<std::size_t>(std::min(size, kPiece)));
    std::vector<char> theirs(ours.size());
    for (std::int64_t offset = 0; offset < size; offset += kPiece) {
        const std::int64_t wanted = std::min(kPiece, size - offset);
        if (written.ReadAt(ours.data(), wanted, offset) != wanted
            || existing.ReadAt(theirs.data(), wanted, offset) != wanted
            || !std::equal(ours.begin(), ours.begin() + wanted, theirs.begin())) {
            return false;
        }
    }
    return true;
}

// Whether a regular file has taken the name of a destination that was found absent, or not looked at.
// It is not read: the output would replace it only at its commit, which treats it as it treats one
// found at first.
bool arrivedSince(const std::string& destination)
{
    const auto status = platform::StatusAt(destination);
    return status && status->kind == platform::EntryKind::RegularFile;
}

// Whether the name of an encrypted file says that its content was encrypted twice: decrypted once, it
// is expected to look random.
bool encryptedTwice(const std::string& encrypted)
{
    const std::string_view name = std::string_view(encrypted).substr(FileNameStart(encrypted));
    const std::size_t first = name.find(kCipheredExtension);
    return first != std::string_view::npos && name.find(kCipheredExtension, first + 1) != std::string_view::npos;
}

std::string doubtText(Doubt doubt, const std::string& encrypted, const std::string& destination, Occupant occupant)
{
    const std::string file = "Файл " + platform::QuotedName(platform::AbsolutePath(encrypted)) + " не расшифрован: ";
    const std::string kept = "файл " + platform::QuotedName(platform::AbsolutePath(destination)) + " оставлен как был";
    switch (doubt) {
    case Doubt::LooksRandom:
        return file + "расшифровка похожа на случайные байты, вероятно, пароль неверен"
               + (occupant != Occupant::None ? "; " + kept : std::string());
    case Doubt::TooShortToTell: return file + "он слишком короткий, чтобы по расшифровке судить, верен ли пароль";
    case Doubt::DiffersFromExisting: break;
    }
    return file + "файл " + platform::QuotedName(platform::AbsolutePath(destination))
           + " уже есть и отличается от расшифровки; он оставлен как был";
}

} // namespace

OutputCheck CheckDecryption(const std::string& encrypted, const DecryptionRules& rules, DecryptionFindings* findings)
{
    return [encrypted, rules, findings](platform::Stream& written, std::int64_t size, const std::string& destination,
                                        platform::Stream* existing) {
        Likeness likeness = LikenessOf(JudgeDecryptedStream(written, size, destination));
        if (likeness == Likeness::Random && encryptedTwice(encrypted)) {
            likeness = Likeness::TooShortToTell; // it cannot tell a wrong password from the inner layer
        }
        const Occupant occupant = existing != nullptr
                                      ? sameContent(written, *existing, size) ? Occupant::Same : Occupant::Different
                                  : arrivedSince(destination) ? Occupant::Different
                                                              : Occupant::None;
        const auto holdBack = [&](Doubt doubt) {
            throw DecryptionInDoubt(doubtText(doubt, encrypted, destination, occupant), doubt, destination, occupant);
        };
        if (!rules.acceptDoubt && likeness == Likeness::Random
            && (rules.randomAnywhere || occupant != Occupant::None)) {
            holdBack(Doubt::LooksRandom);
        }
        if (!rules.acceptDoubt && likeness == Likeness::TooShortToTell && rules.shortNeedsWord) {
            holdBack(Doubt::TooShortToTell);
        }
        if (occupant == Occupant::Different && !rules.replaceDiffering) {
            holdBack(Doubt::DiffersFromExisting);
        }
        if (findings != nullptr) {
            *findings = {likeness, occupant};
        }
        return occupant == Occupant::Same ? OutputUse::AlreadyThere : OutputUse::TakePlace;
    };
}

Transformed DecryptJudged(const std::string& encrypted, const std::string& destination, std::string_view password,
                          const DecryptionRules& rules, DecryptionFindings* findings, const ProgressCallback& progress)
{
    return DecryptFile(encrypted, destination, password, progress, nullptr,
                       CheckDecryption(encrypted, rules, findings));
}

} // namespace veltrim::files
