#include "files/Unprotected.h"

#include "cipher/IDEA.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim::files {

bool LeftReadable(std::int64_t size)
{
    return size > 0 && size < static_cast<std::int64_t>(cipher::kBlockSize);
}

std::string UnprotectedFileText(const std::string& source, const std::string& copy)
{
    return "Файл " + platform::QuotedName(platform::ShownPath(source)) + " короче 8 байт и записан в "
           + platform::QuotedName(platform::ShownPath(copy))
           + " без шифрования: его содержимое можно прочитать без пароля";
}

std::string UnprotectedCountText(std::size_t files)
{
    return "Не защищены файлы короче 8 байт: " + std::to_string(files)
           + ". Формат оставляет их открытыми, и их копии можно прочитать без пароля";
}

std::string ProtectionHintText()
{
    return "Чтобы скрыть такой файл, дополните его до 8 байт или больше";
}

} // namespace veltrim::files
