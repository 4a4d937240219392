#include "ui/PasswordText.h"

#include "cipher/Password.h"
#include "platform/Error.h"

namespace veltrim::ui {

std::unique_ptr<platform::SecretBytes> PasswordBytes(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    auto bytes = cipher::Utf8ToCp1251(view);
    std::optional<char32_t> refused;
    if (!bytes) {
        refused = cipher::FindCharacterOutsideCp1251(view);
    }
    platform::SecureZero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (!bytes) {
        const char32_t c = refused.value_or(U'?');
        throw Error(QStringLiteral("Пароль содержит символ «%1», которого нет в кодировке Windows-1251. "
                                   "Используйте русские и латинские буквы, цифры и знаки препинания")
                        .arg(QString::fromUcs4(&c, 1))
                        .toStdString());
    }
    auto secret = std::make_unique<platform::SecretBytes>(std::move(*bytes));
    platform::SecureZero(bytes->data(), bytes->size());
    return secret;
}

} // namespace veltrim::ui
