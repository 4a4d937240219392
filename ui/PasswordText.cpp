/*
 * Converts a password box's text to UTF-8, passes it through cipher::PasswordFromUtf8 and returns
 * the result in a SecretBytes.
 */
#include "ui/PasswordText.h"

#include "cipher/Password.h"

namespace veltrim::ui {

std::unique_ptr<platform::SecretBytes> PasswordBytes(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // The destructor does the zeroing, so the UTF-8 copy is wiped even when the conversion throws.
    struct Scrub {
        QByteArray& bytes;
        ~Scrub() { platform::SecureZero(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    } scrub{utf8};
    return std::make_unique<platform::SecretBytes>(
        cipher::PasswordFromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

} // namespace veltrim::ui
