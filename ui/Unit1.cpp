#include "ui/Unit1.h"

#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "files/FolderFiles.h"
#include "files/PathRules.h"
#include "files/Unprotected.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "shell/FileType.h"
#include "shell/LauncherTrust.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/EnterKey.h"
#include "ui/Fields.h"
#include "ui/JudgedDecryption.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordRepeat.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
#include "ui/QuickStart.h"
#include "ui/ScreenRoom.h"
#include "ui/StrengthMeter.h"
#include "ui/Toolkit.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/UnprotectedTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace veltrim::ui {

TForm1* Form1 = nullptr;

namespace {

// What the colours leave as it is: the frames' captions and the warnings in bold, the tabs' room.
const QString kFixedStyle =
    QStringLiteral("QGroupBox#GroupBox1, QGroupBox#GroupBox2, QGroupBox#GroupBox3 { font-weight: bold; }\n"
                   "QLabel#JvLabel8, QLabel#JvLabel16 { font-weight: bold; }\n"
                   "QTabBar::tab { padding: 4px 7px; }\n");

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

// Enter in a password box works as the page's start button while that is enabled.
void startOnEnter(QLineEdit* field, QPushButton* start)
{
    QObject::connect(field, &QLineEdit::returnPressed, start, [start] {
        if (start->isEnabled()) {
            start->click();
        }
    });
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The program's first window: every other one is shown with it.
    PressFocusedButtonsOnEnter();
    setWindowTitle(QString::fromUtf8(startup::kApplicationTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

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

    JvProgressDialog1 = new ProgressWindow(this);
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
    // 520 x 366 at an 8-point font; the layouts make it larger where the user's font needs more, and
    // the user may enlarge it. Never larger than the screen's free area: the pages scroll there.
    const QSize room = RoomOnScreen(this);
    // Where the screen is too narrow for the pages, the fields' captions wrap (only there: a wrapping
    // label asks for more height than its one line).
    if (sizeHint().width() > room.width()) {
        for (QLabel* caption : findChildren<QLabel*>()) {
            if (caption->buddy() != nullptr) {
                caption->setWordWrap(true);
            }
        }
    }
    setMinimumSize(sizeHint().boundedTo(room));
    resize(QSize(520, 366).expandedTo(sizeHint()).boundedTo(room));
    CentreOnScreen(this);

    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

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

void TForm1::connectHandlers()
{
    connect(JvFilenameEdit1, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit1Change);
    connect(JvDirectoryEdit1, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit1Change);
    connect(JvFilenameEdit2, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit2Change);
    connect(JvDirectoryEdit2, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit2Change);
    connect(JvFilenameEdit3, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit3Change);
    connect(JvDirectoryEdit3, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit3Change);

    connectStartButton(Button10, &TForm1::PDJXPButton1Click, JvEdit2, {JvFilenameEdit1, JvDirectoryEdit1});
    startOnEnter(JvEdit5, Button10);
    connectStartButton(Button1, &TForm1::PDJXPButton2Click, JvEdit4, {JvFilenameEdit2, JvDirectoryEdit2});
    connectStartButton(Button4, &TForm1::PDJXPButton5Click, nullptr, {JvFilenameEdit3, JvDirectoryEdit3});
    connect(Button2, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton4Click); });
    connect(Button5, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton6Click); });
    connect(Button6, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton7Click); });
    connect(Button7, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton8Click); });
    connect(Button8, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton9Click); });
    connect(Button9, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton3Click); });
}

