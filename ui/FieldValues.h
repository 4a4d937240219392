// What a path field's text stands for: the value a file field gives, and the existing file it names
// for destruction.
#pragma once

#include <QString>

#include <string>

namespace veltrim::ui {

// The value of a file field's text: the text itself when it names an existing file; with a final
// separator when it names an existing directory; otherwise its first blank-separated part, double
// quotes grouping blanks into a part and being dropped.
QString FileFieldValue(const QString& text);

// The file a file field's text names for destruction, exactly: the text itself, or the text within
// the double quotes the picker puts around a path with blanks. Never a part of what was typed: a path
// that does not exist throws the open error.
std::string ExistingFilePath(const QString& text);

} // namespace veltrim::ui
