#include "ui/MessageBoxes.h"

#include "app/Startup.h"

#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace veltrim::ui {

namespace {

MessageScript* g_script = nullptr;

// Records a box in the test script, if one is set.
bool recorded(const QString& kind, const QString& text)
{
    if (g_script == nullptr) {
        return false;
    }
    g_script->shown << kind + QStringLiteral(": ") + text;
    if (g_script->onBox) {
        g_script->onBox();
    }
    return true;
}

QString title()
{
    return QString::fromUtf8(app::kApplicationTitle);
}

int runBox(QMessageBox& box)
{
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void SetMessageScript(MessageScript* script)
{
    g_script = script;
}

void ShowInformation(QWidget* parent, const QString& text)
{
    if (recorded(QStringLiteral("information"), text)) {
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}

bool AskConfirmation(QWidget* parent, const QString& text)
{
    if (recorded(QStringLiteral("question"), text)) {
        return !g_script->answers.isEmpty() && g_script->answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    runBox(box);
    return box.clickedButton() == yes;
}

void ShowError(QWidget* parent, const QString& text)
{
    if (recorded(QStringLiteral("error"), ErrorBoxText(text))) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), ErrorBoxText(text), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runBox(box);
}

QString ErrorBoxText(const QString& text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.') {
        return text + u'.';
    }
    return text;
}

void RunHandler(QWidget* parent, const std::function<void()>& handler)
{
    // Qt must never see an exception leave a slot.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace veltrim::ui
