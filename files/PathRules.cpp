#include "files/PathRules.h"

#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>

namespace veltrim::files {

using platform::kPathSeparator;

bool HasCipheredExtension(std::string_view path)
{
    const std::string_view name = path.substr(FileNameStart(path));
    return name.ends_with(kCipheredExtension);
}

std::string EncryptedName(std::string_view path)
{
    std::string name(path);
    name += kCipheredExtension;
    return name;
}

std::size_t FileNameStart(std::string_view path)
{
    for (std::size_t at = path.size(); at > 0; --at) {
        if (platform::IsPathSeparator(static_cast<unsigned char>(path[at - 1]))) {
            return at;
        }
    }
    return 0;
}

std::string StripCipheredExtension(std::string_view path)
{
    std::string result(path);
    // Folders keep their names: "d.ciphered/f.ciphered" is decrypted beside itself, never into "d/".
    const std::size_t name = FileNameStart(path);
    std::size_t from = name;
    for (auto at = result.find(kCipheredExtension, from); at != std::string::npos;
         at = result.find(kCipheredExtension, from)) {
        result.erase(at, kCipheredExtension.size());
        // Everything before `at` held no occurrence, so a new one can only start within the
        // extension's length before the cut.
        from = std::max(name, at >= kCipheredExtension.size() ? at - kCipheredExtension.size() + 1 : 0);
    }
    return result;
}

namespace {

// Cuts the text before the first separator (or all of it) off the front of rest, with the separator.
std::string takeComponent(std::string_view& rest)
{
    const auto cut = rest.find(kPathSeparator);
    std::string component(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    return component;
}

} // namespace

std::string RestoreLongName(std::string_view path)
{
    const std::string absolute = platform::AbsolutePath(path);
    std::string_view rest = absolute;

    // The first component is what stands before the root separator: nothing on this platform.
    std::string result = takeComponent(rest);
    do {
        const std::string component = takeComponent(rest);
        const std::string directory = result.empty() ? std::string(1, kPathSeparator) : result;
        const auto stored = platform::FindStoredName(directory, component);
        result += kPathSeparator;
        result += stored ? *stored : component;
    } while (!rest.empty());
    return result;
}

std::optional<std::string> AmbiguousPathText(std::string_view path)
{
    if (path.empty()) {
        return "Не указан путь: пустая строка не означает ни файла, ни каталога";
    }
    const auto bySystem = platform::SystemPlaceIfDifferent(path);
    if (!bySystem) {
        return std::nullopt;
    }
    const std::string byText = platform::ShownPath(path);
    return "Путь " + platform::QuotedName(path) + " не обработан: по тексту он ведёт в " + platform::QuotedName(byText)
           + ", а система, пройдя по ссылке, "
           + (bySystem->empty() ? std::string("не находит такого места")
                                : "ведёт его в " + platform::QuotedName(*bySystem));
}

} // namespace veltrim::files
