// The main window's style: captions and warnings in bold, and the coloured texts measured again on
// what lies beneath them as pages are first shown and as the desktop's theme changes.
#include "ui/Unit1.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace veltrim::ui {

namespace {

// What the colours leave as it is: the frames' captions and the warnings in bold, the tabs' room.
const QString kFixedStyle =
    QStringLiteral("QGroupBox#GroupBox1, QGroupBox#GroupBox2, QGroupBox#GroupBox3 { font-weight: bold; }\n"
                   "QLabel#JvLabel8, QLabel#JvLabel16 { font-weight: bold; }\n"
                   "QTabBar::tab { padding: 4px 7px; }\n");

} // namespace

void TForm1::colourPages()
{
    for (QGroupBox* box : {GroupBox1, GroupBox7, GroupBox8, GroupBox9}) {
        m_colours.addTitle(box, QColor(0xff, 0x00, 0x00));
    }
    for (QGroupBox* box : {GroupBox2, GroupBox4, GroupBox5, GroupBox6}) {
        m_colours.addTitle(box, QColor(0x00, 0x80, 0x80));
    }
    m_colours.addTitle(GroupBox3, QColor(0x00, 0x00, 0x80));
    m_colours.addText(JvLabel8, QColor(0x80, 0x00, 0x80));
    m_colours.addText(JvLabel16, QColor(0xff, 0x00, 0x00));
    m_colours.addButton(Button10, QColor(0xff, 0x00, 0x00));
    m_colours.addButton(Button1, QColor(0xff, 0x00, 0x00));
    m_colours.addButton(Button4, QColor(0x80, 0x00, 0x00));
    colourTexts();
    // A page is laid out when it is first shown: its texts are measured then.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::colourTexts);
}

void TForm1::colourTexts()
{
    if (const QString style = kFixedStyle + m_colours.styleSheet(palette()); style != styleSheet()) {
        m_colouring = true;
        setStyleSheet(style);
        m_colouring = false;
    }
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A desktop that switches between a light and a dark theme changes the palette under the colours.
    if (event->type() == QEvent::PaletteChange || (event->type() == QEvent::StyleChange && !m_colouring)) {
        m_colours.forget();
        colourTexts();
    }
}

} // namespace veltrim::ui
