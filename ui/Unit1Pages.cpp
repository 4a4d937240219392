// The main window's widgets: the four pages, the warning and the exit button below them, each
// control under the name the window's handlers and tests know it by.
#include "ui/Unit1.h"

#include "ui/Fields.h"
#include "ui/StrengthMeter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace veltrim::ui {

namespace {

template <typename Widget, typename... Args>
Widget* make(const char* name, QWidget* parent, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    return make<QLabel>(name, parent, text);
}

// A field's caption: a screen reader names the field by it, and its mnemonic would reach the field.
void captionFor(QLabel* caption, QWidget* field)
{
    caption->setBuddy(field);
    field->setAccessibleName(caption->text());
}

QGroupBox* group(const char* name, const QString& title, QWidget* parent)
{
    return make<QGroupBox>(name, parent, title);
}

// A grid inside a group box, with small margins.
QGridLayout* gridIn(QWidget* box)
{
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    return grid;
}

// Lays widgets out in a group box: one column per list, each list from top to bottom. Room the group
// is given beyond its contents goes below them: a caption never moves away from its field.
void placeInColumns(QWidget* box, std::initializer_list<std::initializer_list<QWidget*>> columns)
{
    QGridLayout* grid = gridIn(box);
    int column = 0;
    int rows = 0;
    for (const auto& widgets : columns) {
        int row = 0;
        for (QWidget* widget : widgets) {
            grid->addWidget(widget, row++, column);
        }
        rows = std::max(rows, row);
        grid->setColumnStretch(column++, 1);
    }
    grid->setRowStretch(rows, 1);
}

// A page's contents, which scroll where the screen is too small for them (a large font at a large
// scale); the page's own background shows through.
class PageScroll : public QScrollArea {
public:
    explicit PageScroll(QWidget* page)
        : QScrollArea(page)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus); // the fields inside take it, and the view follows them
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        auto* contents = new QWidget;
        setWidget(contents);
        contents->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(this);
    }
    // All of the contents where the screen has room, not the scroll area's usual few lines.
    QSize sizeHint() const override { return widget()->sizeHint(); }
};

// The widget that holds a page's contents.
QWidget* scrolledContents(QWidget* page)
{
    return (new PageScroll(page))->widget();
}

// A page whose content lies in one frame with a caption; returns the frame.
QGroupBox* addFramedPage(QTabWidget* tabs, QWidget*& sheet, const char* sheetName, const char* frameName,
                         const QString& title)
{
    sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(sheetName));
    tabs->addTab(sheet, title);
    QWidget* contents = scrolledContents(sheet);
    QGroupBox* frame = group(frameName, title, contents);
    auto* page = new QVBoxLayout(contents);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(frame);
    return frame;
}

// The encryption and decryption frames: the file group, the directory group, and the options group
// with the start button beside it at the bottom.
void arrangeCipherFrame(QGroupBox* frame, QWidget* single, QWidget* directory, QWidget* options, QPushButton* start)
{
    start->setEnabled(false);
    auto* lower = new QHBoxLayout;
    lower->addWidget(options, 1);
    lower->addWidget(start, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(single);
    layout->addWidget(directory);
    // A page with fewer options than the other keeps its groups as tight and its button as low.
    layout->addStretch();
    layout->addLayout(lower);
}

} // namespace