namespace {

void focusFirstEnabled(const std::vector<QWidget*>& fields)
{
    for (QWidget* field : fields) {
        if (field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

// Enter in the page's password box works as its start button while that is enabled. When a click
// leaves the start button disabled, focus goes back to the page's first field: it would otherwise
// move on to "Выход", where a Space ends the program.
void TForm1::connectStartButton(QPushButton* start, void (TForm1::*handler)(), QLineEdit* password,
                                std::initializer_list<QWidget*> fields)
{
    connect(start, &QPushButton::clicked, this, [this, start, handler, fields = std::vector<QWidget*>(fields)] {
        runClick(handler);
        if (!start->isEnabled()) {
            focusFirstEnabled(fields);
        }
    });
    if (password != nullptr) {
        startOnEnter(password, start);
    }
}

void TForm1::FormCreate()
{
    startup::MenuCommand = shell::BuildMenuCommand(platform::RunningProgramPath());
}

bool TForm1::FormShow()
{
    startup::CommandLinePath = startup::JoinCommandLine(startup::ProgramParameters);
    if (startup::ChooseStartMode(startup::CommandLinePath) == startup::StartMode::Window) {
        return true;
    }
    ShowQuickDialog(this);
    close();
    return false;
}

void TForm1::WipeFile(const std::string& path)
{
    const auto status = platform::StatusAt(path);
    platform::WipeReach reach{};
    const files::WipeProgress progress = JvProgressDialog1->wipeProgress(path);
    JvProgressDialog1->run([&] { reach = files::WipeFile(path, {}, progress); }, ProgressWindow::SingleWipe);
    if (status && status->identity.links > 1) {
        m_notices << QString::fromStdString(files::OtherNamesText(path, status->identity.links));
    }
    NoticeReach(reach);
}

void TForm1::WipeFile(const files::Transformed& copy, ProgressWindow* window)
{
    if (window == nullptr) {
        window = JvProgressDialog1;
    }
    platform::WipeReach reach{};
    const files::WipeProgress progress = window->wipeProgress(copy.source);
    window->run(
        [&] {
            files::MakeDurable({copy});
            reach = files::WipeSource(copy, progress);
        },
        ProgressWindow::SingleWipe);
    if (copy.sourceIdentity.links > 1) {
        m_notices << QString::fromStdString(files::OtherNamesText(copy.source, copy.sourceIdentity.links));
    }
    NoticeReach(reach);
}

void TForm1::NoticeReach(platform::WipeReach reach)
{
    if (const std::string text = files::WipeReachText(reach, 1); !text.empty()) {
        m_notices << QString::fromStdString(text);
    }
}

QStringList TForm1::TakeNotices()
{
    return std::exchange(m_notices, {});
}

void TForm1::ShowNotices(QWidget* parent)
{
    for (const QString& notice : TakeNotices()) {
        ShowInformation(parent, notice);
    }
}

QString TForm1::withNotices(const QString& text)
{
    QString result = text;
    for (const QString& notice : TakeNotices()) {
        result += u'\n' + notice;
    }
    return result;
}

// Change rules: the file and directory fields of a page exclude each other, and the start button
// follows the field changed last.

namespace {

void followField(bool empty, QPushButton* start, QWidget* otherField)
{
    start->setEnabled(!empty);
    otherField->setEnabled(empty);
}

} // namespace

void TForm1::JvFilenameEdit1Change()
{
    const QString value = JvFilenameEdit1->value();
    JvEdit1->setText(QString::fromStdString(files::EncryptedName(value.toStdString())));
    followField(value.isEmpty(), Button10, JvDirectoryEdit1);
}

void TForm1::JvDirectoryEdit1Change()
{
    followField(JvDirectoryEdit1->text().isEmpty(), Button10, JvFilenameEdit1);
}

void TForm1::JvFilenameEdit2Change()
{
    const QString value = JvFilenameEdit2->value();
    JvEdit3->setText(QString::fromStdString(files::StripCipheredExtension(value.toStdString())));
    followField(value.isEmpty(), Button1, JvDirectoryEdit2);
}

void TForm1::JvDirectoryEdit2Change()
{
    followField(JvDirectoryEdit2->text().isEmpty(), Button1, JvFilenameEdit2);
}

void TForm1::JvFilenameEdit3Change()
{
    Button4->setEnabled(!JvFilenameEdit3->value().isEmpty());
}

void TForm1::JvDirectoryEdit3Change()
{
    Button4->setEnabled(!JvDirectoryEdit3->text().isEmpty());
}

void TForm1::runClick(void (TForm1::*handler)())
{
    if (m_busy) {
        return;
    }
    m_busy = true;
    RunHandler(this, [&] { (this->*handler)(); });
    m_busy = false;
    if (m_closeRequested) {
        close();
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

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window manager's frame, known by now on some desktops, takes room of its own.
    const QSize room = RoomOnScreen(this);
    setMinimumSize(minimumSize().boundedTo(room));
    resize(size().boundedTo(room));
    colourTexts();
}

void TForm1::colourTexts()
{
    if (const QString style = kFixedStyle + m_colours.styleSheet(palette()); style != styleSheet()) {
        m_colouring = true;
        setStyleSheet(style);
        m_colouring = false;
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing while a click runs would end the program under the running batch: it is asked to stop
    // after the files in hand, and the window closes afterwards.
    if (m_busy) {
        m_closeRequested = true;
        JvProgressDialog1->requestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

files::BatchEvents TForm1::batchEvents(ProgressWindow* window)
{
    files::BatchEvents events = (window != nullptr ? window : JvProgressDialog1)->batchEvents();
    // Told on the batch's thread while this one waits for it (see RunKeepingPainted).
    events.noticed = [this](const std::string& message) { m_notices << QString::fromStdString(message); };
    return events;
}

namespace {

// Runs a batch step in `window`. When the user stops it, the box tells how far it came (`stopped`
// makes that text once the step has ended) and the answer is false.
bool runStoppable(ProgressWindow* window, QWidget* parent, const std::function<void()>& step,
                  const std::function<QString()>& stopped)
{
    try {
        window->run(step);
    } catch (const files::Stopped&) {
        ShowInformation(parent, stopped());
        return false;
    }
    return true;
}

} // namespace

bool TForm1::EncryptTree(files::Batch& batch, const std::string& folder, std::string_view password,
                         bool sourcesToDestroy, QWidget* parent, ProgressWindow* window)
{
    window = window != nullptr ? window : JvProgressDialog1;
    return runStoppable(
        window, parent,
        [&] {
            batch.AddTree(folder, "*");
            batch.Encrypt(password);
        },
        [&] {
            return window->stoppedText(QStringLiteral("Шифрование остановлено"), QStringLiteral("Зашифровано"))
                   + QStringLiteral(", остальные не тронуты.")
                   + (sourcesToDestroy ? QStringLiteral(" Исходные файлы не удалены.") : QString());
        });
}

bool TForm1::WipeSourcesOf(files::Batch& batch, QWidget* parent, ProgressWindow* window)
{
    window = window != nullptr ? window : JvProgressDialog1;
    return runStoppable(
        window, parent, [&] { batch.WipeSources(); },
        [&] {
            return withNotices(
                window->stoppedText(QStringLiteral("Удаление исходных файлов остановлено"), QStringLiteral("Удалено"))
                + QStringLiteral(", остальные остались на диске рядом с зашифрованными копиями."));
        });
}

std::optional<QString> TForm1::DecryptTree(const std::string& folder, std::string_view password, QWidget* parent,
                                           ProgressWindow* window)
{
    window = window != nullptr ? window : JvProgressDialog1;
    files::BatchEvents events = batchEvents(window);
    TreeDecryption done;
    const auto counted = events.finished;
    events.finished = [&done, counted](files::Step step, std::int64_t size) {
        counted(step, size);
        ++done.decrypted;
    };
    std::vector<HeldBack> held;
    events.doubted = [&held](const std::string& source, const files::DecryptionInDoubt& doubt) {
        held.push_back({source, doubt.destination(), doubt.doubt()});
    };
    const auto stopped = [&] {
        return window->stoppedText(QStringLiteral("Расшифровка остановлена"), QStringLiteral("Расшифровано"))
               + QStringLiteral(", остальные не тронуты.");
    };
    const auto tally = [&](const files::Batch& batch) {
        done.tally.leftAsTheyWere += batch.decryptionTally().leftAsTheyWere;
        done.tally.lookRandom += batch.decryptionTally().lookRandom;
    };
    files::Batch batch(events);
    if (!runStoppable(
            window, parent,
            [&] {
                batch.AddTree(folder, "*.ciphered");
                batch.Decrypt(password);
            },
            stopped)) {
        return std::nullopt;
    }
    tally(batch);

    // The answers about the files held back: over what is there, or beside it under a new name.
    const HeldBackAnswers answers = AskAboutHeldBack(parent, held);
    done.kept = answers.kept;
    held.clear();
    if (!answers.replace.empty()) {
        files::Batch again(events);
        if (!runStoppable(
                window, parent,
                [&] {
                    for (const std::string& source : answers.replace) {
                        again.Add(source, "*");
                    }
                    again.Decrypt(password, files::Batch::PlainNaming(),
                                  {.acceptDoubt = true, .replaceDiffering = true});
                },
                stopped)) {
            return std::nullopt;
        }
        tally(again);
    }
    if (!answers.beside.empty()) {
        const std::map<std::string, std::string> names(answers.beside.begin(), answers.beside.end());
        files::Batch beside(events);
        if (!runStoppable(
                window, parent,
                [&] {
                    for (const auto& [source, name] : answers.beside) {
                        beside.Add(source, "*");
                    }
                    beside.Decrypt(password, [&names](std::string_view path) { return names.at(std::string(path)); });
                },
                stopped)) {
            return std::nullopt;
        }
        tally(beside);
        done.beside = answers.beside.size();
    }
    // What came up again meanwhile stays as it is.
    done.kept += held.size();
    return TreeOutcomeText(done);
}

void TForm1::PDJXPButton1Click()
{
    m_notices.clear(); // those of an earlier click that ended in an error
    if (JvEdit2->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("Не указан пароль шифрования!"));
        return;
    }
    // Sources are destroyed only after a password typed twice alike.
    if (!RepeatAgrees(this, JvEdit2, JvEdit5, PDJXPCheckBox1->isChecked())) {
        return;
    }
    // A weak password is told before anything is destroyed after it; the answer that keeps the
    // sources returns to the password.
    if (PDJXPCheckBox1->isChecked() && !GoOnWithAWeakPassword(this, *Strength1, JvDirectoryEdit1->text().isEmpty())) {
        JvEdit2->setFocus();
        JvEdit2->selectAll();
        return;
    }
    const auto password = PasswordBytes(JvEdit2->text());

    if (!JvDirectoryEdit1->text().isEmpty()) {
        // Every regular file of the tree, names without a full stop too; a tree whose files may be
        // destroyed is walked for destruction from the start.
        files::Batch batch(batchEvents(), PDJXPCheckBox1->isChecked() ? files::Purpose::Destroy : files::Purpose::Copy);
        const std::string directory = JvDirectoryEdit1->text().toStdString();
        if (!EncryptTree(batch, directory, password->view(), PDJXPCheckBox1->isChecked(), this)) {
            return;
        }
        if (PDJXPCheckBox1->isChecked()) {
            // Only the sources of copies that hide their files are offered for destruction.
            const std::optional<QString> question = WipeSourcesQuestion(batch);
            if (question && AskConfirmation(this, *question)) {
                if (!WipeSourcesOf(batch, this)) {
                    return;
                }
                ShowInformation(this, withNotices(FolderSourcesWipedText(batch)));
            } else {
                ShowInformation(this, FolderEncryptedText(batch, true));
            }
        } else {
            ShowInformation(this, FolderEncryptedText(batch, false));
        }
        JvDirectoryEdit1->clear();
        clearEncryptionPasswords();
    }

    if (!JvFilenameEdit1->text().isEmpty()) {
        // A source that may be destroyed is exactly the file named, never a part of the text.
        const std::string source = PDJXPCheckBox1->isChecked() ? ExistingFilePath(JvFilenameEdit1->text())
                                                               : JvFilenameEdit1->value().toStdString();
        const std::string destination = JvEdit1->text().toStdString();
        files::Transformed copy;
        const files::ProgressCallback progress = JvProgressDialog1->fileProgress(files::Step::Encrypt, source);
        JvProgressDialog1->run([&] { copy = files::EncryptFile(source, destination, password->view(), progress); },
                               ProgressWindow::SingleFile);
        if (files::LeftReadable(copy.sourceIdentity.size)) {
            // Its copy protects nothing: the source is not offered for destruction.
            ShowInformation(this, UnprotectedFileBox(copy, PDJXPCheckBox1->isChecked()));
        } else if (PDJXPCheckBox1->isChecked()) {
            if (AskConfirmation(this, QStringLiteral("Шифрование закончено. Удалить исходный файл?"))) {
                WipeFile(copy);
                ShowInformation(this, withNotices(QStringLiteral("Шифрование закончено. Исходный файл удален")));
            } else {
                ShowInformation(this, QStringLiteral("Шифрование закончено."));
            }
        } else {
            ShowInformation(this, QStringLiteral("Шифрование закончено."));
        }
        JvFilenameEdit1->clear();
        JvEdit1->clear();
        clearEncryptionPasswords();
    }

    Button10->setEnabled(false);
    clearEncryptionPasswords();
    PDJXPCheckBox1->setChecked(false);
}

void TForm1::clearEncryptionPasswords()
{
    JvEdit2->clear();
    JvEdit5->clear();
}

void TForm1::PDJXPButton2Click()
{
    if (JvEdit4->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("Не указан пароль шифрования!"));
        return;
    }
    const auto password = PasswordBytes(JvEdit4->text());

    if (!JvDirectoryEdit2->text().isEmpty()) {
        const std::string directory = JvDirectoryEdit2->text().toStdString();
        const std::optional<QString> outcome = DecryptTree(directory, password->view(), this);
        if (!outcome) {
            return;
        }
        ShowInformation(this, *outcome);
        JvDirectoryEdit2->clear();
        JvEdit4->clear();
    }

    if (!JvFilenameEdit2->text().isEmpty()) {
        const std::string source = JvFilenameEdit2->value().toStdString();
        const SingleDecryption done = DecryptAsking(
            this, source, JvEdit3->text().toStdString(), AfterDecryption::Keep,
            [&](const std::string& destination, const files::OutputCheck& check) {
                files::Transformed copy;
                const files::ProgressCallback progress = JvProgressDialog1->fileProgress(files::Step::Decrypt, source);
                JvProgressDialog1->run(
                    [&] { copy = files::DecryptFile(source, destination, password->view(), progress, nullptr, check); },
                    ProgressWindow::SingleFile);
                return copy;
            });
        ShowInformation(this, SingleOutcomeText(done));
        JvFilenameEdit2->clear();
        JvEdit4->clear();
        JvEdit3->clear();
    }
}

void TForm1::PDJXPButton5Click()
{
    m_notices.clear(); // those of an earlier click that ended in an error
    // Each question names exactly what it would destroy.
    const QString directory = JvDirectoryEdit3->text();
    if (!directory.isEmpty()
        && AskConfirmation(this, QStringLiteral("Каталог \"")
                                     + QString::fromStdString(platform::ShownPath(directory.toStdString()))
                                     + QStringLiteral("\" с содержимым будет удален навсегда. Удалить?"))) {
        // Every regular file is overwritten, names without a full stop too: the tree removal after
        // the batch would only unlink them.
        files::Batch batch(batchEvents(), files::Purpose::Destroy);
        const std::string tree = directory.toStdString();
        try {
            JvProgressDialog1->run([&] {
                batch.AddTree(tree, "*");
                batch.Destroy();
            });
        } catch (const files::Stopped&) {
            ShowInformation(this, withNotices(JvProgressDialog1->stoppedText(QStringLiteral("Удаление остановлено"),
                                                                             QStringLiteral("Уничтожено"))
                                              + QStringLiteral(". Каталог \"") + directory
                                              + QStringLiteral("\" и остальные файлы в нём остались на диске.")));
            return;
        }
        ShowInformation(this,
                        withNotices(QStringLiteral("Каталог ") + directory + QStringLiteral(" удален с содержимым")));
    }

    if (!JvFilenameEdit3->text().isEmpty()) {
        // A typed path that names nothing is an error, never a part of it that happens to exist.
        const std::string file = ExistingFilePath(JvFilenameEdit3->text());
        if (AskConfirmation(this, QStringLiteral("Файл \"") + QString::fromStdString(platform::ShownPath(file))
                                      + QStringLiteral("\" будет удален навсегда. Удалить?"))) {
            WipeFile(file);
            ShowInformation(
                this, withNotices(QStringLiteral("Файл ") + QString::fromStdString(file) + QStringLiteral(" удален")));
            JvFilenameEdit3->clear();
        }
    }

    JvFilenameEdit3->clear();
    JvDirectoryEdit3->clear();
}

void TForm1::PDJXPButton4Click()
{
    QApplication::quit();
}

// The information page ties the program into the desktop. Each success message follows only work
// that was done: a file that cannot be written ends the click with the error box instead.

void TForm1::PDJXPButton6Click()
{
    shell::RegisterFileType("ciphered", platform::RunningProgramPath());
    ShowInformation(this, QStringLiteral("Расширение зарегистрированно в реестре"));
}

void TForm1::PDJXPButton7Click()
{
    shell::UnregisterFileType("ciphered", "open");
    ShowInformation(this, QStringLiteral("Расширение удалено из реестра"));
}

void TForm1::PDJXPButton8Click()
{
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, startup::MenuCommand, true);
    ShowInformation(this, QStringLiteral("Пункт в меню проводника добавлен успешно"));
}

void TForm1::PDJXPButton9Click()
{
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, startup::MenuCommand, false);
    ShowInformation(this, QStringLiteral("Пункт в меню проводника удален успешно"));
}

void TForm1::PDJXPButton3Click()
{
    const std::string link = shell::DesktopShortcutPath();
    shell::CreateShortcut(platform::RunningProgramPath(), link, "", startup::kProgramDescription, "");
    // Failing to mark it is no error: a desktop without the mark starts it anyway, or asks first.
    shell::MarkLauncherTrusted(link);
    ShowInformation(this, QStringLiteral("Ярлык программы на рабочем столе создан"));
}

} // namespace veltrim::ui
