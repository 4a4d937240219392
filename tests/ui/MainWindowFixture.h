// A main window with scripted message boxes and a temporary directory, for widget tests.
#pragma once

#include "files/Wipe.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace veltrim::test {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        ui::Form1 = form.get();
        ui::SetMessageScript(&messages);
        files::TestWipeReach() = platform::WipeReach::InPlace; // wherever the tests' folder lies
    }
    ~MainWindowTest() override
    {
        files::TestWipeReach().reset();
        ui::SetMessageScript(nullptr);
        ui::Form1 = nullptr;
    }

    // What the boxes showed since the last call.
    QStringList shown()
    {
        QStringList result = messages.shown;
        messages.shown.clear();
        return result;
    }

    // A password that no guesser finds soon, for the tests that destroy sources after it and are not
    // about the password: a weak one is asked about first. Its code page 1251 bytes, as the engine
    // takes them.
    static inline const QString kStrongPassword = QStringLiteral("Жё7!кл-Щм9ы%Rq2");
    static inline const std::string kStrongKey = "\xC6\xB8"
                                                 "7!\xEA\xEB-\xD9\xEC"
                                                 "9\xFB%Rq2";

    // Types the password into the encryption page's box and into its repeat, as a user who means to
    // destroy the sources does.
    void typeEncryptionPassword(const QString& password)
    {
        form->JvEdit2->setText(password);
        auto* repeat = form->findChild<QLineEdit*>(QStringLiteral("JvEdit5"));
        ASSERT_NE(repeat, nullptr);
        repeat->setText(password);
    }

    std::string path(const std::string& relative) const { return dir / relative; }
    QString qpath(const std::string& relative) const { return QString::fromStdString(dir / relative); }

    TempDir dir;
    ui::MessageScript messages;
    std::unique_ptr<ui::TForm1> form = std::make_unique<ui::TForm1>();
};

} // namespace veltrim::test
