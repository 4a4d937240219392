// Names in the texts the user is shown: with control characters in them, the form that GNU ls writes
// with --quoting-style=shell-escape, which the shell reads back as the name.
#include "platform/Error.h"
#include "platform/QuotedName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::platform;

namespace {

// The bytes that bash makes of a shell word; nothing when bash cannot be run.
std::optional<std::string> readByBash(const std::string& word)
{
    char script[] = "/tmp/veltrim-word-XXXXXX";
    const int fd = ::mkstemp(script);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::string command = "printf '%s' " + word + "\n";
    const bool written = ::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    ::close(fd);
    std::optional<std::string> read;
    if (FILE* pipe = written ? ::popen(("bash " + std::string(script) + " 2>/dev/null").c_str(), "r") : nullptr) {
        std::string bytes;
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            bytes.append(buffer, got);
        }
        if (::pclose(pipe) == 0) {
            read = bytes;
        }
    }
    std::remove(script);
    return read;
}

// Switches the escaping for the terminal on for one scope; the tests of the window's texts expect it
// off.
struct EscapedForTerminal {
    EscapedForTerminal() { SetNamesEscapedForTerminal(true); }
    ~EscapedForTerminal() { SetNamesEscapedForTerminal(false); }
};

} // namespace

TEST(QuotedName, ControlCharactersAreEscapedAsListingsShowThem)
{
    // Each form as `ls --quoting-style=shell-escape` writes it (coreutils 9.1, C.UTF-8), but the last.
    // clang-format off
    const struct { std::string name; std::string escaped; } cases[] = {
        {"\n",                            "''$'\\n'"},
        {"a\nb",                          "'a'$'\\n''b'"},
        {"\nabc",                         "''$'\\n''abc'"},
        {"abc\n",                         "'abc'$'\\n'"},
        {"a\nveltrim-cli: error: forged", "'a'$'\\n''veltrim-cli: error: forged'"},
        {"a\n\tb",                        "'a'$'\\n\\t''b'"},
        {"\033]0;title\007",              "''$'\\033'']0;title'$'\\a'"},
        {"\033[2J",                       "''$'\\033''[2J'"},
        {"x\ry",                          "'x'$'\\r''y'"},
        {"\v\f\b\a",                      "''$'\\v\\f\\b\\a'"},
        {"a b\x01" "c",                   "'a b'$'\\001''c'"},
        {"\x1f\033\033",                  "''$'\\037\\033\\033'"},
        {"a\x7f" "b",                     "'a'$'\\177''b'"},
        // C1 controls in UTF-8: NEL, CSI.
        {"a\xc2\x85" "b",                 "'a'$'\\302\\205''b'"},
        {"\xc2\x9b" "1m",                 "''$'\\302\\233''1m'"},
        // Bytes of no well-formed sequence: a lone byte, an overlong "/", a surrogate, beyond
        // U+10FFFF, a cut sequence. U+FFFD itself is a character like any other.
        {"\xff",                          "''$'\\377'"},
        {"a\xff" "b\n",                   "'a'$'\\377''b'$'\\n'"},
        {"é\xc0\xafz\n",                  "'é'$'\\300\\257''z'$'\\n'"},
        {"\xed\xa0\x80",                  "''$'\\355\\240\\200'"},
        {"\xf4\x90\x80\x80",              "''$'\\364\\220\\200\\200'"},
        {"дом\n\xd0",                     "'дом'$'\\n\\320'"},
        {"\xef\xbf\xbd\n",                "'\xef\xbf\xbd'$'\\n'"},
        // What the shell would read otherwise stays inside the single quotes.
        {"a\"b\n",                        "'a\"b'$'\\n'"},
        {"a\\b\n",                        "'a\\b'$'\\n'"},
        {"a!b$c`d\n",                     "'a!b$c`d'$'\\n'"},
        // Single quotes.
        {"'\n'",                          "''\\'''$'\\n'\\'''"},
        {"\n'a",                          "''$'\\n'\\''a'"},
        {"a\n'b",                         "'a'$'\\n'\\''b'"},
        {"a'b\nc",                        "'a'\\''b'$'\\n''c'"},
        {"a\x01'",                        "'a'$'\\001'\\'''"},
        {"''\n",                          "''\\'''\\'''$'\\n'"},
        {"it's\n",                        "'''it'\\''s'$'\\n'"},
        {"é'\n",                          "'''é'\\'''$'\\n'"},
        // ls writes "'\001''a'\'''$'\002'" here, which the shell reads as another name.
        {"\x01" "a'\x02",                 "''$'\\001''a'\\'''$'\\002'"},
    };
    // clang-format on
    const bool bash = readByBash("x").has_value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_TRUE(HasControlCharacters(c.name));
        EXPECT_EQ(ShellEscapedName(c.name), c.escaped);
        if (bash) {
            EXPECT_EQ(readByBash(c.escaped), c.name);
        }
    }
}

