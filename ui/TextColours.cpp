/*
 * Picks readable colours for group titles, labels and button captions, and writes them as style
 * sheet rules. Widgets are registered with a wanted colour; styleSheet then measures each visible
 * one against what lies behind it, and gives a hidden one a guess from the palette unless an
 * earlier measurement still stands. Registered widgets must still exist when styleSheet runs,
 * because it dereferences each of them.
 */
#include "ui/TextColours.h"

#include "ui/Backdrop.h"
#include "ui/Colours.h"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyleOptionGroupBox>

namespace veltrim::ui {

QRect GroupTitleRect(QGroupBox* box)
{
    // QGroupBox's own initStyleOption is protected, so the option is filled by hand; the style
    // places the label by this title and these subcontrols.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

namespace {

// A little above the guidelines' 4.5:1, so that the rounding of another measure does not fall below.
constexpr double kRatio = 4.6;

// Every state in which the caption is read: as it is, under the pointer, and pressed.
QList<QColor> enabledFaces(QPushButton* button)
{
    QList<QColor> faces;
    // The first state is wrapped because a braced list in a range-for needs one type throughout,
    // and a bare State_Enabled is an enum value.
    for (const QStyle::State state :
         {QStyle::State(QStyle::State_Enabled), QStyle::State_Enabled | QStyle::State_MouseOver,
          QStyle::State_Enabled | QStyle::State_Sunken}) {
        faces << FaceColours(button, state);
    }
    return faces;
}

} // namespace

void TextColours::add(QWidget* widget, Kind kind, const QColor& wanted)
{
    m_texts.push_back({widget, kind, wanted, wanted, wanted});
}

void TextColours::addTitle(QGroupBox* box, const QColor& wanted)
{
    add(box, Kind::Title, wanted);
}

void TextColours::addText(QLabel* label, const QColor& wanted)
{
    add(label, Kind::Text, wanted);
}

void TextColours::addButton(QPushButton* button, const QColor& wanted)
{
    add(button, Kind::Button, wanted);
}

void TextColours::forget()
{
    // Clearing the flag matters for hidden texts, which fall back to a palette guess at the next
    // styleSheet; visible ones are measured each time anyway.
    for (Text& text : m_texts) {
        text.measured = false;
    }
}

// Works from the wanted colour each time, not from the last result, so repeated measurements do
// not drift.
void TextColours::measure(Text& text)
{
    switch (text.kind) {
    case Kind::Title: {
        auto* box = static_cast<QGroupBox*>(text.widget);
        text.colour = Readable(text.wanted, BackdropOf(box, GroupTitleRect(box)), kRatio);
        break;
    }
    case Kind::Text: text.colour = Readable(text.wanted, BackdropOf(text.widget, text.widget->rect()), kRatio); break;
    case Kind::Button: {
        auto* button = static_cast<QPushButton*>(text.widget);
        // One rule colours the caption in all the enabled states, so a single colour has to be
        // readable on the faces of all three.
        text.colour = Readable(text.wanted, enabledFaces(button), kRatio);
        const QList<QColor> disabled = FaceColours(button, {});
        // With no disabled face reported, front() would have nothing to return, so the earlier
        // disabled colour is kept.
        if (!disabled.isEmpty()) {
            text.disabled = Faded(Readable(text.colour, disabled, kRatio), disabled.front());
        }
        break;
    }
    }
    text.measured = true;
}

// Until a text is shown: the palette's window colour beneath a text, its button colour beneath a
// button's caption (which styles paint lighter, a gradient even: the caption is readable on both).
void TextColours::guess(Text& text, const QPalette& palette)
{
    if (text.kind != Kind::Button) {
        text.colour = Readable(text.wanted, palette.color(QPalette::Window), kRatio);
        return;
    }
    const QColor button = palette.color(QPalette::Button);
    text.colour = Readable(text.wanted, QList<QColor>{button, button.lighter(140)}, kRatio);
    text.disabled = Faded(text.colour, button);
}

// Rules select by object name, so a widget needs a name of its own: an empty one leaves a
// malformed selector, and two labels sharing a name would both take the later rule's colour.
QString TextColours::rules(const Text& text)
{
    const QString name = text.widget->objectName();
    switch (text.kind) {
    case Kind::Title: return QStringLiteral("QGroupBox#%1::title { color: %2; }\n").arg(name, text.colour.name());
    case Kind::Text: return QStringLiteral("QLabel#%1 { color: %2; }\n").arg(name, text.colour.name());
    case Kind::Button: break;
    }
    return QStringLiteral("QPushButton#%1 { color: %2; }\nQPushButton#%1:disabled { color: %3; }\n")
        .arg(name, text.colour.name(), text.disabled.name());
}

QString TextColours::styleSheet(const QPalette& palette)
{
    QString sheet;
    for (Text& text : m_texts) {
        // isVisible is also false while a parent is hidden, so texts in a window not yet shown are
        // guessed.
        if (text.widget->isVisible()) {
            measure(text);
        } else if (!text.measured) {
            // A guess leaves the measured flag unset, so it is renewed from the palette passed in
            // until the widget is first measured.
            guess(text, palette);
        }
        sheet += rules(text);
    }
    return sheet;
}

} // namespace veltrim::ui
