// mimeapps.list edits on any file, with GLib's own reading as the judge: where GLib reads the file and
// the type's lines, adding makes GLib read the program as the type's default and first added
// association; adding never gives a list from which GLib would read otherwise; adding then removing
// gives the file back, every foreign line untouched.
#include "FuzzCheck.h"

#include "shell/linux/MimeApps.h"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace veltrim;
using fuzz::require;

namespace {

const QString kType = QStringLiteral("application/x-veltrim-ciphered");
const QString kDesktopId = QStringLiteral("veltrim.desktop");
const char* const kGroups[] = {"Default Applications", "Added Associations"};

// What GLib reads of the file: nothing when it cannot read it at all.
struct Reading {
    GKeyFile* keys = g_key_file_new();
    bool read = false;
    explicit Reading(const QByteArray& list)
        : read(g_key_file_load_from_data(keys, list.constData(), static_cast<gsize>(list.size()), G_KEY_FILE_NONE,
                                         nullptr))
    {
    }
    ~Reading() { g_key_file_free(keys); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // The type's items in a group: none for a group or key that is not there, nothing when GLib cannot
    // read the value.
    std::optional<std::vector<std::string>> items(const char* group) const
    {
        const QByteArray type = kType.toUtf8();
        if (!g_key_file_has_key(keys, group, type.constData(), nullptr)) {
            return std::vector<std::string>();
        }
        gchar** ids = g_key_file_get_string_list(keys, group, type.constData(), nullptr, nullptr);
        if (ids == nullptr) {
            return std::nullopt;
        }
        std::vector<std::string> found(ids, ids + g_strv_length(ids));
        g_strfreev(ids);
        return found;
    }
};

// The first program GLib reads for the type in each group ("" for none); nothing when GLib cannot
// read the file or the type's line of either group.
std::optional<std::pair<std::string, std::string>> glibAssociation(const QByteArray& list)
{
    const Reading reading(list);
    if (!reading.read) {
        return std::nullopt;
    }
    const auto defaults = reading.items(kGroups[0]);
    const auto added = reading.items(kGroups[1]);
    if (!defaults || !added) {
        return std::nullopt;
    }
    const auto first = [](const std::vector<std::string>& ids) { return ids.empty() ? std::string() : ids[0]; };
    return std::pair{first(*defaults), first(*added)};
}

// Whether a group's line of the type names no program: adding puts ours into it, and removal then
// takes the line away, as it does a line that adding wrote.
bool hasEmptyList(const QByteArray& list)
{
    const Reading reading(list);
    for (const char* group : kGroups) {
        const QByteArray type = kType.toUtf8();
        const auto ids = reading.items(group);
        if (g_key_file_has_key(reading.keys, group, type.constData(), nullptr) && ids
            && std::all_of(ids->begin(), ids->end(), [](const std::string& id) { return id.empty(); })) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray list(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QByteArray> added = shell::AddMimeAppsAssociation(list, kType, kDesktopId);
    require(added.has_value() || !glibAssociation(list), "a list whose type GLib reads is edited");
    if (!added) {
        require(shell::RemoveMimeAppsAssociation(list, kType, kDesktopId) == list || Reading(list).read,
                "removal leaves a list that GLib cannot read as it is");
        return 0;
    }
    require(glibAssociation(*added) == std::pair<std::string, std::string>("veltrim.desktop", "veltrim.desktop"),
            "GLib reads the program as the default and first added association");
    require(shell::AddMimeAppsAssociation(*added, kType, kDesktopId) == added, "adding twice changes nothing");

    if (list.contains(kDesktopId.toUtf8()) || hasEmptyList(list)) {
        return 0;
    }
    // A group that adding had to create stays behind, empty: a file that had it empty reads the same.
    QByteArray expected = list;
    if (!expected.isEmpty() && !expected.endsWith('\n')) {
        expected += '\n';
    }
    const Reading original(list);
    for (const char* group : kGroups) {
        if (!g_key_file_has_group(original.keys, group)) {
            expected += QByteArray("[") + group + "]\n";
        }
    }
    const QByteArray removed = shell::RemoveMimeAppsAssociation(*added, kType, kDesktopId);
    require(removed == list || removed == expected, "adding then removing gives the file back");
    return 0;
}
