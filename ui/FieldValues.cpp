// A field's text read as typed, or as the picker wrote it: in double quotes around a path with blanks.
#include "ui/FieldValues.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <cerrno>

namespace veltrim::ui {

QString FileFieldValue(const QString& text)
{
    const QFileInfo info(text);
    if (!text.isEmpty() && info.exists()) {
        if (!info.isDir()) {
            return text;
        }
        // The back() call relies on the check above that the text is not empty.
        return platform::IsPathSeparator(text.back().unicode()) ? text : text + QChar(platform::kPathSeparator);
    }
    QString part;
    bool quoted = false;
    qsizetype at = 0;
    // Without this skip a leading blank would end the part at once, leaving it empty.
    while (at < text.size() && text[at] == u' ') {
        ++at;
    }
    // For example, "a b"c d gives a bc, and an unclosed quote runs to the end of the text.
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            break;
        } else {
            part += c;
        }
    }
    return part;
}

std::string ExistingFilePath(const QString& text)
{
    const std::string typed = text.toStdString();
    // The typed text goes first, so a file whose own name has quotes at both ends is found under
    // that name.
    if (platform::StatusAt(typed)) {
        return typed;
    }
    if (text.size() > 2 && text.front() == u'"' && text.back() == u'"') {
        const std::string unquoted = text.mid(1, text.size() - 2).toStdString();
        // A quote inside, as in "a" "b", means several quoted parts and not one path.
        if (unquoted.find('"') == std::string::npos && platform::StatusAt(unquoted)) {
            return unquoted;
        }
    }
    throw Error::cannotOpen(typed, ENOENT);
}

} // namespace veltrim::ui
