#include "files/CipherFile.h"

#include "cipher/IDEA.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"

namespace veltrim::files {

namespace {

using StreamOperation = bool (*)(platform::Stream&, platform::Stream&, std::string_view, std::int64_t) noexcept;

void transformFile(const std::string& source, const std::string& destination, std::string_view password,
                   StreamOperation operation, const char* failure)
{
    platform::FileStream input = platform::OpenInputFile(source);
    platform::FileStream output = platform::CreateOutputFile(destination, input);
    const bool complete = operation(output, input, password, input.Size());
    input.close();
    const bool closed = output.close();
    if (!complete || !closed) {
        throw Error("Файл \"" + platform::AbsolutePath(source) + "\" " + failure + ": не удалось прочитать его или записать \""
                    + platform::AbsolutePath(destination) + "\"");
    }
}

} // namespace

void EncryptFile(const std::string& source, const std::string& destination, std::string_view password)
{
    transformFile(source, destination, password, cipher::IdeaEncryptStream, "не зашифрован");
}

void DecryptFile(const std::string& source, const std::string& destination, std::string_view password)
{
    transformFile(source, destination, password, cipher::IdeaDecryptStream, "не расшифрован");
}

} // namespace veltrim::files
