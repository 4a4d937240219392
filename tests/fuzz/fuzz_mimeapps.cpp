// mimeapps.list edits on any file: adding then removing the association gives the file back, every
// foreign line untouched, and GLib reads the program as the type's default after adding.
#include "FuzzCheck.h"

#include "shell/linux/MimeType.h"

#include <QList>

#include <glib.h>

#include <optional>

using namespace veltrim;
using fuzz::require;

namespace {

const QString kType = QStringLiteral("application/x-veltrim-ciphered");
const QString kDesktopId = QStringLiteral("veltrim.desktop");
const QByteArray kDefaultGroup = "[Default Applications]";
const QByteArray kAddedGroup = "[Added Associations]";

// Whether some line gives the type an empty list: adding puts ours into it, and removal then takes
// the line away, as it does a line that adding wrote.
bool hasEmptyList(const QByteArray& list)
{
    for (const auto& line : list.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == kType.toUtf8()) {
            bool empty = true;
            for (const auto& id : line.mid(equals + 1).split(';')) {
                empty = empty && id.trimmed().isEmpty();
            }
            if (empty) {
                return true;
            }
        }
    }
    return false;
}

bool hasGroup(const QByteArray& list, const QByteArray& header)
{
    for (const auto& line : list.split('\n')) {
        if (line.trimmed() == header) {
            return true;
        }
    }
    return false;
}

// The first program GLib reads for the type in each group ("" for none); nothing when GLib cannot
// read the file or the type's line of either group.
std::optional<std::pair<std::string, std::string>> glibAssociation(const QByteArray& list)
{
    GKeyFile* keys = g_key_file_new();
    std::optional<std::pair<std::string, std::string>> found;
    const QByteArray type = kType.toUtf8();
    const auto first = [&](const char* group) -> std::optional<std::string> {
        if (!g_key_file_has_key(keys, group, type.constData(), nullptr)) {
            return std::string();
        }
        gchar** ids = g_key_file_get_string_list(keys, group, type.constData(), nullptr, nullptr);
        std::optional<std::string> id = ids ? std::optional<std::string>(ids[0] ? ids[0] : "") : std::nullopt;
        g_strfreev(ids);
        return id;
    };
    if (g_key_file_load_from_data(keys, list.constData(), static_cast<gsize>(list.size()), G_KEY_FILE_NONE, nullptr)) {
        const auto defaultId = first("Default Applications");
        const auto added = first("Added Associations");
        if (defaultId && added) {
            found = {*defaultId, *added};
        }
    }
    g_key_file_free(keys);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray list(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray added = shell::AddMimeAppsAssociation(list, kType, kDesktopId);
    require(shell::AddMimeAppsAssociation(added, kType, kDesktopId) == added, "adding twice changes nothing");

    // A line of the type that GLib cannot read stays so with ours in it.
    if (glibAssociation(list)) {
        const auto association = glibAssociation(added);
        require(association.has_value(), "GLib reads the file after adding");
        require(association->first == "veltrim.desktop" && association->second == "veltrim.desktop",
                "GLib reads the program as the default and first added association");
    }

    if (list.contains(kDesktopId.toUtf8()) || hasEmptyList(list)) {
        return 0;
    }
    // A group that adding had to create stays behind, empty: a file that had it empty reads the same.
    QByteArray expected = list;
    if (!expected.isEmpty() && !expected.endsWith('\n')) {
        expected += '\n';
    }
    for (const QByteArray& header : {kDefaultGroup, kAddedGroup}) {
        if (!hasGroup(list, header)) {
            expected += header + '\n';
        }
    }
    const QByteArray removed = shell::RemoveMimeAppsAssociation(added, kType, kDesktopId);
    require(removed == list || removed == expected, "adding then removing gives the file back");
    return 0;
}
