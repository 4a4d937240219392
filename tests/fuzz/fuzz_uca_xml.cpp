// Thunar's uca.xml edits on any file: adding then removing our action gives the file back byte for
// byte, and the other actions stay as they were.
#include "FuzzCheck.h"
#include "GlibReaders.h"

#include "shell/linux/FileManagerActions.h"

#include <algorithm>

using namespace veltrim;
using fuzz::require;

namespace {

const QByteArray kKeyName = "Korvani_2";
const QByteArray kAction = "<action>\n"
                           "\t<icon>veltrim</icon>\n"
                           "\t<name>Шифровать/расшифровать файл</name>\n"
                           "\t<unique-id>Korvani_2</unique-id>\n"
                           "\t<command>'/opt/veltrim/veltrim' %f</command>\n"
                           "\t<patterns>*</patterns>\n"
                           "\t<other-files/>\n"
                           "</action>\n";

std::optional<std::vector<std::string>> uniqueIds(const QByteArray& actions)
{
    auto ids =
        fuzz::MarkupTexts(std::string_view(actions.constData(), static_cast<std::size_t>(actions.size())), "unique-id");
    if (ids) {
        std::sort(ids->begin(), ids->end());
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray actions(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray added = shell::AddThunarAction(actions, kAction, kKeyName);
    require(added.contains(kAction.chopped(1)), "the action is in the file");
    // Taking out an earlier copy of ours from text that is no markup can join bytes into new tags.
    if (actions.contains("<unique-id>" + kKeyName + "</unique-id>")) {
        return 0;
    }
    require(shell::AddThunarAction(added, kAction, kKeyName) == added, "adding twice changes nothing");

    const QByteArray removed = shell::RemoveThunarAction(added, kKeyName);
    // Without a list of actions adding writes one; it stays, empty.
    require(removed == actions || (!actions.contains("</actions>") && removed == actions + "<actions>\n</actions>\n"),
            "adding then removing gives the file back");

    // The edits find tags as text: in a file like those Thunar writes, with one list of actions opened
    // and closed once and no comments or other markup declarations, GMarkup then reads what was meant.
    const qsizetype declarationEnd = actions.startsWith("<?xml") ? actions.indexOf("?>") + 2 : 0;
    const QByteArray body = actions.mid(declarationEnd).trimmed();
    const bool plain = body.startsWith("<actions>") && body.endsWith("</actions>") && actions.count("</actions") == 1
                       && actions.count("<actions") == 1 && !body.contains("<!") && !body.contains("<?");
    if (auto before = uniqueIds(actions); before && plain) {
        before->push_back(kKeyName.toStdString());
        std::sort(before->begin(), before->end());
        require(uniqueIds(added) == before, "GMarkup reads the other actions and ours");
    }
    return 0;
}
