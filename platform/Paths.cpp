/*
 * Words the refusal from a path and a system error number that the caller passes in; nothing is
 * looked up here.
 */
#include "platform/Paths.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"

namespace veltrim::platform {

std::string CurrentDirectoryUnknownText(std::string_view path, int reason)
{
    const std::string why = " (" + SystemErrorText(reason) + ")";
    if (path.empty()) {
        return "Текущий каталог не найден" + why + ". Перейдите в существующий каталог";
    }
    // QuotedName brings its own quotes, or the escaped form, so the text around it has none.
    return "Путь " + QuotedName(path) + " не обработан: он указан от текущего каталога, а текущий каталог не найден"
           + why + ". Укажите полный путь или перейдите в существующий каталог";
}

} // namespace veltrim::platform
