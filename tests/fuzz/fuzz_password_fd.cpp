// The password of veltrim-cli from a descriptor: the first line, without LF or CR LF, whatever the
// bytes (NUL, CR, LF, long lines) and however the pipe hands them over.
#include "FuzzCheck.h"

#include "cipher/Password.h"
#include "cli/PasswordInput.h"
#include "cli/UsageError.h"
#include "platform/Error.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace veltrim;
using fuzz::require;

namespace {

// What reading gives: the password's bytes, or the text of the error it throws, and which kind.
struct Outcome {
    std::string bytes;
    std::string error;
    bool usage = false;
    bool operator==(const Outcome&) const = default;
};

Outcome expected(std::string_view input)
{
    std::string_view line = input.substr(0, input.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.size() > cli::kMaxPasswordLine) {
        return {{}, "строка пароля длиннее " + std::to_string(cli::kMaxPasswordLine) + " байт", true};
    }
    if (line.empty()) {
        return {{}, "Не указан пароль шифрования!", false};
    }
    try {
        return {std::string(cipher::PasswordFromUtf8(line).view()), {}, false};
    } catch (const Error& e) {
        return {{}, e.what(), false};
    }
}

Outcome readThroughPipe(std::string_view input, std::size_t chunk)
{
    int ends[2];
    require(::pipe2(ends, O_CLOEXEC) == 0, "a pipe");
    std::thread writer([&] {
        for (std::size_t at = 0; at < input.size(); at += chunk) {
            const auto piece = input.substr(at, chunk);
            if (::write(ends[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
                break;
            }
        }
        ::close(ends[1]);
    });
    Outcome outcome;
    try {
        outcome.bytes = std::string(cli::ReadPassword(ends[0], false).view());
    } catch (const cli::UsageError& e) {
        outcome = {{}, e.what(), true};
    } catch (const Error& e) {
        outcome = {{}, e.what(), false};
    }
    // The reader may stop at the line end: the rest is drained so that the writer can finish.
    char rest[4096];
    while (::read(ends[0], rest, sizeof rest) > 0) {}
    writer.join();
    ::close(ends[0]);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const auto chunk = provider.ConsumeIntegralInRange<std::size_t>(1, 5000);
    const std::string input = provider.ConsumeRemainingBytesAsString();
    require(readThroughPipe(input, chunk) == expected(input), "the password is the first line of the input");
    return 0;
}
