// The page colours, the quick dialogs' blue path and the start buttons, as rendered: each text keeps
// at least 4.5:1 against its own background under a light and a dark palette, and a disabled start
// button stays plainly fainter than an enabled one.
#include "startup/Startup.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"
#include "ui/Colours.h"
#include "ui/Fields.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace veltrim;

namespace {

// The contrast of a rendered text: its most contrasting pixel against the most common one, which is
// the background.
double renderedContrast(QWidget* widget, const QRect& area)
{
    // RGB32 has no varying alpha, so pixels of the same colour fall under the same key in the map.
    const QImage image = widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // The area must contain at least one pixel, as the iterator is dereferenced below. It must
    // also be mostly background: if the glyphs covered more pixels of one colour, the roles would
    // be swapped.
    const auto background = std::max_element(counts.begin(), counts.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
    // 1 is the lowest possible ratio and stays the result for an area of a single colour. Taking
    // the maximum picks the solid core of a stroke over its blended, antialiased edges.
    double best = 1;
    for (const auto& [pixel, count] : counts) {
        best = std::max(best, ui::ContrastRatio(QColor(pixel), QColor(background->first)));
    }
    return best;
}

// Asks the style where it puts the title, so the measurement leaves out the box's contents. The
// option is filled by hand because QGroupBox::initStyleOption is protected.
QRect titleOf(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// Inside the button's outline.
QRect faceOf(QPushButton* button)
{
    // The outline could contrast more than the text and be measured in its place. A button of 100
    // by 30 leaves a face of 92 by 22.
    return button->rect().adjusted(4, 4, -4, -4);
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    // These follow the calls without a group, which set the colour for all groups and would
    // overwrite the disabled ones.
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return dark;
}

} // namespace

TEST(Colours, ReadableKeepsTheHueAndReachesTheRatio)
{
    for (const QColor background : {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0x2b, 0x2b, 0x2b),
                                    QColor(Qt::black), QColor(0x80, 0x80, 0x80)}) {
        for (const char* wanted : {"#ff0000", "#008080", "#000080", "#800080", "#0000ff", "#800000"}) {
            SCOPED_TRACE(background.name().toStdString() + " " + wanted);
            const QColor colour = ui::Readable(QColor(QString::fromLatin1(wanted)), background);
            EXPECT_GE(ui::ContrastRatio(colour, background), 4.5);
            // Hue runs from 0 to 1, so the tolerance is 3.6 degrees of the colour wheel.
            EXPECT_NEAR(colour.toHsl().hslHueF(), QColor(QString::fromLatin1(wanted)).toHsl().hslHueF(), 0.01);
            // About 2:1 (a hue darker than mid-grey stays a little above it on a mid-grey background).
            const double faded = ui::ContrastRatio(ui::Faded(colour, background), background);
            EXPECT_LE(faded, 2.25);
            EXPECT_GE(ui::ContrastRatio(colour, background) - faded, 2.0);
        }
    }
}

TEST(Colours, EveryColouredTextIsReadableOnLightAndDark)
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that run later in this process.
    const QPalette before = QApplication::palette();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto& [name, palette] :
         {std::pair{"light", fusion->standardPalette()}, std::pair{"dark", darkPalette()}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        // Built after the palette is set and anew for each one, so no colour worked out for the
        // other palette is carried over.
        ui::TForm1 form;
        form.show();
        const auto expectReadable = [](QWidget* widget, const QRect& area) {
            EXPECT_GE(renderedContrast(widget, area), 4.5) << widget->objectName().toStdString();
        };
        // The field must be empty on entry, as the first measurement is of the disabled button;
        // text in the field enables it, and clearing the field restores the start state. A failing
        // ASSERT_TRUE leaves only this lambda, so the test still goes on to restore the palette.
        const auto expectStartButton = [&](QPushButton* start, QLineEdit* field) {
            const double disabled = renderedContrast(start, faceOf(start));
            field->setText(QStringLiteral("/"));
            ASSERT_TRUE(start->isEnabled());
            const double enabled = renderedContrast(start, faceOf(start));
            field->clear();
            EXPECT_GE(enabled, 4.5) << start->objectName().toStdString();
            EXPECT_GE(enabled - disabled, 1.5) << start->objectName().toStdString();
        };

        form.PageControl1->setCurrentIndex(0);
        for (QGroupBox* box : {form.GroupBox1, form.GroupBox7, form.GroupBox8, form.GroupBox9}) {
            expectReadable(box, titleOf(box));
        }
        expectReadable(form.JvLabel8, form.JvLabel8->rect());
        expectStartButton(form.Button10, form.JvFilenameEdit1);

        test::saveShot(&form, QStringLiteral("colours-%1-main-0").arg(QString::fromLatin1(name)));

        // A page is made current before its controls are measured, so that they are shown and laid
        // out when grabbed.
        form.PageControl1->setCurrentIndex(1);
        for (QGroupBox* box : {form.GroupBox2, form.GroupBox4, form.GroupBox5, form.GroupBox6}) {
            expectReadable(box, titleOf(box));
        }
        expectStartButton(form.Button1, form.JvFilenameEdit2);

        form.PageControl1->setCurrentIndex(2);
        expectReadable(form.GroupBox3, titleOf(form.GroupBox3));
        expectReadable(form.JvLabel16, form.JvLabel16->rect());
        expectStartButton(form.Button4, form.JvFilenameEdit3);

        // The pickers' icons stand out on the field's background (3:1 for a graphic).
        for (QLineEdit* field :
             {static_cast<QLineEdit*>(form.JvFilenameEdit1), static_cast<QLineEdit*>(form.JvDirectoryEdit1)}) {
            QImage onField(32, 32, QImage::Format_RGB32);
            onField.fill(palette.color(QPalette::Base));
            // The icon is drawn over the field's Base colour because its transparent parts have no
            // background of their own. The temporary painter ends with this statement, so the
            // image is free to be converted below; the label only gives renderedContrast a widget
            // to grab.
            QPainter(&onField).drawPixmap(0, 0, field->actions().front()->icon().pixmap(32, 32));
            QLabel shown;
            shown.setPixmap(QPixmap::fromImage(onField));
            shown.resize(32, 32);
            EXPECT_GE(renderedContrast(&shown, shown.rect()), 3.0) << field->objectName().toStdString();
        }

        // Form1 and the command line are in place before the dialog is built and shown, as they
        // are at start-up.
        ui::Form1 = &form;
        startup::CommandLinePath = startup::JoinCommandLine({"/home/user/Документы/отчёт.odt.ciphered"});
        ui::TForm2 dialog;
        dialog.show();
        expectReadable(dialog.JvLabel3, dialog.JvLabel3->rect());
        test::saveShot(&dialog, QStringLiteral("colours-%1-decryption").arg(QString::fromLatin1(name)));
        // The form is local to this pass of the loop, so the global pointer is cleared before it
        // can dangle.
        ui::Form1 = nullptr;
    }
    QApplication::setPalette(before);
}