void TForm1::buildPages()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    PageControl1 = make<QTabWidget>("PageControl1", central);
    // Every page's tab in full, never behind scroll arrows: the window is as wide as they need where
    // the screen has room, and only on a screen too narrow for them do their texts lose their ends.
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideRight);
    PageControl1->setAccessibleName(QStringLiteral("Страницы"));
    buildEncryptionPage();
    buildDecryptionPage();
    buildDestructionPage();
    buildInformationPage();
    for (int page = 0; page < PageControl1->count(); ++page) {
        PageControl1->setTabToolTip(page, PageControl1->tabText(page)); // for a tab whose text is cut
    }

    JvLabel8 = label("JvLabel8",
                     QStringLiteral("После шифрования, файл будет невозможно восстановить при утере пароля!!! "
                                    "Даже автор не сможет помочь"),
                     central);
    JvLabel8->setAlignment(Qt::AlignCenter);
    JvLabel8->setWordWrap(true);
    Button2 = make<QPushButton>("Button2", central, QStringLiteral("Выход"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(JvLabel8, 1);
    bottom->addWidget(Button2, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
}

void TForm1::buildEncryptionPage()
{
    GroupBox1 = addFramedPage(PageControl1, TabSheet5, "TabSheet5", "GroupBox1", QStringLiteral("Шифрование"));

    GroupBox7 = group("GroupBox7", QStringLiteral("Работа с одним файлом"), GroupBox1);
    JvLabel17 = label("JvLabel17", QStringLiteral("Выберите файл для шифрования"), GroupBox7);
    JvFilenameEdit1 = new FileNameEdit(QStringLiteral("JvFilenameEdit1"), GroupBox7);
    JvLabel18 = label("JvLabel18", QStringLiteral("Название шифрованного файла"), GroupBox7);
    JvEdit1 = make<QLineEdit>("JvEdit1", GroupBox7);
    placeInColumns(GroupBox7, {{JvLabel17, JvFilenameEdit1}, {JvLabel18, JvEdit1}});
    captionFor(JvLabel17, JvFilenameEdit1);
    captionFor(JvLabel18, JvEdit1);

    GroupBox8 = group("GroupBox8", QStringLiteral("Работа с каталогом"), GroupBox1);
    JvLabel19 = label("JvLabel19", QStringLiteral("Выберите каталог для шифрования"), GroupBox8);
    JvDirectoryEdit1 = new DirectoryEdit(QStringLiteral("JvDirectoryEdit1"), GroupBox8);
    placeInColumns(GroupBox8, {{JvLabel19, JvDirectoryEdit1}});
    captionFor(JvLabel19, JvDirectoryEdit1);

    GroupBox9 = group("GroupBox9", QStringLiteral("Опции шифрования"), GroupBox1);
    JvLabel20 = label("JvLabel20", QStringLiteral("Пароль для шифрования"), GroupBox9);
    JvEdit2 = new PasswordEdit(QStringLiteral("JvEdit2"), GroupBox9);
    JvLabel21 = label("JvLabel21", QStringLiteral("Повторите пароль"), GroupBox9);
    JvEdit5 = new PasswordEdit(QStringLiteral("JvEdit5"), GroupBox9);
    Strength1 = new StrengthMeter(QStringLiteral("Strength1"), JvEdit2, GroupBox9);
    PDJXPCheckBox1 =
        make<QCheckBox>("PDJXPCheckBox1", GroupBox9, QStringLiteral("Удалить исходный файл после шифрования"));
    placeInColumns(GroupBox9, {{JvLabel20, JvEdit2, JvLabel21, JvEdit5, Strength1, PDJXPCheckBox1}});
    captionFor(JvLabel20, JvEdit2);
    captionFor(JvLabel21, JvEdit5);

    Button10 = make<QPushButton>("Button10", GroupBox1, QStringLiteral("Шифрование"));
    arrangeCipherFrame(GroupBox1, GroupBox7, GroupBox8, GroupBox9, Button10);
}

void TForm1::buildDecryptionPage()
{
    GroupBox2 = addFramedPage(PageControl1, TabSheet6, "TabSheet6", "GroupBox2", QStringLiteral("Расшифровка"));

    GroupBox4 = group("GroupBox4", QStringLiteral("Работа с одним файлом"), GroupBox2);
    JvLabel2 = label("JvLabel2", QStringLiteral("Выберите файл для расшифрования"), GroupBox4);
    JvFilenameEdit2 = new FileNameEdit(QStringLiteral("JvFilenameEdit2"), GroupBox4);
    JvLabel1 = label("JvLabel1", QStringLiteral("Название расшифрованного файла"), GroupBox4);
    JvEdit3 = make<QLineEdit>("JvEdit3", GroupBox4);
    placeInColumns(GroupBox4, {{JvLabel2, JvFilenameEdit2}, {JvLabel1, JvEdit3}});
    captionFor(JvLabel2, JvFilenameEdit2);
    captionFor(JvLabel1, JvEdit3);

    GroupBox5 = group("GroupBox5", QStringLiteral("Работа с каталогом"), GroupBox2);
    JvLabel3 = label("JvLabel3", QStringLiteral("Выберите каталог для расшифрования"), GroupBox5);
    JvDirectoryEdit2 = new DirectoryEdit(QStringLiteral("JvDirectoryEdit2"), GroupBox5);
    placeInColumns(GroupBox5, {{JvLabel3, JvDirectoryEdit2}});
    captionFor(JvLabel3, JvDirectoryEdit2);

    GroupBox6 = group("GroupBox6", QStringLiteral("Опции расшифрования"), GroupBox2);
    JvLabel4 = label("JvLabel4", QStringLiteral("Пароль для расшифрования"), GroupBox6);
    JvEdit4 = new PasswordEdit(QStringLiteral("JvEdit4"), GroupBox6);
    placeInColumns(GroupBox6, {{JvLabel4, JvEdit4}});
    captionFor(JvLabel4, JvEdit4);

    Button1 = make<QPushButton>("Button1", GroupBox2, QStringLiteral("Расшифрование"));
    arrangeCipherFrame(GroupBox2, GroupBox4, GroupBox5, GroupBox6, Button1);
}

void TForm1::buildDestructionPage()
{
    GroupBox3 =
        addFramedPage(PageControl1, TabSheet7, "TabSheet7", "GroupBox3", QStringLiteral("Удаление без восстановления"));

    JvLabel9 = label("JvLabel9", QStringLiteral("Выберите файл для полного удаления"), GroupBox3);
    JvFilenameEdit3 = new FileNameEdit(QStringLiteral("JvFilenameEdit3"), GroupBox3);
    JvLabel15 = label("JvLabel15", QStringLiteral("Выберите каталог для полного удаления"), GroupBox3);
    JvDirectoryEdit3 = new DirectoryEdit(QStringLiteral("JvDirectoryEdit3"), GroupBox3);
    JvLabel16 = label("JvLabel16", QStringLiteral("Восстановление будет невозможно"), GroupBox3);
    Button4 = make<QPushButton>("Button4", GroupBox3, QStringLiteral("Удалить навсегда"));
    Button4->setEnabled(false);
    captionFor(JvLabel9, JvFilenameEdit3);
    captionFor(JvLabel15, JvDirectoryEdit3);
    // The warning beside it is what a user who cannot see it must hear too.
    Button4->setAccessibleDescription(JvLabel16->text());

    auto* lower = new QHBoxLayout;
    lower->addStretch();
    lower->addWidget(JvLabel16);
    lower->addSpacing(12);
    lower->addWidget(Button4);
    auto* frame = new QVBoxLayout(GroupBox3);
    frame->setContentsMargins(10, 8, 10, 10);
    frame->setSpacing(3);
    frame->addWidget(JvLabel9);
    frame->addWidget(JvFilenameEdit3);
    frame->addSpacing(10);
    frame->addWidget(JvLabel15);
    frame->addWidget(JvDirectoryEdit3);
    frame->addStretch();
    frame->addLayout(lower);
}

void TForm1::buildInformationPage()
{
    TabSheet8 = new QWidget;
    TabSheet8->setObjectName(QStringLiteral("TabSheet8"));
    PageControl1->addTab(TabSheet8, QStringLiteral("Информация"));
    QWidget* contents = scrolledContents(TabSheet8);

    JvGroupBox3 = group("JvGroupBox3", QStringLiteral("Интеграция программы в проводник"), contents);
    Button5 = make<QPushButton>("Button5", JvGroupBox3, QStringLiteral("Регистрация расширения \"ciphered\""));
    Button6 = make<QPushButton>("Button6", JvGroupBox3, QStringLiteral("Удалить расширения \"ciphered\""));
    Button7 = make<QPushButton>("Button7", JvGroupBox3, QStringLiteral("Добавить в меню"));
    Button8 = make<QPushButton>("Button8", JvGroupBox3, QStringLiteral("Удалить из меню"));
    JvLabel7 = label("JvLabel7",
                     QStringLiteral("Перед регистрацией расширения необходимо скопировать файл программы в папку, "
                                    "из которой программа будет запускаться"),
                     JvGroupBox3);
    JvLabel7->setAlignment(Qt::AlignCenter);
    JvLabel7->setWordWrap(true);
    // One button above the other: the group and the shortcut button beside it fit a narrow window.
    auto* buttons = new QVBoxLayout(JvGroupBox3);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->setSpacing(6);
    for (QWidget* widget : std::initializer_list<QWidget*>{Button5, Button6, Button7, Button8, JvLabel7}) {
        buttons->addWidget(widget);
    }

    Button9 = make<QPushButton>("Button9", contents, QStringLiteral("Создать ярлык на рабочем столе"));

    // What the format cannot hide, told before a user relies on it.
    JvLabel5 = label("JvLabel5",
                     QStringLiteral("Формат .ciphered шифрует файл блоками по 8 байт: последние (длина mod 8) байт "
                                    "каждого файла остаются открытыми, а файл от 1 до 7 байт записывается без "
                                    "изменений. Такой файл программа не называет зашифрованным и после шифрования "
                                    "не уничтожает."),
                     contents);
    JvLabel5->setWordWrap(true);

    // The shortcut button beside the group, at its top.
    auto* row = new QHBoxLayout;
    row->addWidget(JvGroupBox3, 1);
    row->addWidget(Button9, 0, Qt::AlignTop);
    auto* page = new QVBoxLayout(contents);
    page->setContentsMargins(8, 8, 8, 8);
    page->addLayout(row);
    page->addSpacing(8);
    page->addWidget(JvLabel5);
    page->addStretch();
}

} // namespace veltrim::ui
