#pragma once

#include "platform/Secret.h"

#include <QString>

#include <memory>

namespace veltrim::ui {

// The password box's text as code page 1251 bytes for the engine. Throws Error with a message that
// names the first character the code page lacks.
std::unique_ptr<platform::SecretBytes> PasswordBytes(const QString& text);

} // namespace veltrim::ui
