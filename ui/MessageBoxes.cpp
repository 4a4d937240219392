/*
 * Each kind of box first offers itself to the test script; if one is set, the box is recorded and
 * its answer comes from the script, otherwise a modal ProgramBox is built and run. The asking
 * functions turn the pressed button into a plain value, with closing or Escape giving the cautious
 * answer. RunHandler sits on top and turns whatever a handler throws into one of these boxes. The
 * script pointer is the only state shared between calls.
 */
#include "ui/MessageBoxes.h"

#include "files/CipherFile.h"
#include "startup/Startup.h"
#include "ui/Toolkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <exception>
#include <new>

namespace veltrim::ui {

namespace {

// Not owned: the script must outlive its use here, until SetMessageScript is given another one or
// null.
MessageScript* g_script = nullptr;

// Records a box in the test script, if one is set.
bool recorded(const QString& kind, const QString& text)
{
    if (g_script == nullptr) {
        return false;
    }
    g_script->shown << kind + QStringLiteral(": ") + text;
    // Runs before the asking function takes its answer, so the hook can still add one. It must
    // leave a script set, because the caller reads g_script next.
    if (g_script->onBox) {
        g_script->onBox();
    }
    return true;
}

QString title()
{
    return QString::fromUtf8(startup::kApplicationTitle);
}

// A message box centred on the screen and wide enough that the window manager never cuts its caption.
class ProgramBox : public QMessageBox {
public:
    ProgramBox(Icon icon, const QString& caption, const QString& text, QWidget* parent)
        : QMessageBox(icon, caption, text, NoButton, parent)
    {
        // Blocks every window of the program, not just the parent.
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box sizes itself to its layout whenever that changes: a spacer as wide as the caption
        // keeps it from getting narrower.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()); grid != nullptr && !m_widened) {
            // The spacer takes a new row below the last and spans all columns; its height of 0
            // adds width only. m_widened keeps a box that is shown again from getting a second
            // one.
            grid->addItem(new QSpacerItem(captionWidth(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
            m_widened = true;
        }
        QMessageBox::showEvent(event);
        // QMessageBox sizes and places the box in its own handler, so centring has to come after
        // it.
        CentreOnScreen(this);
    }

private:
    // The caption in a bold title font, with room for the window icon and three title buttons.
    int captionWidth() const
    {
        QFont font = this->font();
        font.setBold(true);
        // A caption 200 pixels wide gives 200 * 3 / 2 + 128 = 428.
        return QFontMetrics(font).horizontalAdvance(windowTitle()) * 3 / 2 + 4 * 32;
    }

    bool m_widened = false;
};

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
    ProgramBox box(QMessageBox::NoIcon, title(), text, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

namespace {

// A question with Yes and No, Escape being No; true only for Yes.
bool askYesOrNo(QWidget* parent, const QString& text, bool yesByDefault)
{
    if (recorded(yesByDefault ? QStringLiteral("question") : QStringLiteral("question, No by default"), text)) {
        // With no scripted answer left the result is No, even for a question whose default button
        // is Yes.
        return !g_script->answers.isEmpty() && g_script->answers.takeFirst();
    }
    ProgramBox box(yesByDefault ? QMessageBox::Question : QMessageBox::Warning, QStringLiteral("Confirm"), text,
                   parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yesByDefault ? yes : no);
    // Closing the box without pressing a button counts as this one too, so the result is then
    // false.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

bool AskConfirmation(QWidget* parent, const QString& text)
{
    return askYesOrNo(parent, text, true);
}

bool AskKeepingByDefault(QWidget* parent, const QString& text)
{
    return askYesOrNo(parent, text, false);
}

ExistingFileAnswer AskAboutExistingFile(QWidget* parent, const QString& text, bool offerForAllTheRest)
{
    if (recorded(QStringLiteral("choice"), text)) {
        return g_script->choices.isEmpty() ? ExistingFileAnswer{} : g_script->choices.takeFirst();
    }
    ProgramBox box(QMessageBox::Question, title(), text, parent);
    QPushButton* beside = box.addButton(QStringLiteral("Расшифровать рядом"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::DestructiveRole);
    QPushButton* skip = box.addButton(QStringLiteral("Пропустить"), QMessageBox::RejectRole);
    box.setDefaultButton(beside);
    box.setEscapeButton(skip);
    if (offerForAllTheRest) {
        box.setCheckBox(new QCheckBox(QStringLiteral("Для всех остальных"), &box));
    }
    box.exec();
    ExistingFileAnswer answer;
    // Whatever is neither of the two named buttons counts as Skip, which writes nothing.
    answer.choice = box.clickedButton() == replace  ? ExistingFileChoice::Replace
                    : box.clickedButton() == beside ? ExistingFileChoice::Beside
                                                    : ExistingFileChoice::Skip;
    // The check box is null when it was not offered, so it is tested first.
    answer.forAllTheRest = box.checkBox() != nullptr && box.checkBox()->isChecked();
    return answer;
}

int AskAmong(QWidget* parent, const QString& text, const QStringList& buttons)
{
    if (recorded(QStringLiteral("pick"), text)) {
        return g_script->picks.isEmpty() ? 0 : g_script->picks.takeFirst();
    }
    ProgramBox box(QMessageBox::Question, title(), text, parent);
    QList<QPushButton*> pushed;
    for (const QString& button : buttons) {
        pushed << box.addButton(button, QMessageBox::AcceptRole);
    }
    // The list of buttons must not be empty, since front() and back() need an element.
    box.setDefaultButton(pushed.front());
    box.setEscapeButton(pushed.back());
    box.exec();
    const auto index = pushed.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    // If no known button was pressed, the last answer is given: index 2 of three.
    return index < 0 ? static_cast<int>(buttons.size()) - 1 : static_cast<int>(index);
}

void ShowError(QWidget* parent, const QString& text)
{
    if (recorded(QStringLiteral("error"), ErrorBoxText(text))) {
        return;
    }
    ProgramBox box(QMessageBox::Critical, title(), ErrorBoxText(text), parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

QString ErrorBoxText(const QString& text)
{
    // The comparison is by character code: letters and digits lie above the full stop and get one,
    // while a final full stop, exclamation mark or closing bracket stays as it is.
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
    } catch (const files::Stopped& e) {
        // What the user asked for: told, not shown as an error.
        ShowInformation(parent, QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        ShowError(parent, QStringLiteral("Не хватило памяти"));
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace veltrim::ui
