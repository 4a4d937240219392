// The program's message boxes, and the guard that turns an error of a handler into an error box.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace veltrim::ui {

// Information: caption "Вельтрим", no icon, one button "OK".
void ShowInformation(QWidget* parent, const QString& text);
// Confirmation: caption "Confirm", a question icon, "&Yes" (the default) and "&No". True only for Yes.
bool AskConfirmation(QWidget* parent, const QString& text);
// A question whose Yes would replace or destroy data despite a doubt: as the confirmation, but No is
// the default, which keeps the data.
bool AskKeepingByDefault(QWidget* parent, const QString& text);

// What to do with a decryption whose plain file is there already and holds something else. Beside,
// the default, keeps both; in a batch a check box «Для всех остальных» gives the answer to the rest.
enum class ExistingFileChoice { Beside, Replace, Skip };
struct ExistingFileAnswer {
    ExistingFileChoice choice = ExistingFileChoice::Beside;
    bool forAllTheRest = false;
};
ExistingFileAnswer AskAboutExistingFile(QWidget* parent, const QString& text, bool offerForAllTheRest);

// A question with a button per answer, the first the default and the last what Escape gives: the index
// of the button pressed.
int AskAmong(QWidget* parent, const QString& text, const QStringList& buttons);

// Error: caption "Вельтрим", a stop icon, the text (see ErrorBoxText), "OK".
void ShowError(QWidget* parent, const QString& text);

// The error text with a full stop appended when its last character stands above the full stop.
QString ErrorBoxText(const QString& text);

// Runs an event handler; an error it raises is shown in the error box and ends only that handler. Work
// the user stopped is told in an information box.
void RunHandler(QWidget* parent, const std::function<void()>& handler);

// Test seam: while a script is set, boxes are recorded in `shown` ("information: …", "question: …",
// "question, No by default: …", "choice: …", "pick: …", "error: …") instead of being shown; questions
// take their answers from `answers` (No when empty), choices from `choices` and picks from `picks`
// (the default when empty).
struct MessageScript {
    QStringList shown;
    QList<bool> answers;
    QList<ExistingFileAnswer> choices;
    QList<int> picks;
    std::function<void()> onBox; // runs as each box is recorded
};
void SetMessageScript(MessageScript* script);

} // namespace veltrim::ui
