// Every window gives each of its controls the room its text needs, at the user's font and scale:
// no label, field or button is cut, no tab hides behind scroll arrows, and nothing lies outside its
// parent but a page's contents that scroll; every window fits the screen's free area, the captions
// stay with their fields however large the main window is made, and the quick dialogs stand in the
// middle of the screen. Run at 100 % here and, by the test list, at 100 %, 150 % and 200 % of a screen
// of 1280 x 900 pixels.
#include "support/QtPrinters.h"
#include "support/Screenshot.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace veltrim;
using test::saveShot;

namespace {

std::string nameOf(const QWidget* widget)
{
    return (widget->window()->objectName() + u'/' + widget->objectName() + u' ' + widget->metaObject()->className())
        .toStdString();
}

// The room a control needs to show all it holds.
QSize needed(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
            return {}; // a path that elides itself to the width it gets
        }
        if (label->wordWrap()) {
            return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
        }
        return label->sizeHint();
    }
    if (qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QGroupBox*>(widget) != nullptr) {
        return widget->minimumSizeHint().expandedTo(qobject_cast<QGroupBox*>(widget) ? QSize() : widget->sizeHint());
    }
    if (qobject_cast<QLineEdit*>(widget) != nullptr) {
        return {widget->minimumSizeHint().width(), widget->sizeHint().height()};
    }
    return {};
}

void expectEverythingFits(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // The buttons inside a field are placed by the field itself, at the size of their icons.
        if (!widget->isVisibleTo(window) || widget->isWindow()
            || qobject_cast<QLineEdit*>(widget->parentWidget()) != nullptr) {
            continue;
        }
        const QSize need = needed(widget);
        EXPECT_GE(widget->width(), need.width()) << nameOf(widget);
        EXPECT_GE(widget->height(), need.height()) << nameOf(widget);
        if (auto* scroll = qobject_cast<QScrollArea*>(widget->parentWidget()->parentWidget());
            scroll != nullptr && scroll->widget() == widget) {
            // Larger than its view only as far as it scrolls.
            EXPECT_GE(scroll->horizontalScrollBar()->maximum(), widget->width() - scroll->viewport()->width())
                << nameOf(widget);
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), widget->height() - scroll->viewport()->height())
                << nameOf(widget);
            continue;
        }
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << nameOf(widget);
    }
    // Only a screen too narrow for the tabs cuts their texts.
    if (window->width() < window->sizeHint().width()) {
        return;
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        for (int i = 0; i < bar->count(); ++i) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                << bar->tabText(i).toStdString();
        }
    }
}

void expectOnTheScreen(QWidget* window)
{
    const QRect room = window->screen()->availableGeometry();
    EXPECT_LE(window->frameGeometry().width(), room.width()) << window->objectName().toStdString();
    EXPECT_LE(window->frameGeometry().height(), room.height()) << window->objectName().toStdString();
    EXPECT_LE(window->minimumWidth(), room.width()) << window->objectName().toStdString();
    EXPECT_LE(window->minimumHeight(), room.height()) << window->objectName().toStdString();
}

class Fit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        m_font = QApplication::font();
        QFont font = m_font;
        font.setPointSize(GetParam());
        QApplication::setFont(font);
    }
    void TearDown() override { QApplication::setFont(m_font); }

private:
    QFont m_font;
};

} // namespace

TEST_P(Fit, TheMainWindowAndEachPage)
{
    ui::TForm1 form;
    form.show();
    EXPECT_GE(form.height(), std::min(366, form.screen()->availableGeometry().height()));
    expectOnTheScreen(&form);
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        SCOPED_TRACE(form.PageControl1->tabText(page).toStdString());
        form.PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        expectEverythingFits(&form);
        saveShot(&form, QStringLiteral("main-%1-%2pt").arg(page).arg(GetParam()));
    }
    // The user may make it larger, never smaller than its contents.
    EXPECT_GT(form.maximumWidth(), form.width());
    form.resize(200, 150);
    QApplication::processEvents();
    EXPECT_GE(form.width(), form.minimumSizeHint().width());
    expectEverythingFits(&form);
}

TEST_P(Fit, TheQuickDialogsAndTheProgressWindow)
{
    ui::TForm1 form1; // the dialogs use the main window's services
    ui::Form1 = &form1;
    ui::TForm2 decryption;
    ui::TForm3 encryption;
    ui::ProgressWindow progress;
    for (QWidget* window :
         {static_cast<QWidget*>(&decryption), static_cast<QWidget*>(&encryption), static_cast<QWidget*>(&progress)}) {
        window->show();
        QApplication::processEvents();
        expectEverythingFits(window);
        expectOnTheScreen(window);
        saveShot(window, window->objectName() + QStringLiteral("-%1pt").arg(GetParam()));
        if (window != &progress) { // placed when work begins
            const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
            EXPECT_LE(offCentre.manhattanLength(), 2) << window->objectName().toStdString();
        }
        window->hide();
    }
    ui::Form1 = nullptr;
}

// Each caption's field lies just under it, at the window's smallest size and however large the user
// makes it.
TEST_P(Fit, CaptionsStayWithTheirFields)
{
    ui::TForm1 form;
    form.show();
    const QSize smallest = form.minimumSize();
    const QSize room = form.screen()->availableGeometry().size();
    for (const QSize size : {smallest, QSize(smallest.width() * 3 / 2, smallest.height() * 3 / 2), smallest * 2,
                             QSize(smallest.width(), room.height()), room}) {
        form.resize(size);
        for (int page = 0; page < 3; ++page) {
            form.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            SCOPED_TRACE(std::to_string(form.width()) + "x" + std::to_string(form.height()) + " page "
                         + std::to_string(page));
            for (QLabel* caption : form.PageControl1->widget(page)->findChildren<QLabel*>()) {
                QWidget* field = caption->buddy();
                if (field == nullptr) {
                    continue;
                }
                const QRect below = caption->geometry().translated(caption->parentWidget()->mapTo(&form, QPoint()));
                const QRect at = field->geometry().translated(field->parentWidget()->mapTo(&form, QPoint()));
                EXPECT_GE(at.top() - below.bottom(), 0) << caption->objectName().toStdString();
                EXPECT_LE(at.top() - below.bottom(), 8) << caption->objectName().toStdString();
                EXPECT_LE(std::abs(at.left() - below.left()), 2) << caption->objectName().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Points, Fit, ::testing::Values(9, 10, 11, 12),
                         [](const ::testing::TestParamInfo<int>& point) { return std::to_string(point.param) + "pt"; });
