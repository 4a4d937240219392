// GLib before Qt: Qt defines "signals" as a keyword.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "PrivateHome.h"

#include "shell/FileType.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/FileManagerActions.h"
#include "shell/linux/MimeApps.h"
#include "shell/linux/MimeType.h"
#include "support/ErrorText.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace veltrim;
using test::exists;
using test::PrivateHome;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// A file name cannot hold the slash of this caption. The tests therefore look for the Nautilus and
// Caja scripts under the same words with a division slash (∕) in its place, and a change of the
// caption has to be carried over to those paths by hand.
const std::string kCaption = "Шифровать/расшифровать файл";

// The application id names the desktop entry and the icon, here and in the installed package.
const std::string kApplicationEntry = "/applications/io.github.veltrim.Veltrim.desktop";
// Starts with a slash, as kApplicationEntry does, because the tests append both straight to
// PrivateHome::dataHome, which ends without one.
const std::string kProgramIcon = "/icons/hicolor/scalable/apps/io.github.veltrim.Veltrim.svg";

// A folder name that quoting must survive: blank, quote, shell and XML specials, Cyrillic. Characters
// that an Exec line must write with a backslash are refused (see ProgramPathsNoLauncherCanRunAreRefused).
const std::string kNastyFolder = "my dir 'sq' (1) #2 & <3>; ~x/Программа";

// A stand-in for the program that writes the arguments it gets, one per line, into `record`. The
// record is written beside and renamed into place, so that it appears complete.
std::string installStub(const PrivateHome& home, const std::string& record)
{
    const std::string folder = home.root(kNastyFolder);
    fs::create_directories(folder);
    const std::string stub = folder + "/veltrim";
    const std::string partial = shell::QuoteShellArgument(record + ".partial");
    writeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + partial + " && mv " + partial + " "
                        + shell::QuoteShellArgument(record) + "\n");
    ::chmod(stub.c_str(), 0755);
    return stub;
}

// Waits for a record of the stub to appear (for a minute at most, a run that never came) and returns
// its content, which is whole once it has its name.
std::string waitForFile(const std::string& path)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!exists(path) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readFile(path);
}

// How a reader takes a desktop file's Exec value: GLib, KIO and most others undo the string escapes
// first; Thunar starts a launcher from the value as it stands in the file.
enum class ExecReader { Unescaping, Thunar };

// The argument vector of a key's value in a desktop file, as the reader splits it.
std::vector<std::string> execArguments(const std::string& file, const char* group,
                                       ExecReader reader = ExecReader::Unescaping)
{
    // A file that does not load, a missing key and a line that cannot be split all end in an empty
    // vector, which fails the comparison in the calling test instead of crashing it.
    GKeyFile* keys = g_key_file_new();
    std::vector<std::string> arguments;
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        // g_key_file_get_value returns the text as it stands, g_key_file_get_string undoes the
        // string escapes. With "/a\\\\b" in the file, the second gives "/a\\b", which splits to
        // /a\b; the raw text splits to /a\\b. The two readers agree only on values without
        // backslashes.
        gchar* exec = reader == ExecReader::Thunar ? g_key_file_get_value(keys, group, "Exec", nullptr)
                                                   : g_key_file_get_string(keys, group, "Exec", nullptr);
        gchar** argv = nullptr;
        // The null check comes first because g_shell_parse_argv needs a string. It applies the
        // shell's quoting rules but expands nothing, so a field code such as %f comes out as an
        // argument of its own.
        if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a != nullptr; ++a) {
                // Copies the string, so the vector stays valid after g_strfreev has freed the
                // whole array.
                arguments.emplace_back(*a);
            }
            g_strfreev(argv);
        }
        // Reached with a null pointer too when the key is missing; g_free accepts that.
        g_free(exec);
    }
    g_key_file_free(keys);
    return arguments;
}

// The permission bits with setuid, setgid and sticky. A failed stat gives -1, which equals no
// mode, so a missing file fails the comparison with 0755.
int mode(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Fixture of the TEST_P cases: the parameter goes to PrivateHome and decides whether the XDG
// variables are set. Each test gets a fresh home, and the environment is restored when the fixture
// is destroyed. The plain TEST(Integration, ...) cases share only the name; they do not use this
// class and build a PrivateHome themselves.
class Integration : public ::testing::TestWithParam<bool> {
protected:
    PrivateHome home{GetParam()};
};

} // namespace

