/*
 * Checks how arguments become one command line, each kept one followed by a space, and how such a
 * line selects the window or a dialog.
 */
#include "startup/Startup.h"

#include <gtest/gtest.h>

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