TEST(QuotedName, NamesWithoutControlCharactersKeepTheirDoubleQuotes)
{
    // clang-format off
    const char* const names[] = {
        "/tmp/report.txt", "", "with blank", "it's", "a\"b", "$HOME`x`", "Файл «отчёт».doc", "日本😀",
        "\xef\xbf\xbd", "\xc2\xa0no-break space",
    };
    // clang-format on
    const EscapedForTerminal terminal;
    for (const std::string name : names) {
        EXPECT_FALSE(HasControlCharacters(name)) << name;
        EXPECT_EQ(QuotedName(name), "\"" + name + "\"");
        EXPECT_EQ(ShownName(name), name);
    }
}

TEST(QuotedName, EscapedOnlyWhereTheProgramWritesToATerminal)
{
    const std::string name = "/tmp/a\nb";
    EXPECT_EQ(QuotedName(name), "\"/tmp/a\nb\"");
    EXPECT_EQ(ShownName(name), name);
    EXPECT_EQ(std::string(Error::cannotOpen(name, ENOENT).what()),
              "Cannot open file \"/tmp/a\nb\". No such file or directory");
    {
        const EscapedForTerminal terminal;
        EXPECT_EQ(QuotedName(name), "'/tmp/a'$'\\n''b'");
        EXPECT_EQ(ShownName(name), "'/tmp/a'$'\\n''b'");
        EXPECT_EQ(std::string(Error::cannotOpen(name, ENOENT).what()),
                  "Cannot open file '/tmp/a'$'\\n''b'. No such file or directory");
    }
    EXPECT_EQ(QuotedName(name), "\"/tmp/a\nb\"");
}

TEST(QuotedName, ControlsLeftInAMessageAreEscapedButItsLineBreaks)
{
    // clang-format off
    const struct { std::string text; std::string shown; } cases[] = {
        {"Файл \"/tmp/x\" не уничтожен\nвторая строка", "Файл \"/tmp/x\" не уничтожен\nвторая строка"},
        {"a\033]0;title\007b",                         "a$'\\033']0;title$'\\a'b"},
        {"\033[2J\033[H",                              "$'\\033'[2J$'\\033'[H"},
        {"line\r\nforged",                             "line$'\\r'\nforged"},
        {"a\x7f\x01z",                                 "a$'\\177\\001'z"},
        {"\xc2\x9b" "1m",                              "$'\\302\\233'1m"},
        // A lone byte that a terminal may take for C1 goes; one it cannot, such as a letter of a system
        // text in a legacy code page, stays.
        {"a\x9b" "b",                                  "a$'\\233'b"},
        {"\xcd\xc5\xd4 \xc6\xc1\xca\xcc\xc1",          "\xcd\xc5\xd4 \xc6\xc1\xca\xcc\xc1"},
        {"'quoted' and $'x'",                          "'quoted' and $'x'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.text), c.shown) << c.shown;
    }
}