// Covers two layers that are applied one after the other. QuoteDesktopExecArgument puts the
// argument in double quotes, sets a backslash before ", `, $ and \, and doubles %, which would
// otherwise begin a field code. EscapeDesktopString then escapes the finished value for the key
// file.
TEST(DesktopEntry, ExecArgumentsAreQuotedSoNoPathChangesTheCommand)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/veltrim/veltrim",                    R"("/opt/veltrim/veltrim")"},
        {"/opt/my dir 'sq' \"dq\" $HOME \\back/v",  R"("/opt/my dir 'sq' \"dq\" \$HOME \\back/v")"},
        {"/opt/`id`/100%/v",                        R"("/opt/\`id\`/100%%/v")"},
        {"/opt/Программа файлы/veltrim",            R"("/opt/Программа файлы/veltrim")"},
    };
    // clang-format on
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(shell::QuoteDesktopExecArgument(path), expected) << path;
    }
    // Both layers at once: /a\b becomes "/a\\b" by quoting, and the string escape doubles each of
    // the two backslashes to four. The tab passes the quoting unchanged and is written as \t only
    // by the second layer.
    EXPECT_EQ(shell::EscapeDesktopString(shell::QuoteDesktopExecArgument("/a\\b\tc")), R"("/a\\\\b\tc")");
    // A raw line feed would end the entry in the file, so it has to become the two characters \n.
    EXPECT_EQ(shell::EscapeDesktopString("line\nnext\r"), R"(line\nnext\r)");
    // Readers drop blanks before a value.
    EXPECT_EQ(shell::EscapeDesktopString("  two blanks"), R"(\s two blanks)");
}

// The first case mixes all five special characters, so a replacement that took up the & of an
// entity it had just written, giving &amp;apos;, would show.
TEST(DesktopEntry, XmlTextIsReadBackAsWritten)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"'a' & \"b\" <c>", "&apos;a&apos; &amp; &quot;b&quot; &lt;c&gt;"},
        // A raw CR would be read as a line feed.
        {"/tmp/cr\rx",       "/tmp/cr&#13;x"},
    };
    // clang-format on
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(shell::EscapeXml(text), expected) << text;
    }
}

TEST(DesktopEntry, LaunchablePaths)
{
    // Blanks, single quotes and Cyrillic are accepted; the empty path, % and = are not. The last
    // three rows are not valid UTF-8: letters of a legacy code page, an overlong form of the
    // slash, and a surrogate.
    const std::pair<const char*, bool> cases[] = {
        {"/opt/veltrim/veltrim", true},       {"/opt/Программа/veltrim", true},
        {"/opt/a b/'q'/veltrim", true},       {"", false},
        {"/opt/100%/veltrim", false},         {"/opt/a=b/veltrim", false},
        {"/opt/\xCF\xF0\xEE/veltrim", false}, {"/opt/\xC0\xAF/veltrim", false},
        {"/opt/\xED\xA0\x80/v", false},
    };
    for (const auto& [path, launchable] : cases) {
        EXPECT_EQ(shell::IsLaunchablePath(path), launchable) << path;
    }
}

TEST(MenuCommand, NamesTheProgramInItsDirectory)
{
    EXPECT_EQ(shell::BuildMenuCommand("/opt/veltrim/veltrim"), R"("/opt/veltrim/veltrim" %F)");
    EXPECT_EQ(shell::BuildMenuCommand("/usr/local/bin/renamed-copy"), R"("/usr/local/bin/veltrim" %F)");
    EXPECT_EQ(shell::BuildMenuCommand("/opt/a \"b\" $c/veltrim"), R"("/opt/a \"b\" \$c/veltrim" %F)");
    EXPECT_EQ(shell::BuildMenuCommand("/opt/50%/veltrim"), R"("/opt/50%%/veltrim" %F)");
}

TEST(MimeApps, EditsKeepEveryOtherLine)
{
    const QString type = QStringLiteral("application/x-veltrim-ciphered");
    const QString id = QStringLiteral("veltrim.desktop");
    // clang-format off
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"",
         "[Default Applications]\napplication/x-veltrim-ciphered=veltrim.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n"},
        {"[Default Applications]\ntext/plain=gedit.desktop\n\n# comment\n[Added Associations]\r\nimage/png=eog.desktop;\r\n",
         "[Default Applications]\napplication/x-veltrim-ciphered=veltrim.desktop\ntext/plain=gedit.desktop\n\n# comment\n"
         "[Added Associations]\r\napplication/x-veltrim-ciphered=veltrim.desktop;\r\nimage/png=eog.desktop;\r\n"},
        {"[Added Associations]\napplication/x-veltrim-ciphered=other.desktop;third.desktop;\n[Removed Associations]\nx/y=z;",
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;other.desktop;third.desktop;\n"
         "[Removed Associations]\nx/y=z;\n[Default Applications]\napplication/x-veltrim-ciphered=veltrim.desktop\n"},
    };
    // clang-format on
    for (const auto& [original, added] : cases) {
        SCOPED_TRACE(original.toStdString());
        const QByteArray once = shell::AddMimeAppsAssociation(original, type, id).value();
        EXPECT_EQ(once.toStdString(), added.toStdString());
        EXPECT_EQ(shell::AddMimeAppsAssociation(once, type, id).value().toStdString(), added.toStdString());
        // Removal gives the user's lines back; only group headers that adding made may stay.
        QByteArray removed = shell::RemoveMimeAppsAssociation(once, type, id);
        if (original.isEmpty()) {
            EXPECT_EQ(removed.toStdString(), "[Default Applications]\n[Added Associations]\n");
        } else if (!original.endsWith('\n')) {
            EXPECT_EQ(removed.toStdString(), (original + "\n[Default Applications]\n").toStdString());
        } else {
            EXPECT_EQ(removed.toStdString(), original.toStdString());
        }
    }
}

// A text with NUL bytes in it, all of the literal.
template <std::size_t N>
QByteArray withNul(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// The first program GLib reads for the type in a group of a mimeapps.list.
std::string firstProgram(const QByteArray& list, const char* group)
{
    GKeyFile* keys = g_key_file_new();
    std::string first;
    if (g_key_file_load_from_data(keys, list.constData(), static_cast<gsize>(list.size()), G_KEY_FILE_NONE, nullptr)) {
        // Returns null when the group or the key is missing; g_strfreev below accepts that, and
        // the result is then the empty string. Reading through GLib shows which program a desktop
        // would really take, which comparing the text alone does not.
        gchar** ids = g_key_file_get_string_list(keys, group, "application/x-veltrim-ciphered", nullptr, nullptr);
        first = ids && ids[0] ? ids[0] : "";
        g_strfreev(ids);
    }
    g_key_file_free(keys);
    return first;
}

TEST(MimeApps, TheProgramGoesFirstAndRemovalGivesTheLinesBack)
{
    const QString type = QStringLiteral("application/x-veltrim-ciphered");
    const QString id = QStringLiteral("veltrim.desktop");
    struct Case {
        QByteArray original, added, removed;
    };
    // clang-format off
    const Case cases[] = {
        // The user's own default stays behind ours, and is the default again after removal.
        {"[Default Applications]\napplication/x-veltrim-ciphered = other.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=other.desktop;\n",
         "[Default Applications]\napplication/x-veltrim-ciphered = veltrim.desktop;other.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;other.desktop;\n",
         {}},
        // Of a repeated key GLib reads the last.
        {"[Default Applications]\napplication/x-veltrim-ciphered=a.desktop\napplication/x-veltrim-ciphered=b.desktop\n"
         "[Added Associations]\n",
         "[Default Applications]\napplication/x-veltrim-ciphered=a.desktop\n"
         "application/x-veltrim-ciphered=veltrim.desktop;b.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n",
         {}},
        // A CR at the very end ends no line: it is the text of a key's value.
        {"[Default Applications]\nx/y=z\r",
         "[Default Applications]\napplication/x-veltrim-ciphered=veltrim.desktop\nx/y=z\r\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n",
         "[Default Applications]\nx/y=z\r\n[Added Associations]\n"},
        // Lines as GLib reads them: a vertical tab is part of a key, blanks and tabs may follow a
        // group's "]", and a NUL byte ends what GLib reads of a line.
        {"[Default Applications] \t\napplication/x-veltrim-ciphered\v=other.desktop\n",
         "[Default Applications] \t\napplication/x-veltrim-ciphered=veltrim.desktop\n"
         "application/x-veltrim-ciphered\v=other.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n",
         "[Default Applications] \t\napplication/x-veltrim-ciphered\v=other.desktop\n[Added Associations]\n"},
        {withNul("[Default Applications]\n \0x=y\napplication/x-veltrim-ciphered=a.desktop\0veltrim.desktop;\n"),
         withNul("[Default Applications]\n \0x=y\napplication/x-veltrim-ciphered=veltrim.desktop;a.desktop\0"
                 "veltrim.desktop;\n[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n"),
         withNul("[Default Applications]\n \0x=y\napplication/x-veltrim-ciphered=a.desktop\0veltrim.desktop;\n"
                 "[Added Associations]\n")},
        // An empty first item is the default GLib reads: ours goes before it. Removal takes the
        // program out wherever the line names it.
        {"[Default Applications]\napplication/x-veltrim-ciphered=;veltrim.desktop\n[Added Associations]\n",
         "[Default Applications]\napplication/x-veltrim-ciphered=veltrim.desktop;;veltrim.desktop\n"
         "[Added Associations]\napplication/x-veltrim-ciphered=veltrim.desktop;\n",
         "[Default Applications]\n[Added Associations]\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original.toStdString());
        const QByteArray added = shell::AddMimeAppsAssociation(c.original, type, id).value();
        EXPECT_EQ(added.toStdString(), c.added.toStdString());
        EXPECT_EQ(shell::AddMimeAppsAssociation(added, type, id).value().toStdString(), c.added.toStdString());
        EXPECT_EQ(firstProgram(added, "Default Applications"), "veltrim.desktop");
        EXPECT_EQ(firstProgram(added, "Added Associations"), "veltrim.desktop");
        const QByteArray removed = c.removed.isNull() ? c.original : c.removed;
        EXPECT_EQ(shell::RemoveMimeAppsAssociation(added, type, id).toStdString(), removed.toStdString());
    }
}

// A list that GLib cannot read, or whose line of the type it cannot read, is one from which the
// desktop would not take the association: nothing is made of it, and removal leaves it as it is.
TEST(MimeApps, AListTheDesktopCannotReadIsLeftAlone)
{
    const QString type = QStringLiteral("application/x-veltrim-ciphered");
    const QString id = QStringLiteral("veltrim.desktop");
    // clang-format off
    const QByteArray cases[] = {
        "text/plain=editor.desktop\n[Default Applications]\n",            // a key before any group
        "[Default Applications]\nno equals sign\n",
        "[Default Applications]\r",                                       // a CR that ends no line
        " [Default Applications] \v\n",                                   // only blanks and tabs after "]"
        "[Default [Applications]\n",
        withNul("[Default Applications]\0]\n"),                          // the name runs to the last "]"
        "[Default Applications]\n=veltrim.desktop\n",                     // an empty key
    };
    // clang-format on
    for (const QByteArray& list : cases) {
        SCOPED_TRACE(list.toStdString());
        EXPECT_EQ(shell::AddMimeAppsAssociation(list, type, id), std::nullopt);
        const QByteArray withOurs = list + "application/x-veltrim-ciphered=veltrim.desktop\n";
        EXPECT_EQ(shell::RemoveMimeAppsAssociation(withOurs, type, id).toStdString(), withOurs.toStdString());
    }
}

TEST(ThunarActions, AddingThenRemovingGivesTheFileBack)
{
    // Removal is given the identifier alone, not the text of the action, so the unique-id in here
    // has to be the same as the one passed to the calls below.
    const QByteArray action =
        "<action>\n\t<unique-id>Korvani_2</unique-id>\n\t<command>'/opt/v' %f</command>\n</action>\n";
    // clang-format off
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?>\n<actions>\n<action>\n\t<unique-id>1-1</unique-id>\n</action>\n</actions>\n",
        "<actions>\r\n  <action>\r\n    <unique-id>2</unique-id>\r\n  </action>\r\n  </actions>",
        // The closing tag shares its line: the action goes in before it and comes out whole.
        "<?xml version=\"1.0\"?><actions><action><unique-id>x</unique-id></action></actions>",
        // Our identifier outside any action is not our action.
        "<!-- <unique-id>Korvani_2</unique-id> -->\n<actions>\n</actions>\n",
    };
    // clang-format on
    for (const auto& original : cases) {
        SCOPED_TRACE(original.toStdString());
        const QByteArray added = shell::AddThunarAction(original, action, "Korvani_2");
        // The action's last line feed is left out of the search, so the check asks for the block
        // itself and not for what follows it.
        EXPECT_TRUE(added.contains(action.chopped(1)));
        EXPECT_EQ(shell::AddThunarAction(added, action, "Korvani_2").toStdString(), added.toStdString());
        // Byte for byte, so the CRLF line endings of the second case and its missing line feed at
        // the end have to survive both edits.
        EXPECT_EQ(shell::RemoveThunarAction(added, "Korvani_2").toStdString(), original.toStdString());
    }
}

TEST_P(Integration, FileTypeWithTheDesktopsOwnTools)
{
    const std::string record = home.root("arguments");
    const std::string stub = installStub(home, record);
    const std::string user = "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\n"
                             "text/plain=editor.desktop;\n";
    writeFile(home.configHome + "/mimeapps.list", user);

    shell::RegisterFileType("ciphered", stub);
    shell::RegisterFileType("ciphered", stub); // twice: still one entry each
    const std::string entry = home.dataHome + kApplicationEntry;
    EXPECT_EQ(home.run("desktop-file-validate", {QString::fromStdString(entry)}), 0);
    EXPECT_EQ(execArguments(entry, "Desktop Entry"), (std::vector<std::string>{stub, "%F"}));
    EXPECT_TRUE(exists(home.dataHome + "/icons/hicolor/scalable/mimetypes/application-x-veltrim-ciphered.svg"));
    EXPECT_TRUE(exists(home.dataHome + kProgramIcon));
    const std::string list = readFile(home.configHome + "/mimeapps.list");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 7) << list;

    const std::string file = home.root("name with space.ciphered");
    writeFile(file, "encrypted");
    QString output;
    home.run("gio", {"info", "-a", "standard::content-type", QString::fromStdString(file)}, &output);
    EXPECT_TRUE(output.contains("standard::content-type: application/x-veltrim-ciphered")) << output.toStdString();
    home.run("gio", {"mime", "application/x-veltrim-ciphered"}, &output);
    EXPECT_TRUE(
        output.contains("Default application for “application/x-veltrim-ciphered”: io.github.veltrim.Veltrim.desktop"))
        << output.toStdString();

    // Opening the file starts the program with its path.
    EXPECT_EQ(home.run("gio", {"open", QString::fromStdString(file)}), 0);
    EXPECT_EQ(waitForFile(record), file + "\n");

    shell::UnregisterFileType("ciphered", "open");
    EXPECT_EQ(readFile(home.configHome + "/mimeapps.list"), user);
    EXPECT_FALSE(exists(entry));
    EXPECT_FALSE(exists(home.dataHome + "/icons/hicolor/scalable/mimetypes/application-x-veltrim-ciphered.svg"));
    home.run("gio", {"mime", "application/x-veltrim-ciphered"}, &output);
    EXPECT_TRUE(output.contains("No default applications")) << output.toStdString();
    // The type itself stays known.
    home.run("gio", {"info", "-a", "standard::content-type", QString::fromStdString(file)}, &output);
    EXPECT_TRUE(output.contains("application/x-veltrim-ciphered")) << output.toStdString();
}

TEST_P(Integration, MenuEntryForEveryFileManager)
{
    const std::string record = home.root("arguments");
    const std::string stub = installStub(home, record);
    const std::string command = shell::BuildMenuCommand(stub);
    const std::string userActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
        "\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
        "\t<name xml:lang=\"ru\">Открыть терминал</name>\n"
        "\t<unique-id>1-1</unique-id>\n\t<command>exo-open --working-directory %f</command>\n"
        "</action>\n</actions>\n";
    writeFile(home.configHome + "/Thunar/uca.xml", userActions);

    shell::SetMenuEntry("Korvani_2", kCaption, command, true);
    shell::SetMenuEntry("Korvani_2", kCaption, command, true);

    const std::string dolphin = home.dataHome + "/kio/servicemenus/veltrim.desktop";
    const std::string nautilus = home.dataHome + "/nautilus/scripts/Шифровать∕расшифровать файл";
    const std::string caja = home.configHome + "/caja/scripts/Шифровать∕расшифровать файл";
    const std::string nemo = home.dataHome + "/nemo/actions/veltrim.nemo_action";
    const std::string actions = home.dataHome + "/file-manager/actions/veltrim.desktop";
    EXPECT_EQ(mode(dolphin), 0755);
    EXPECT_EQ(mode(nautilus), 0755);
    const std::string item = home.root("a file.txt");
    EXPECT_EQ(execArguments(dolphin, "Desktop Action Korvani-2"), (std::vector<std::string>{stub, "%F"}));
    EXPECT_EQ(execArguments(nemo, "Nemo Action"), (std::vector<std::string>{stub, "%F"}));
    EXPECT_EQ(execArguments(actions, "X-Action-Profile main"), (std::vector<std::string>{stub, "%F"}));

    // The Nautilus and Caja scripts get the selection relative to the shown folder.
    for (const auto& script : {nautilus, caja}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(mode(script), 0755);
        QProcess run;
        run.setWorkingDirectory(QString::fromStdString(home.root("")));
        run.start(QString::fromStdString(script), {"a file.txt"});
        run.waitForFinished();
        EXPECT_EQ(waitForFile(record), item + "\n");
        fs::remove(record);
    }

    // Thunar: our action once, the user's action kept; the command runs through the shell.
    const std::string uca = readFile(home.configHome + "/Thunar/uca.xml");
    EXPECT_NE(uca.find("<name xml:lang=\"ru\">Открыть терминал</name>"), std::string::npos);
    const auto first = uca.find("<unique-id>Korvani_2</unique-id>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(uca.find("<unique-id>Korvani_2</unique-id>", first + 1), std::string::npos);
    const auto start = uca.find("<command>", first) + 9;
    QString thunarCommand = QString::fromStdString(uca.substr(start, uca.find("</command>", start) - start));
    thunarCommand.replace("&apos;", "'")
        .replace("&quot;", "\"")
        .replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&amp;", "&");
    thunarCommand.replace("%F", QString::fromStdString(shell::QuoteShellArgument(item))).replace("%%", "%");
    QProcess::execute("/bin/sh", {"-c", thunarCommand});
    EXPECT_EQ(waitForFile(record), item + "\n");

    shell::SetMenuEntry("Korvani_2", kCaption, command, false);
    for (const auto& path : {dolphin, nautilus, caja, nemo, actions}) {
        EXPECT_FALSE(exists(path)) << path;
    }
    EXPECT_EQ(readFile(home.configHome + "/Thunar/uca.xml"), userActions);
    shell::SetMenuEntry("Korvani_2", kCaption, command, false); // nothing left to remove: no error
}

TEST_P(Integration, DesktopShortcut)
{
    // The desktop folder follows user-dirs.dirs.
    writeFile(home.configHome + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
    const std::string desktop = shell::DesktopFolder();
    // $HOME in user-dirs.dirs stands for the private home, so nothing is written to the real
    // desktop of the person running the tests.
    EXPECT_EQ(desktop, (home.home / "Рабочий стол").string());

    // The program is not installed in this test, so a shortcut has to be creatable for a path
    // where nothing exists yet.
    const std::string target = home.root(kNastyFolder) + "/veltrim";
    const std::string link = desktop + "/Вельтрим.desktop";
    shell::CreateShortcut(target, link, "", "Программа шифровки файлов пользователя на компьютере", "");
    shell::CreateShortcut(target, link, "", "Программа шифровки файлов пользователя на компьютере", "");
    EXPECT_EQ(mode(link), 0755);
    EXPECT_EQ(home.run("desktop-file-validate", {QString::fromStdString(link)}), 0);
    EXPECT_EQ(execArguments(link, "Desktop Entry"), std::vector<std::string>{target});
    // Thunar takes the value with its escapes still in it. Both readers get the same path only
    // because the folder's name needs no backslash in an Exec line.
    EXPECT_EQ(execArguments(link, "Desktop Entry", ExecReader::Thunar), std::vector<std::string>{target});
    const std::string content = readFile(link);
    EXPECT_NE(content.find("Comment=Программа шифровки файлов пользователя на компьютере\n"), std::string::npos);
    // The name is not passed in; it is the link's file name without .desktop.
    EXPECT_NE(content.find("Name=Вельтрим\n"), std::string::npos);
    // With the empty strings passed above, no Path key may be written at all, not even an empty
    // one.
    EXPECT_EQ(content.find("Path="), std::string::npos);
}

// Each TEST_P runs twice, as .../Unset with the default folders under HOME and as .../Set with
// folders of their own, so a path fixed to ~/.config or ~/.local/share fails in the second run.
INSTANTIATE_TEST_SUITE_P(XdgVariables, Integration, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Set" : "Unset"; });

TEST(Integration, ProgramPathsNoLauncherCanRunAreRefused)
{
    PrivateHome home(true);
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/50%/veltrim",      "содержит символ «%»"},
        {"/opt/a=b/veltrim",      "содержит символ «=»"},
        // Thunar reads Exec without undoing its escapes: no quoting serves it and GLib alike.
        {"/opt/it's $x/veltrim",  "содержит символ «$»"},
        {"/opt/say \"hi\"/veltrim", "содержит символ «\"»"},
        {"/opt/back\\slash/veltrim", "содержит символ «\\»"},
        {"/opt/`cmd`/veltrim",    "содержит символ «`»"},
        {"/opt/two\nlines/veltrim", "содержит символ «\\n»"},
        // A desktop file holds UTF-8: GLib refuses the whole Exec value otherwise.
        {"/opt/\xCF\xF0\xEE/veltrim", "записан не в UTF-8"},
    };
    // clang-format on
    for (const auto& [program, reason] : cases) {
        SCOPED_TRACE(program);
        const std::string refused = test::errorText([&] { shell::RegisterFileType("ciphered", program); });
        // The path stands in the message as it is, even with a real line feed in it, while the
        // reason names that character by the two characters \n. Only a part of the message is
        // searched for, so text around it is allowed.
        EXPECT_NE(refused.find("Путь к программе \"" + program + "\" " + reason
                               + ": с ним "
                                 "рабочий стол и файловые менеджеры не смогут её запустить. Переместите программу в "
                                 "другую папку"),
                  std::string::npos)
            << refused;
        // The path arrives here already quoted, for example as "/opt/50%%/veltrim", so
        // SetMenuEntry has to judge the path behind the quoting, not the text of the command.
        const std::string command = shell::QuoteDesktopExecArgument(program) + " %f";
        EXPECT_NE(test::errorText([&] { shell::SetMenuEntry("Korvani_2", kCaption, command, true); }), "no error");
        EXPECT_NE(test::errorText([&] { shell::CreateShortcut(program, home.root("x.desktop"), "", "", ""); }),
                  "no error");
    }
    // The refusal must come before the first write: after all cases not even a folder for the menu
    // entries may exist.
    EXPECT_FALSE(exists(home.dataHome + kApplicationEntry));
    EXPECT_FALSE(exists(home.dataHome + "/kio"));
}

