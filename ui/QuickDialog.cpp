/*
 * Builds a dialog around one operation: a path or selection heading, a password box, a button and
 * a set of radio modes. A click on the button and Enter in a password box both lead to runClick,
 * which lets one run of PDJXPButton2Click through at a time. Work on a file goes through
 * runWithProgress to the progress window. Closing the dialog meanwhile only asks that work to
 * stop, and runClick closes the dialog once the handler has returned.
 */
#include "ui/QuickDialog.h"

#include "files/Selection.h"
#include "platform/Directory.h"
#include "platform/Paths.h"

#include "ui/Colours.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PathText.h"
#include "ui/ProgressWindow.h"
#include "ui/SelectionTexts.h"
#include "ui/Toolkit.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

namespace veltrim::ui {

namespace {

// Shows a path in the lines the label has, the whole path as its tooltip; follows the label's width.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget* parent)
        : QLabel(parent)
    {
        // Plain text keeps characters such as "<" in a file name from being read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The height is set for two lines whatever the text, so a longer path does not move the
        // widgets below.
        setFixedHeight(kLines * fontMetrics().lineSpacing() + 2);
        // The path follows the width it is given, eliding its middle where it must.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setPath(const QString& path, const QString& toolTip)
    {
        m_path = path;
        setToolTip(toolTip);
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }

private:
    static constexpr int kLines = 2;

    // PathLines has already chosen the breaks, so they are joined by newlines and the label's own
    // word wrap stays off.
    void relayout() { setText(PathLines(m_path, fontMetrics(), contentsRect().width(), kLines).join(u'\n')); }

    QString m_path;
};

} // namespace

// `modes` must hold at least one entry, since the first is checked without a test. The radio
// buttons share this parent, which makes them exclude one another, and they follow Button1 in the
// tab order.
QuickDialog::QuickDialog(const char* name, const QString& title, const QString& passwordCaption,
                         const QString& buttonText, std::initializer_list<Mode> modes, QSize clientSize,
                         QWidget* parent)
    : QDialog(parent)
    , JvLabel3(new PathLabel(this))
    , JvLabel6(new QLabel(passwordCaption, this))
    , JvEdit4(new PasswordEdit(QStringLiteral("JvEdit4"), this))
    , Button1(new QPushButton(buttonText, this))
    , m_passwords(new QGridLayout)
    , m_progress(new ProgressWindow(this))
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(title);
    setWindowIcon(ProgramIcon());
    JvLabel3->setObjectName(QStringLiteral("JvLabel3"));
    JvLabel6->setObjectName(QStringLiteral("JvLabel6"));
    Button1->setObjectName(QStringLiteral("Button1"));
    JvLabel6->setBuddy(JvEdit4);
    JvEdit4->setAccessibleName(passwordCaption);

    showPathInBlue();

    // Enter belongs to the password box alone: no default button may take it as well.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { runClick(); });
    connect(JvEdit4, &QLineEdit::returnPressed, this, &QuickDialog::JvEdit4KeyPress);

