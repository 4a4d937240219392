#include "files/LinkRefusal.h"

#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim::files {

std::string LinkRefusedText(const std::string& path)
{
    return platform::QuotedName(platform::ShownPath(path))
           + " — символическая ссылка. Ссылки не обрабатываются: укажите сам файл "
             "или каталог";
}

void RefuseLink(const std::string& path, const Error& failure)
{
    if (failure.code() != platform::kIsLink) {
        return;
    }
    if (const auto status = platform::StatusAt(path); status && status->kind == platform::EntryKind::SymbolicLink) {
        throw Error(LinkRefusedText(path));
    }
}

} // namespace veltrim::files
