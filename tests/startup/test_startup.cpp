#include "startup/Startup.h"

#include <gtest/gtest.h>

#include <set>

using namespace veltrim::startup;

TEST(Startup, JoinCommandLine)
{
    EXPECT_EQ(JoinCommandLine({}), "");
    EXPECT_EQ(JoinCommandLine({"/docs/report.doc.ciphered"}), "/docs/report.doc.ciphered ");
    EXPECT_EQ(JoinCommandLine({"/My", "Documents/a.txt"}), "/My Documents/a.txt ");
    EXPECT_EQ(JoinCommandLine({"/My Documents/a.txt"}), "/My Documents/a.txt ");
    // The first empty argument ends the line, so "/b" is dropped rather than joined on.
    EXPECT_EQ(JoinCommandLine({"/a", "", "/b"}), "/a ");
    EXPECT_EQ(JoinCommandLine({"", "/b"}), "");
}

// ".ciphered" counts anywhere in the line, even in a folder's name, but only in lower case; a lone
// space is not an empty line.
TEST(Startup, ChooseStartMode)
{
    // clang-format off
    const std::pair<const char*, StartMode> cases[] = {
        {"",                                StartMode::Window},
        {"/docs/report.doc.ciphered ",      StartMode::DecryptionDialog},
        {"/docs/REPORT.DOC.CIPHERED ",      StartMode::EncryptionDialog},
        {"/old.ciphered/notes.txt ",        StartMode::DecryptionDialog},
        {"/docs/folder ",                   StartMode::EncryptionDialog},
        {" ",                               StartMode::EncryptionDialog},
    };
    // clang-format on
    for (const auto& [line, mode] : cases) {
        // The quotes make a trailing space visible when a case fails.
        EXPECT_EQ(ChooseStartMode(line), mode) << '"' << line << '"';
    }
}

// Several parameters are several items only when each names one; otherwise they are one path split at
// its blanks, as before. Where both readings name existing items, neither is taken without asking.
TEST(Startup, ReadParameters)
{
    const std::set<std::string> existing = {"Отчёт",     "2024.doc",         "Отчёт 2024.doc",     "/d/a",
                                            "/d/folder", "/d/it's \"q\" $x", "/My Documents/a.txt"};
    const ItemExists exists = [&](const std::string& path) { return existing.contains(path); };
    // clang-format off
    const struct { std::vector<std::string> parameters; Reading reading; } cases[] = {
        {{},                                            Reading::OnePath},
        {{"/d/a"},                                      Reading::OnePath},
        {{"/nowhere"},                                  Reading::OnePath},
        {{"/d/a", "/d/folder"},                         Reading::Selection},
        {{"/d/a", "/d/it's \"q\" $x", "/d/folder"},     Reading::Selection},
        {{"/d/a", "/d/a"},                              Reading::Selection},
        // Two selected items beside a third whose name they make together.
        {{"Отчёт", "2024.doc"},                         Reading::Either},
        {{"/My", "Documents/a.txt"},                    Reading::OnePath},
        {{"/d/a", "/nowhere"},                          Reading::OnePath},
        {{"/d/a", "", "/d/folder"},                     Reading::OnePath},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& parameter : c.parameters) {
            shown += '[' + parameter + ']';
        }
        EXPECT_EQ(ReadParameters(c.parameters, exists), c.reading) << shown;
    }
}
