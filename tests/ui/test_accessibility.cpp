// What a screen reader finds in each window: every control that takes focus has a name of its own in
// its window among the controls of its kind, fields are named by their captions, and every button, the pickers in the
// fields included, has a name.
#include "support/QtPrinters.h"
#include "ui/Fields.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace veltrim;

namespace {

struct Found {
    std::map<std::pair<int, QString>, int> focusableNames; // by role and name
    std::vector<std::string> unnamed;
};

void walk(QAccessibleInterface* node, Found& found, const std::string& where)
{
    if (node == nullptr || node->state().invisible) {
        return;
    }
    const QString name = node->text(QAccessible::Name);
    // Parts of a control, such as the tabs of a tab bar, have no object of their own.
    const QObject* object = node->object();
    const std::string here = where + "/" + (object != nullptr ? object->metaObject()->className() : "part");
    const bool button = node->role() == QAccessible::Button || node->role() == QAccessible::CheckBox
                        || node->role() == QAccessible::RadioButton;
    if (node->state().focusable || button || node->role() == QAccessible::EditableText) {
        if (name.trimmed().isEmpty()) {
            found.unnamed.push_back(here + " " + (object != nullptr ? object->objectName().toStdString() : ""));
        } else if (node->state().focusable) {
            ++found.focusableNames[{node->role(), name}];
        }
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), found, here);
    }
}

void expectNamedApart(QWidget* window)
{
    Found found;
    walk(QAccessible::queryAccessibleInterface(window), found, window->objectName().toStdString());
    EXPECT_EQ(found.unnamed, std::vector<std::string>());
    for (const auto& [name, count] : found.focusableNames) {
        EXPECT_EQ(count, 1) << name.second.toStdString();
    }
}

} // namespace

TEST(Accessibility, EachWindowNamesItsControlsApart)
{
    ui::TForm1 form;
    form.show();
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        SCOPED_TRACE(form.PageControl1->tabText(page).toStdString());
        form.PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        expectNamedApart(&form);
    }
    // The fields carry their captions.
    EXPECT_EQ(form.JvFilenameEdit1->accessibleName(), form.JvLabel17->text());
    EXPECT_EQ(form.JvEdit1->accessibleName(), form.JvLabel18->text());
    EXPECT_EQ(form.JvEdit4->accessibleName(), form.JvLabel4->text());
    EXPECT_EQ(form.findChild<QLineEdit*>("JvEdit5")->accessibleName(), QStringLiteral("Повторите пароль"));
    EXPECT_EQ(form.JvLabel9->buddy(), static_cast<QWidget*>(form.JvFilenameEdit3));

    ui::Form1 = &form;
    ui::TForm2 decryption;
    ui::TForm3 encryption;
    for (ui::QuickDialog* dialog :
         {static_cast<ui::QuickDialog*>(&decryption), static_cast<ui::QuickDialog*>(&encryption)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        QApplication::processEvents();
        expectNamedApart(dialog);
        EXPECT_EQ(dialog->JvEdit4->accessibleName(), dialog->JvLabel6->text());
        dialog->hide();
    }
    ui::Form1 = nullptr;

    form.JvProgressDialog1->show();
    expectNamedApart(form.JvProgressDialog1);
}