    QGridLayout* grid = m_passwords;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(JvLabel6, 0, 0);
    grid->addWidget(JvEdit4, 1, 0);
    grid->addWidget(Button1, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(JvLabel3);
    layout->addLayout(grid);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(2);
    QWidget* previous = Button1;
    setTabOrder(JvEdit4, Button1);
    for (const auto& mode : modes) {
        auto* button = new QRadioButton(mode.text, this);
        button->setObjectName(QString::fromLatin1(mode.name));
        radios->addWidget(button);
        setTabOrder(previous, button);
        previous = button;
        m_modes.push_back(button);
    }
    m_modes.front()->setChecked(true);
    layout->addLayout(radios);
    layout->addStretch();

    // `clientSize` is a lower bound: larger fonts or longer texts make the dialog grow beyond it.
    resize(clientSize.expandedTo(sizeHint()));
    JvEdit4->setFocus();
}

// Takes rows 2 and 3 under the password box and puts the repeat between that box and Button1 in
// the tab order.
void QuickDialog::placeRepeat(QLabel* caption, PasswordEdit* repeat)
{
    caption->setBuddy(repeat);
    repeat->setAccessibleName(caption->text());
    m_passwords->addWidget(caption, 2, 0);
    m_passwords->addWidget(repeat, 3, 0);
    setTabOrder(JvEdit4, repeat);
    setTabOrder(repeat, Button1);
    connect(repeat, &QLineEdit::returnPressed, this, [this] { runClick(); });
    resize(size().expandedTo(sizeHint()));
}

void QuickDialog::placeUnderPasswords(QWidget* widget)
{
    // rowCount is the first free row: 2 without a repeat, 4 with one. Call placeRepeat first,
    // because its rows are fixed and would otherwise land on this widget.
    m_passwords->addWidget(widget, m_passwords->rowCount(), 0, 1, m_passwords->columnCount());
    resize(size().expandedTo(sizeHint()));
}

// A path whose status cannot be had counts as a file.
QuickDialog::Subject QuickDialog::SubjectOf(const std::string& path)
{
    const auto status = platform::StatusAt(path);
    return status && status->kind == platform::EntryKind::Directory ? Subject::Folder : Subject::File;
}

void QuickDialog::showPath(const std::string& path)
{
    const QString shown = QString::fromStdString(path);
    // The cast holds because the constructor makes JvLabel3 a PathLabel.
    static_cast<PathLabel*>(JvLabel3)->setPath(shown, shown);
    JvEdit4->setFocus();
}

// The label carries the heading for the whole selection, while the tooltip lists its items one to
// a line.
void QuickDialog::showSelection(const std::vector<std::string>& items)
{
    QStringList each;
    for (const std::string& item : items) {
        each << QString::fromStdString(item);
    }
    static_cast<PathLabel*>(JvLabel3)->setPath(SelectionHeading(files::CountSelection(items)), each.join(u'\n'));
    JvEdit4->setFocus();
}

// The texts go to the radio buttons in the order the constructor made them. Pass no more texts
// than there are buttons, as the index is not checked; with fewer, the rest keep theirs.
void QuickDialog::retext(const QString& button, std::initializer_list<QString> modes)
{
    Button1->setText(button);
    std::size_t index = 0;
    for (const QString& mode : modes) {
        m_modes[index++]->setText(mode);
    }
    // The layouts' sizes are cached, nested ones too, until they are told.
    for (QLayout* nested : findChildren<QLayout*>()) {
        nested->invalidate();
    }
    // A dialog of a fixed size keeps one, as large as its texts now need.
    const bool fixed = minimumSize() == maximumSize();
    // The size only grows: 400 by 200 with a hint of 430 by 180 becomes 430 by 200.
    const QSize needed = size().expandedTo(sizeHint());
    if (fixed) {
        setFixedSize(needed);
    } else {
        resize(needed);
    }
    layout()->activate();
}

void QuickDialog::runWithProgress(files::Step step, const std::string& path,
                                  const std::function<void(const files::ProgressCallback&)>& work)
{
    // This has to precede run, which keeps the progress recorded here for a SingleFile and clears
    // any earlier request to stop.
    const files::ProgressCallback progress = m_progress->fileProgress(step, path);
    m_progress->run([&] { work(progress); }, ProgressWindow::SingleFile);
}

void QuickDialog::showPathInBlue()
{
    const QString style =
        QStringLiteral("color: %1;").arg(Readable(Qt::blue, palette().color(QPalette::Window)).name());
    // An unchanged colour leaves the style sheet alone and spares the label a restyling.
    if (JvLabel3->styleSheet() != style) {
        JvLabel3->setStyleSheet(style);
    }
}

void QuickDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The readable blue depends on the window's background, so it is worked out again when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange) {
        showPathInBlue();
    }
}

void QuickDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

void QuickDialog::closeEvent(QCloseEvent* event)
{
    // The handler is still using the dialog, so the close is refused for now and remembered for
    // runClick to carry out.
    if (m_busy) {
        m_closeRequested = true;
        m_progress->requestStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void QuickDialog::JvEdit4KeyPress()
{
    runClick();
}

void QuickDialog::runClick()
{
    // Events are still handled while the work runs, so a second click or Enter can arrive here and
    // must not start it again.
    if (m_busy) {
        return;
    }
    m_busy = true;
    RunHandler(this, [this] { PDJXPButton2Click(); });
    // Cleared before reject, because closeEvent turns a close away while this is set.
    m_busy = false;
    if (m_closeRequested) {
        reject();
    }
}

} // namespace veltrim::ui
