// The page colours, the quick dialogs' blue path and the start buttons, read from screenshots of the
// windows: each text keeps at least 4.5:1 against the background it is drawn on, under the palettes
// of the common desktop themes and at every usual font size, and a disabled start button stays
// plainly fainter than an enabled one. The screenshots are kept in the build tree (see kShots).
#include "startup/Startup.h"
#include "support/QtPrinters.h"
#include "ui/Colours.h"
#include "ui/Fields.h"
#include "ui/TextColours.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

using namespace veltrim;

namespace {

// The contrast of a rendered text: its most contrasting pixel against the most common one, which is
// the background.
double contrastIn(const QImage& shot)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const auto background = std::max_element(counts.begin(), counts.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
    double best = 1;
    for (const auto& [pixel, count] : counts) {
        best = std::max(best, ui::ContrastRatio(QColor(pixel), QColor(background->first)));
    }
    return best;
}

double renderedContrast(QWidget* widget, const QRect& area)
{
    return contrastIn(widget->grab(area).toImage());
}

// The same in a screenshot of the whole window, as it is on the screen: a widget's own rendering would
// put its palette's colour beneath it, not the tab page's or the group's.
double shownContrast(QWidget* widget, const QRect& area)
{
    QWidget* window = widget->window();
    return contrastIn(window->grab(QRect(widget->mapTo(window, area.topLeft()), area.size())).toImage());
}

// Inside the button's outline.
QRect faceOf(QPushButton* button)
{
    // The outline could contrast more than the text and be measured in its place. A button of 100
    // by 30 leaves a face of 92 by 22.
    return button->rect().adjusted(4, 4, -4, -4);
}

// A palette as qt6ct keeps it: the colours of each role in QPalette::ColorRole order, #AARRGGBB.
QPalette fromColourScheme(const char* active, const char* disabled)
{
    QPalette palette;
    const auto fill = [&](QPalette::ColorGroup group, const char* colours) {
        const QStringList list = QString::fromLatin1(colours).split(QStringLiteral(", "));
        for (int role = 0; role < list.size(); ++role) {
            palette.setColor(group, static_cast<QPalette::ColorRole>(role), QColor::fromString(list[role]));
        }
    };
    fill(QPalette::Active, active);
    fill(QPalette::Inactive, active);
    fill(QPalette::Disabled, disabled);
    return palette;
}

// qt6ct's stock "darker" scheme, from the qt6ct package's colors/darker.conf (version 0.7).
QPalette qt6ctDarker()
{
    return fromColourScheme(
        "#ffffffff, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, #ffffffff, #ffffffff, #ffffffff, "
        "#ff3d3d3d, #ff222020, #ffe7e4e0, #ff12608a, #fff9f9f9, #ff0986d3, #ffa70b06, #ff5c5b5a, #ffffffff, "
        "#ff3f3f36, #ffffffff, #80ffffff",
        "#ff808080, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, #ff808080, #ffffffff, #ff808080, "
        "#ff3d3d3d, #ff222020, #ffe7e4e0, #ff12608a, #ff808080, #ff0986d3, #ffa70b06, #ff5c5b5a, #ffffffff, "
        "#ff3f3f36, #ffffffff, #80ffffff");
}

// A palette made of a window, a view (base), a button and a text colour, the shades derived from the
// button's colour as the toolkit does.
QPalette themed(QColor window, QColor base, QColor button, QColor text, QColor disabledText, QColor highlight)
{
    QPalette palette(button, window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = group == QPalette::Disabled ? disabledText : text;
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::Text, shown);
        palette.setColor(group, QPalette::ButtonText, shown);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        palette.setColor(group, QPalette::ToolTipBase, button);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    return palette;
}

// Plasma's Breeze Dark colour scheme: its window, view and button backgrounds and its text.
QPalette breezeDarkLike()
{
    return themed(QColor(0x2a, 0x2e, 0x32), QColor(0x1b, 0x1e, 0x20), QColor(0x31, 0x36, 0x3b),
                  QColor(0xfc, 0xfc, 0xfc), QColor(0x6e, 0x74, 0x7a), QColor(0x3d, 0xae, 0xe9));
}

// GTK's Adwaita-dark as the toolkit's GTK theme takes it: theme_bg_color for the window, the entries'
// background for the base, the buttons' face, theme_fg_color, insensitive_fg_color.
QPalette adwaitaDarkLike()
{
    return themed(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d), QColor(0x3a, 0x3a, 0x3a),
                  QColor(0xee, 0xee, 0xec), QColor(0x91, 0x91, 0x90), QColor(0x15, 0x53, 0x9e));
}

// A plain dark palette, darker fields than the window.
QPalette plainDark()
{
    return themed(QColor(0x2b, 0x2b, 0x2b), QColor(0x1e, 0x1e, 0x1e), QColor(0x3a, 0x3a, 0x3a),
                  QColor(0xee, 0xee, 0xee), QColor(0x80, 0x80, 0x80), QColor(0x30, 0x8c, 0xc6));
}

QPalette lightFusion()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// Where the screenshots of every page go, one folder per theme.
const QString kShots = QStringLiteral(VELTRIM_ARTEFACTS "/themes");