TEST(Integration, FilesThatCannotBeWrittenAreReported)
{
    PrivateHome home(true);
    // A file where a folder has to be.
    writeFile(home.dataHome + "/applications", "in the way");
    // The folder "applications" cannot be created because a plain file has its name, so writing
    // the entry fails.
    const std::string error = test::errorText([] { shell::RegisterFileType("ciphered", "/opt/veltrim/veltrim"); });
    // rfind with position 0 compares only the beginning. The system's reason follows after the
    // full stop and is left open.
    EXPECT_EQ(error.rfind("Cannot write file \"" + home.dataHome + kApplicationEntry + "\". ", 0), 0u) << error;
}

// The program's icon comes with every step that names it and goes with the last of them.
TEST(Integration, ProgramIconFollowsItsUsers)
{
    PrivateHome home(true);
    const std::string program = home.root("bin") + "/veltrim";
    const std::string command = shell::QuoteDesktopExecArgument(program) + " %f";
    const std::string icon = home.dataHome + kProgramIcon;
    // The steps share this path, so that RemoveShortcut takes away just the file that
    // CreateShortcut made.
    const std::string link = shell::DesktopShortcutPath();
    // clang-format off
    const std::vector<std::pair<std::function<void()>, bool>> steps = {
        {[&] { shell::SetMenuEntry("Korvani_2", kCaption, command, true); },  true},
        {[&] { shell::SetMenuEntry("Korvani_2", kCaption, command, false); }, false},
        {[&] { shell::CreateShortcut(program, link, "", "", ""); },           true},
        {[&] { shell::RegisterFileType("ciphered", program); },               true},
        {[&] { shell::RemoveShortcut(link); },                                true},   // the file type still names it
        {[&] { shell::SetMenuEntry("Korvani_2", kCaption, command, true); },  true},
        {[&] { shell::UnregisterFileType("ciphered", "open"); },              true},   // the menu entry still names it
        {[&] { shell::SetMenuEntry("Korvani_2", kCaption, command, false); }, false},
    };
    // clang-format on
    int step = 0;
    // The steps build on each other and cannot be reordered: each bool tells whether the icon has
    // to be there after all steps so far. After step 4 the shortcut and the file type name it,
    // step 5 removes the shortcut and it stays, and it goes in step 8 with the last user, the menu
    // entry.
    for (const auto& [act, installed] : steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        act();
        EXPECT_EQ(exists(icon), installed);
        if (installed) {
            // An empty or cut file would pass the check for existence, so the content is looked at
            // too.
            EXPECT_NE(readFile(icon).find("<svg"), std::string::npos);
        }
    }
}

