// The three windows with scripted message boxes, for tests of the quick dialogs.
#pragma once

#include "files/CipherFile.h"
#include "files/Wipe.h"
#include "startup/Startup.h"
#include "support/FileHelpers.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace veltrim::test {

class QuickDialogTest : public ::testing::Test {
protected:
    QuickDialogTest()
    {
        ui::Form1 = form1.get();
        ui::Form2 = form2.get();
        ui::Form3 = form3.get();
        ui::SetMessageScript(&messages);
        files::TestWipeReach() = platform::WipeReach::InPlace; // wherever the tests' folder lies
    }
    ~QuickDialogTest() override
    {
        files::TestWipeReach().reset();
        startup::SelectedItems.clear();
        ui::SetMessageScript(nullptr);
        ui::Form1 = nullptr;
        ui::Form2 = nullptr;
        ui::Form3 = nullptr;
    }

    // Shows a dialog as start-up would for these parameters.
    template <typename Dialog>
    Dialog& open(std::unique_ptr<Dialog>& dialog, const std::vector<std::string>& parameters)
    {
        startup::SelectedItems.clear();
        startup::CommandLinePath = startup::JoinCommandLine(parameters);
        dialog->show();
        return *dialog;
    }

    // Shows a dialog as start-up does for several items selected together.
    template <typename Dialog>
    Dialog& openSelection(std::unique_ptr<Dialog>& dialog, const std::vector<std::string>& items)
    {
        startup::SelectedItems = items;
        startup::CommandLinePath = startup::JoinCommandLine(items);
        dialog->show();
        return *dialog;
    }

    // Types the password (twice where the dialog asks for it again) and presses the button; true when
    // the dialog then ended.
    bool press(ui::QuickDialog& dialog, const QString& password, int mode)
    {
        dialog.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(mode))->setChecked(true);
        dialog.JvEdit4->setText(password);
        if (auto* repeat = dialog.findChild<QLineEdit*>(QStringLiteral("JvEdit5"))) {
            repeat->setText(password);
        }
        dialog.Button1->click();
        return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    }

    QStringList shown()
    {
        QStringList result = messages.shown;
        messages.shown.clear();
        return result;
    }

    std::string path(const std::string& relative) const { return dir / relative; }

    // An encrypted file made from `content` with the (code page 1251) password.
    std::string encryptedFile(const std::string& name, const std::string& content, const std::string& password)
    {
        writeFile(path(name + ".source"), content);
        files::EncryptFile(path(name + ".source"), path(name), password);
        std::filesystem::remove(path(name + ".source"));
        return path(name);
    }

    TempDir dir;
    ui::MessageScript messages;
    std::unique_ptr<ui::TForm1> form1 = std::make_unique<ui::TForm1>();
    std::unique_ptr<ui::TForm2> form2 = std::make_unique<ui::TForm2>();
    std::unique_ptr<ui::TForm3> form3 = std::make_unique<ui::TForm3>();
};

} // namespace veltrim::test
