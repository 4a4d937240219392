#include "files/OpenDecrypted.h"

#include "files/PathRules.h"
#include "platform/AssociatedProgram.h"

namespace veltrim::files {

Transformed DecryptBeside(const std::string& encrypted, std::string_view password)
{
    return DecryptFile(encrypted, StripCipheredExtension(encrypted), password);
}

std::optional<std::uint32_t> RunProgramAndEncryptAgain(const std::string& plain, std::string_view password,
                                                       const ProgramSteps& steps)
{
    const auto run = [&](const std::function<void()>& step) { steps.run ? steps.run(step) : step(); };
    const std::optional<std::uint32_t> status =
        steps.start ? steps.start(plain) : platform::RunAssociatedProgramAndWait(plain);
    if (!status && steps.noProgram) {
        steps.noProgram(plain);
    }
    Transformed copy;
    run([&] { copy = EncryptFile(plain, EncryptedName(plain), password); });
    run([&] {
        MakeDurable({copy});
        WipeSource(copy);
    });
    return status;
}

} // namespace veltrim::files