// Several selected items go to one run of the program, each as an argument of its own, through every
// file manager's carrier as that manager documents it: the scripts run in the shown folder with the
// items relative to it; %F in a desktop entry's Exec stands for the items, one argument each; Thunar
// puts the items, each shell-quoted, in place of %F and runs the line through the shell. The file
// type's entry is started by GLib itself, with the items as one launch.
TEST(Integration, EveryEntryHandsTheWholeSelectionToOneRun)
{
    PrivateHome home(true);
    const std::string runs = home.root("runs");
    fs::create_directories(runs);
    const std::string folder = home.root(kNastyFolder);
    fs::create_directories(folder);
    const std::string stub = folder + "/veltrim";
    // Each run leaves one file, named by its process, with its arguments; written whole before it
    // takes that name, so that a file seen is complete.
    writeFile(stub, "#!/bin/sh\nout=" + shell::QuoteShellArgument(runs)
                        + "/$$\nprintf '%s\\n' \"$@\" > \"$out.part\"\n"
                          "mv \"$out.part\" \"$out\"\n");
    ::chmod(stub.c_str(), 0755);
    shell::SetMenuEntry("Korvani_2", kCaption, shell::BuildMenuCommand(stub), true);
    shell::RegisterFileType("ciphered", stub);

    const std::string shown = home.root("shown folder");
    const std::vector<std::string> names = {"a b.txt", "it's \"q\" $HOME `x`.txt", "Отчёт 2024.doc.ciphered",
                                            "папка с пробелом"};
    std::vector<std::string> items;
    for (const std::string& name : names) {
        items.push_back(shown + "/" + name);
    }
    items.push_back(home.root("elsewhere/c  d.ciphered"));
    std::string expected;
    for (const std::string& item : items) {
        if (item.find('.', item.rfind('/')) == std::string::npos) {
            fs::create_directories(item);
        } else {
            writeFile(item, "x");
        }
        expected += item + "\n";
    }
    // The runs that ended, each the lines of its arguments.
    const auto takeRuns = [&] {
        std::vector<std::string> done;
        for (const auto& entry : fs::directory_iterator(runs)) {
            done.push_back(readFile(entry.path()));
            fs::remove(entry.path());
        }
        return done;
    };
    const auto runToEnd = [](const std::string& program, const QStringList& arguments, const std::string& cwd = {}) {
        QProcess run;
        run.setWorkingDirectory(QString::fromStdString(cwd));
        run.start(QString::fromStdString(program), arguments);
        return run.waitForFinished(-1) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    };
    // A desktop entry's Exec with %F standing alone, as the Desktop Entry rules have it.
    const auto launchExec = [&](const std::vector<std::string>& exec) {
        QStringList arguments;
        for (std::size_t i = 1; i < exec.size(); ++i) {
            if (exec[i] == "%F") {
                for (const std::string& item : items) {
                    arguments << QString::fromStdString(item);
                }
            } else {
                arguments << QString::fromStdString(exec[i]);
            }
        }
        return !exec.empty() && runToEnd(exec.front(), arguments);
    };

    const std::string data = home.dataHome;
    // clang-format off
    const struct { const char* file; const char* group; } entries[] = {
        {"/kio/servicemenus/veltrim.desktop",   "Desktop Action Korvani-2"},
        {"/nemo/actions/veltrim.nemo_action",   "Nemo Action"},
        {"/file-manager/actions/veltrim.desktop", "X-Action-Profile main"},
    };
    // clang-format on
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.file);
        EXPECT_TRUE(launchExec(execArguments(data + entry.file, entry.group)));
        EXPECT_EQ(takeRuns(), std::vector<std::string>{expected});
    }
    // Each is offered for a selection of any size.
    EXPECT_NE(readFile(data + "/nemo/actions/veltrim.nemo_action").find("\nSelection=notnone\n"), std::string::npos);
    EXPECT_NE(readFile(data + "/file-manager/actions/veltrim.desktop").find("\nSelectionCount=>0\n"),
              std::string::npos);

    QStringList relative;
    for (const std::string& name : names) {
        relative << QString::fromStdString(name);
    }
    relative << QString::fromStdString(items.back());
    for (const std::string& script : {data + "/nautilus/scripts/Шифровать∕расшифровать файл",
                                      home.configHome + "/caja/scripts/Шифровать∕расшифровать файл"}) {
        SCOPED_TRACE(script);
        EXPECT_TRUE(runToEnd(script, relative, shown));
        EXPECT_EQ(takeRuns(), std::vector<std::string>{expected});
    }

    const std::string uca = readFile(home.configHome + "/Thunar/uca.xml");
    const auto start = uca.find("<command>", uca.find("<unique-id>Korvani_2</unique-id>")) + 9;
    QString thunarCommand = QString::fromStdString(uca.substr(start, uca.find("</command>", start) - start));
    thunarCommand.replace("&apos;", "'")
        .replace("&quot;", "\"")
        .replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&amp;", "&");
    QStringList quoted;
    for (const std::string& item : items) {
        quoted << QString::fromStdString(shell::QuoteShellArgument(item));
    }
    thunarCommand.replace("%F", quoted.join(u' ')).replace("%%", "%");
    EXPECT_TRUE(runToEnd("/bin/sh", {"-c", thunarCommand}));
    EXPECT_EQ(takeRuns(), std::vector<std::string>{expected});

    // GLib starts the file type's program once for all the files it is given, and tells its process.
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename((data + kApplicationEntry).c_str());
    ASSERT_NE(app, nullptr);
    GList* uris = nullptr;
    for (const std::string& item : items) {
        GFile* file = g_file_new_for_path(item.c_str());
        uris = g_list_append(uris, g_file_get_uri(file));
        g_object_unref(file);
    }
    std::vector<GPid> started;
    const auto tell = [](GDesktopAppInfo*, GPid pid, gpointer to) {
        static_cast<std::vector<GPid>*>(to)->push_back(pid);
    };
    EXPECT_TRUE(g_desktop_app_info_launch_uris_as_manager(app, uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                          nullptr, tell, &started, nullptr));
    g_list_free_full(uris, g_free);
    g_object_unref(app);
    EXPECT_EQ(started.size(), 1u);
    for (const GPid pid : started) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    EXPECT_EQ(takeRuns(), std::vector<std::string>{expected});
}

