// GoogleTest main for tests that need a QApplication. They run without a display unless told otherwise.
#include "support/PrivateDesktop.h"
#include "ui/Toolkit.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No test may see or change the user's desktop settings, or start the user's programs.
    veltrim::test::InstallPrivateDesktop();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // As the program does at its start: the file dialog's settings stay out of the (private) home.
    veltrim::ui::KeepToolkitSettingsOutOfHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