struct Theme {
    const char* name;
    QPalette (*palette)();
};

class OnTheme : public ::testing::TestWithParam<Theme> {
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette();
        m_font = QApplication::font();
        QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override
    {
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

    static void setPointSize(int points)
    {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    static void keepShot(QWidget* window, const QString& name)
    {
        const QString folder = kShots + u'/' + QString::fromLatin1(GetParam().name);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().save(folder + u'/' + name + QStringLiteral(".png"))) << folder.toStdString();
    }

private:
    QPalette m_palette;
    QFont m_font;
};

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

TEST_P(OnTheme, EveryColouredTextIsReadableWhereItIsDrawn)
{
    for (const int points : {9, 10, 11, 12}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        setPointSize(points);
        ui::TForm1 form;
        form.show();
        const auto expectReadable = [](QWidget* widget, const QRect& area) {
            EXPECT_GE(shownContrast(widget, area), 4.5) << widget->objectName().toStdString();
        };
        const auto expectStartButton = [&](QPushButton* start, QLineEdit* field) {
            const double disabled = shownContrast(start, faceOf(start));
            field->setText(QStringLiteral("/"));
            ASSERT_TRUE(start->isEnabled());
            const double enabled = shownContrast(start, faceOf(start));
            field->clear();
            EXPECT_GE(enabled, 4.5) << start->objectName().toStdString();
            EXPECT_GE(enabled - disabled, 1.5) << start->objectName().toStdString();
        };
        const auto pageShot = [&](int page) { keepShot(&form, QStringLiteral("main-%1-%2pt").arg(page).arg(points)); };

        form.PageControl1->setCurrentIndex(0);
        for (QGroupBox* box : {form.GroupBox1, form.GroupBox7, form.GroupBox8, form.GroupBox9}) {
            expectReadable(box, ui::GroupTitleRect(box));
        }
        expectReadable(form.JvLabel8, form.JvLabel8->rect());
        expectStartButton(form.Button10, form.JvFilenameEdit1);
        pageShot(0);

        form.PageControl1->setCurrentIndex(1);
        for (QGroupBox* box : {form.GroupBox2, form.GroupBox4, form.GroupBox5, form.GroupBox6}) {
            expectReadable(box, ui::GroupTitleRect(box));
        }
        expectStartButton(form.Button1, form.JvFilenameEdit2);
        pageShot(1);

        form.PageControl1->setCurrentIndex(2);
        expectReadable(form.GroupBox3, ui::GroupTitleRect(form.GroupBox3));
        expectReadable(form.JvLabel16, form.JvLabel16->rect());
        expectStartButton(form.Button4, form.JvFilenameEdit3);
        pageShot(2);

        form.PageControl1->setCurrentIndex(3);
        pageShot(3);

        // The pickers' icons stand out on the field's background (3:1 for a graphic).
        const QPalette palette = QApplication::palette();
        for (QLineEdit* field :
             {static_cast<QLineEdit*>(form.JvFilenameEdit1), static_cast<QLineEdit*>(form.JvDirectoryEdit1)}) {
            QImage onField(32, 32, QImage::Format_RGB32);
            onField.fill(palette.color(QPalette::Base));
            QPainter(&onField).drawPixmap(0, 0, field->actions().front()->icon().pixmap(32, 32));
            QLabel shown;
            shown.setPixmap(QPixmap::fromImage(onField));
            shown.resize(32, 32);
            EXPECT_GE(renderedContrast(&shown, shown.rect()), 3.0) << field->objectName().toStdString();
        }

        ui::Form1 = &form;
        startup::CommandLinePath = startup::JoinCommandLine({"/home/user/Документы/отчёт.odt.ciphered"});
        ui::TForm2 dialog;
        dialog.show();
        expectReadable(dialog.JvLabel3, dialog.JvLabel3->rect());
        keepShot(&dialog, QStringLiteral("decryption-%1pt").arg(points));
        ui::Form1 = nullptr;
    }
}

// A desktop that turns dark while the window is open: the texts follow, the pages behind the shown
// one included once they are shown.
TEST(Colours, TheTextsFollowAPaletteChangedWhileShown)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(lightFusion());
    ui::TForm1 form;
    form.show();
    form.PageControl1->setCurrentIndex(2);
    QApplication::setPalette(qt6ctDarker());
    EXPECT_GE(shownContrast(form.JvLabel16, form.JvLabel16->rect()), 4.5);
    form.PageControl1->setCurrentIndex(0);
    EXPECT_GE(shownContrast(form.GroupBox7, ui::GroupTitleRect(form.GroupBox7)), 4.5);
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(Themes, OnTheme,
                         ::testing::Values(Theme{"light", lightFusion}, Theme{"qt6ct-darker", qt6ctDarker},
                                           Theme{"breeze-dark", breezeDarkLike}, Theme{"adwaita-dark", adwaitaDarkLike},
                                           Theme{"plain-dark", plainDark}),
                         [](const ::testing::TestParamInfo<Theme>& theme) {
                             std::string name = theme.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
