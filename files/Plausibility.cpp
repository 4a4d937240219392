#include "files/Plausibility.h"

#include "files/plausibility/Numbers.h"
#include "files/plausibility/Signatures.h"
#include "files/plausibility/Structure.h"
#include "files/plausibility/Text.h"

#include "cipher/IDEA.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <iterator>

namespace veltrim::files {

namespace {

using namespace plausibility;

// Evidence that random bytes give with a probability of at most 2^-40. Where the test cannot reach
// it, the encrypted copy is kept.
constexpr double kEvidenceBits = 40;

} // namespace

Verdict JudgeDecryption(std::string_view sample, std::int64_t totalSize)
{
    Verdict verdict;
    const std::int64_t fullBlocks = totalSize - totalSize % static_cast<std::int64_t>(cipher::kBlockSize);
    if (fullBlocks <= 0) {
        verdict.evidence = Evidence::NotEncrypted;
        return verdict;
    }
    // Only the full blocks depend on the password; the plain tail is right whatever it was.
    std::size_t judged = static_cast<std::size_t>(std::min<std::int64_t>(fullBlocks, std::ssize(sample)));
    judged -= judged % cipher::kBlockSize;
    const Bytes blocks = sample.substr(0, judged);

    const Structure structure = MeasureStructure(blocks);
    verdict.format = KnownFormat(blocks);
    verdict.bits = structure.bits;
    verdict.distinctBlocks = structure.distinct;
    if (!verdict.format.empty()) {
        verdict.evidence = Evidence::Signature;
    } else if (structure.bits >= kEvidenceBits || HoldsNumbers(blocks)) {
        verdict.evidence = Evidence::Structure;
    } else if (!blocks.empty() && !structure.repeats && ReadsAsText(blocks)) {
        verdict.evidence = Evidence::Text;
    }
    return verdict;
}

Likeness LikenessOf(const Verdict& verdict)
{
    // Up to three different blocks, which the rule for short texts covers, random bytes pass for a
    // file too often to be told from one.
    constexpr std::size_t kTooFewBlocks = 3;
    switch (verdict.evidence) {
    case Evidence::NotEncrypted:
    case Evidence::Signature:
    case Evidence::Structure: return Likeness::Plausible;
    case Evidence::Text: return Likeness::TooShortToTell;
    case Evidence::None: break;
    }
    return verdict.distinctBlocks <= kTooFewBlocks ? Likeness::TooShortToTell : Likeness::Random;
}

Verdict JudgeDecryptedStream(platform::Stream& stream, std::int64_t size, const std::string& path)
{
    std::string sample(static_cast<std::size_t>(std::min<std::int64_t>(size, kPlausibilitySampleSize)), '\0');
    const auto wanted = static_cast<std::int64_t>(sample.size());
    platform::ClearLastError();
    if (stream.ReadAt(sample.data(), wanted, 0) != wanted) {
        const int reason = platform::LastError() != 0 ? platform::LastError() : platform::kIoError;
        throw Error("Не удалось прочитать файл " + platform::QuotedName(platform::AbsolutePath(path)) + ". "
                        + SystemErrorText(reason),
                    reason);
    }
    return JudgeDecryption(sample, size);
}

namespace {

std::string wrongPasswordText(const std::string& encrypted)
{
    return "Расшифрованный файл похож на случайные байты: вероятно, пароль неверен. Шифрованный файл "
           + platform::QuotedName(platform::AbsolutePath(encrypted)) + " сохранён.";
}

} // namespace

Verdict JudgeDecryptedFile(const std::string& path)
{
    platform::FileIdentity identity;
    platform::FileStream file = platform::OpenInputFile(path, &identity);
    return JudgeDecryptedStream(file, identity.size, path);
}

std::optional<std::string> ImplausibleDecryption(const std::string& decrypted, const std::string& encrypted)
{
    if (JudgeDecryptedFile(decrypted).plausible()) {
        return std::nullopt;
    }
    return wrongPasswordText(encrypted);
}

} // namespace veltrim::files