// Removing the entry takes away a uca.xml that adding created, and gives back one that was there.
TEST(Integration, ThunarActionsFileLeftAsItWas)
{
    const std::string systemActions = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
                                      "\t<unique-id>1-1</unique-id>\n\t<name>Open Terminal Here</name>\n"
                                      "</action>\n</actions>\n";
    // A list without any action. It was there before, so it has to stay after removal although it
    // holds nothing.
    const std::string userActions = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
    // clang-format off
    const struct { const char* name; std::optional<std::string> system; std::optional<std::string> user; } cases[] = {
        {"nothing before",            std::nullopt,  std::nullopt},
        {"the system's file only",    systemActions, std::nullopt},
        {"the user's file",           std::nullopt,  userActions},
        {"the user's copy of the system's", systemActions, systemActions + "<!-- mine -->\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so that no uca.xml of an earlier case is found.
        PrivateHome home(true);
        // The folder that PrivateHome created as the system's configuration; a file placed in it
        // plays the part of the one installed with Thunar.
        const std::string system = home.root("system config");
        ::setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
        if (c.system) {
            writeFile(system + "/Thunar/uca.xml", *c.system);
        }
        const std::string uca = home.configHome + "/Thunar/uca.xml";
        if (c.user) {
            writeFile(uca, *c.user);
        }
        const std::string command = shell::QuoteDesktopExecArgument(home.root("bin") + "/veltrim") + " %f";
        shell::SetMenuEntry("Korvani_2", kCaption, command, true);
        // Now the file exists because of the first call. The second must not take it for the
        // user's own, or removal would leave it behind.
        shell::SetMenuEntry("Korvani_2", kCaption, command, true);
        EXPECT_NE(readFile(uca).find("<unique-id>Korvani_2</unique-id>"), std::string::npos);
        shell::SetMenuEntry("Korvani_2", kCaption, command, false);
        // With only a system file, the user's uca.xml has to go entirely; left in place, it would
        // go on hiding the system's. In the last case the added "mine" line sets the user's copy
        // apart from the system's file, and it has to stay.
        EXPECT_EQ(exists(uca), c.user.has_value());
        if (c.user) {
            EXPECT_EQ(readFile(uca), *c.user);
        }
        ::unsetenv("XDG_CONFIG_DIRS");
    }
}

// The application object is created before the tests run, since several of them use QProcess.
// GoogleTest then takes its own options out of argc and argv. The test defined below this function
// runs too, because tests are registered before main starts.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A user who integrated when the entry and the icon were called "veltrim" gets no second menu entry,
// and removal takes the old names away too.
TEST(Integration, EntryAndIconOfTheOldNameAreReplaced)
{
    PrivateHome home(true);
    const std::string program = home.root("bin") + "/veltrim";
    const std::string oldEntry = home.dataHome + "/applications/veltrim.desktop";
    const std::string oldIcon = home.dataHome + "/icons/hicolor/scalable/apps/veltrim.svg";
    const std::string user = "[Default Applications]\ntext/plain=editor.desktop\n";
    writeFile(oldEntry, "[Desktop Entry]\nType=Application\nName=Вельтрим\nExec=/old/veltrim %f\nIcon=veltrim\n");
    writeFile(oldIcon, "<svg/>");
    // The user's text ends inside the default group, so the first line appended here belongs to
    // that group. The old id stands alone there and before other.desktop in the second group.
    const std::string oldList = user
                                + "application/x-veltrim-ciphered=veltrim.desktop\n[Added Associations]\n"
                                  "application/x-veltrim-ciphered=veltrim.desktop;other.desktop;\n";
    writeFile(home.configHome + "/mimeapps.list", oldList);

    shell::RegisterFileType("ciphered", program);
    EXPECT_FALSE(exists(oldEntry));
    EXPECT_TRUE(exists(home.dataHome + kApplicationEntry));
    // The old id is gone from both groups and the new one comes first, while other.desktop keeps
    // its place behind it.
    EXPECT_EQ(readFile(home.configHome + "/mimeapps.list"),
              "[Default Applications]\napplication/x-veltrim-ciphered=io.github.veltrim.Veltrim.desktop\n"
              "text/plain=editor.desktop\n[Added Associations]\n"
              "application/x-veltrim-ciphered=io.github.veltrim.Veltrim.desktop;other.desktop;\n");
    shell::UnregisterFileType("ciphered", "open");
    // Unregistering takes the icon of either name, though the old one was put there by hand in
    // this test.
    EXPECT_FALSE(exists(oldIcon));
    EXPECT_FALSE(exists(home.dataHome + kProgramIcon));

    // Removal right after an older version's registration.
    writeFile(oldEntry, "[Desktop Entry]\n");
    writeFile(home.configHome + "/mimeapps.list", oldList);
    // No registration under the new name comes before this call, so the old entry and the old id
    // have to be found by themselves.
    shell::UnregisterFileType("ciphered", "open");
    EXPECT_FALSE(exists(oldEntry));
    // The default line held nothing but the old id and disappears whole; the other line stays with
    // other.desktop, which is the user's.
    EXPECT_EQ(readFile(home.configHome + "/mimeapps.list"),
              user + "[Added Associations]\napplication/x-veltrim-ciphered=other.desktop;\n");
}
