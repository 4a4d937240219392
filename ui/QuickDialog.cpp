#include "ui/QuickDialog.h"

#include "platform/Paths.h"

#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/Toolkit.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

namespace veltrim::ui {

namespace {

// The last separator at or before `at`, or -1.
qsizetype lastSeparator(const QString& text, qsizetype at)
{
    while (at >= 0 && !platform::IsPathSeparator(text[at].unicode())) {
        --at;
    }
    return at;
}

// Where the line that starts at `from` ends: as many characters as fit, but after the last separator
// among them when there is one in the second half.
qsizetype lineEnd(const QString& text, qsizetype from, const QFontMetrics& metrics, int width)
{
    // Whole characters only: a surrogate pair stays together.
    const auto after = [&](qsizetype at) { return at + (text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1); };
    qsizetype end = after(from);
    while (end < text.size()) {
        const qsizetype next = after(end);
        if (metrics.horizontalAdvance(text.mid(from, next - from)) > width) {
            break;
        }
        end = next;
    }
    if (end < text.size()) {
        const qsizetype slash = lastSeparator(text, end - 1);
        // A break after a separator only where it leaves the line at least half full.
        if (slash >= from && slash + 1 < end && 2 * (slash + 1 - from) >= end - from) {
            return slash + 1;
        }
    }
    return end;
}

QStringList wrapped(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = lineEnd(text, from, metrics, width);
        lines << text.mid(from, end - from);
        from = end;
    }
    return lines;
}

// The least `count` for which fits(count) holds, searching [low, high]; fits(high) is assumed.
qsizetype leastFitting(qsizetype low, qsizetype high, const std::function<bool(qsizetype)>& fits)
{
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (fits(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return high;
}

// Shows a path in the lines the label has, the whole path as its tooltip; follows the label's width.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFixedHeight(kLines * fontMetrics().lineSpacing() + 2);
        setMinimumWidth(1);
    }

    void setPath(const QString& path)
    {
        m_path = path;
        setToolTip(path);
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

    void relayout() { setText(PathLines(m_path, fontMetrics(), contentsRect().width(), kLines).join(u'\n')); }

    QString m_path;
};

} // namespace

QStringList PathLines(const QString& path, const QFontMetrics& metrics, int width, int maxLines)
{
    const auto fits = [&](const QString& text) { return wrapped(text, metrics, width).size() <= maxLines; };
    if (fits(path)) {
        return wrapped(path, metrics, width);
    }
    const QString mark = QStringLiteral("…");
    const qsizetype nameStart = lastSeparator(path, path.size() - 1) + 1;
    if (nameStart > 0 && fits(mark + path.mid(nameStart))) {
        // The whole name and as much of the path's start as the lines still hold.
        const qsizetype cut = leastFitting(0, nameStart, [&](qsizetype removed) {
            return fits(path.left(nameStart - removed) + mark + path.mid(nameStart));
        });
        return wrapped(path.left(nameStart - cut) + mark + path.mid(nameStart), metrics, width);
    }
    // The name alone is too long: its end.
    const qsizetype start = leastFitting(0, path.size(), [&](qsizetype from) { return fits(mark + path.mid(from)); });
    return wrapped(mark + path.mid(start), metrics, width);
}

QuickDialog::QuickDialog(const char* name, const QString& title, const QString& passwordCaption,
                         const QString& buttonText, std::initializer_list<Mode> modes, QSize clientSize,
                         QWidget* parent)
    : QDialog(parent)
    , JvLabel3(new PathLabel(this))
    , JvLabel6(new QLabel(passwordCaption, this))
    , JvEdit4(new PasswordEdit(QStringLiteral("JvEdit4"), this))
    , Button1(new QPushButton(buttonText, this))
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(title);
    setWindowIcon(ProgramIcon());
    JvLabel3->setObjectName(QStringLiteral("JvLabel3"));
    JvLabel6->setObjectName(QStringLiteral("JvLabel6"));
    Button1->setObjectName(QStringLiteral("Button1"));

    JvLabel3->setStyleSheet(QStringLiteral("color: #0000ff;"));

    // Enter belongs to the password box alone: no default button may take it as well.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { runClick(); });
    connect(JvEdit4, &QLineEdit::returnPressed, this, &QuickDialog::JvEdit4KeyPress);

    auto* grid = new QGridLayout;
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

    resize(clientSize.expandedTo(sizeHint()));
    JvEdit4->setFocus();
}

void QuickDialog::showPath(const std::string& path)
{
    static_cast<PathLabel*>(JvLabel3)->setPath(QString::fromStdString(path));
    JvEdit4->setFocus();
}

void QuickDialog::JvEdit4KeyPress()
{
    runClick();
}

void QuickDialog::runClick()
{
    if (m_busy) {
        return;
    }
    m_busy = true;
    RunHandler(this, [this] { PDJXPButton2Click(); });
    m_busy = false;
}

} // namespace veltrim::ui
