#include "shell/linux/KeyFile.h"

#include <glib.h>

#include <algorithm>

namespace veltrim::shell {

namespace {

// g_ascii_isspace: the vertical tab is not among them.
bool isGlibSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The next character after `at` as g_utf8_find_next_char steps: one byte, then every continuation
// byte that follows it.
qsizetype nextCharacter(const QByteArray& line, qsizetype at, qsizetype end)
{
    ++at;
    while (at < end && isContinuationByte(line[at])) {
        ++at;
    }
    return at;
}

// A group header is '[', a name up to the first ']', then nothing but spaces and tabs; GLib steps over
// the bytes after ']' and after each blank a character at a time, so stray continuation bytes there
// pass too.
bool isGroupLine(const QByteArray& line, qsizetype start, qsizetype end)
{
    if (start == end || line[start] != '[') {
        return false;
    }
    const qsizetype close = line.indexOf(']', start + 1);
    if (close < 0 || close >= end) {
        return false;
    }
    qsizetype at = nextCharacter(line, close, end);
    while (at < end && (line[at] == ' ' || line[at] == '\t')) {
        at = nextCharacter(line, at, end);
    }
    return at == end;
}

} // namespace

KeyFileLine ReadKeyFileLine(const QByteArray& line)
{
    // GLib reads a line as a C string: a NUL byte ends it.
    const qsizetype nul = line.indexOf('\0');
    const qsizetype end = nul < 0 ? line.size() : nul;
    qsizetype start = 0;
    while (start < end && isGlibSpace(line[start])) {
        ++start;
    }
    KeyFileLine read;
    read.end = end;
    if (start == end || line[start] == '#') {
        read.kind = KeyFileLine::Kind::Comment;
        return read;
    }
    if (isGroupLine(line, start, end)) {
        // The name runs to the last ']' of the whole line, NUL bytes or not, and is then cut at the
        // first NUL.
        const qsizetype close = line.lastIndexOf(']');
        QByteArray name = line.mid(start + 1, close - start - 1);
        if (const qsizetype cut = name.indexOf('\0'); cut >= 0) {
            name.truncate(cut);
        }
        read.kind = KeyFileLine::Kind::Group;
        read.name = name;
        return read;
    }
    const qsizetype equals = line.indexOf('=', start);
    if (equals < 0 || equals >= end || equals == start) {
        return read;
    }
    qsizetype keyEnd = equals;
    while (keyEnd > start && isGlibSpace(line[keyEnd - 1])) {
        --keyEnd;
    }
    qsizetype value = equals + 1;
    while (value < end && isGlibSpace(line[value])) {
        ++value;
    }
    read.kind = KeyFileLine::Kind::Entry;
    read.name = line.mid(start, keyEnd - start);
    read.value = value;
    return read;
}

QList<QByteArray> KeyFileListItems(const QByteArray& value)
{
    QList<QByteArray> items;
    QByteArray item;
    for (qsizetype i = 0; i < value.size() && value[i] != '\0'; ++i) {
        const char c = value[i];
        if (c == ';') {
            items.append(item);
            item.clear();
        } else if (c != '\\') {
            item += c;
        } else if (i + 1 == value.size() || value[i + 1] == '\0') {
            break; // an escape at the end: GLib ends the value there
        } else {
            const char escaped = value[++i];
            switch (escaped) {
            case 's': item += ' '; break;
            case 'n': item += '\n'; break;
            case 't': item += '\t'; break;
            case 'r': item += '\r'; break;
            case '\\': item += '\\'; break;
            case ';': item += ';'; break;
            default:
                item += '\\';
                item += escaped;
                break;
            }
        }
    }
    if (!item.isEmpty()) {
        items.append(item);
    }
    return items;
}

bool IsBlankKeyFileLine(const QByteArray& line)
{
    return std::all_of(line.begin(), line.end(), isGlibSpace);
}

bool GlibReadsKeyFile(const QByteArray& text)
{
    GKeyFile* keys = g_key_file_new();
    const bool read =
        g_key_file_load_from_data(keys, text.constData(), static_cast<gsize>(text.size()), G_KEY_FILE_NONE, nullptr);
    g_key_file_free(keys);
    return read;
}

std::optional<QList<QByteArray>> GlibListOf(const QByteArray& text, const char* group, const QByteArray& key)
{
    GKeyFile* keys = g_key_file_new();
    std::optional<QList<QByteArray>> items;
    if (g_key_file_load_from_data(keys, text.constData(), static_cast<gsize>(text.size()), G_KEY_FILE_NONE, nullptr)) {
        if (!g_key_file_has_key(keys, group, key.constData(), nullptr)) {
            items.emplace();
        } else if (gchar** values = g_key_file_get_string_list(keys, group, key.constData(), nullptr, nullptr)) {
            items.emplace();
            for (gchar** value = values; *value != nullptr; ++value) {
                items->append(QByteArray(*value));
            }
            g_strfreev(values);
        }
    }
    g_key_file_free(keys);
    return items;
}

} // namespace veltrim::shell
