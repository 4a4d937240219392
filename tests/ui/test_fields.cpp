// The path fields as a desktop user meets them: drops from a file manager, the picker reached from
// the keyboard, and the toolkit's own parts of them.
#include "MainWindowFixture.h"
#include "support/ActiveWindow.h"

#include "ui/Fields.h"
#include "ui/Toolkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <set>

using namespace veltrim;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using Fields = test::MainWindowTest;

// Drags `data` onto the field and drops it there, offering a move as file managers do; true when the
// field took the drop, and only as a copy: a move would let the file manager remove the file.
bool drop(QLineEdit* field, const QMimeData& data)
{
    const QPoint at = field->rect().center();
    const auto actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(field, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(field, &dropped);
    EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
    return dropped.isAccepted();
}

// Every file and folder below `root`.
std::set<std::string> tree(const std::string& root)
{
    std::set<std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        entries.insert(it->path().string());
    }
    return entries;
}

// Answers every file dialog with `path` while it lives.
std::unique_ptr<QTimer> answerFileDialogs(const QString& path)
{
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [path] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // As typed by the user: a selection would wait for the folder's listing.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            QMetaObject::invokeMethod(dialog, &QDialog::accept);
        } else if (modal != nullptr) {
            modal->close();
        }
    });
    timer->start(50);
    return timer;
}

} // namespace

TEST_F(Fields, DropsGiveOnePlainLocalPath)
{
    writeFile(path("Мои документы/отчёт 1.txt"), "x");
    writeFile(path("b.txt"), "x");
    const QString file = qpath("Мои документы/отчёт 1.txt");
    const QString folder = qpath("Мои документы");
    const auto local = [](const QString& p) { return QUrl::fromLocalFile(p); };
    // clang-format off
    const struct { QLineEdit* field; QList<QUrl> urls; QString expected; } cases[] = {
        {form->JvFilenameEdit1,  {local(file)},                       file},
        {form->JvFilenameEdit2,  {local(file)},                       file},
        {form->JvFilenameEdit3,  {local(file)},                       file},
        {form->JvDirectoryEdit1, {local(folder)},                     folder},
        {form->JvDirectoryEdit3, {local(folder)},                     folder},
        // Refused: several items, a remote location.
        {form->JvFilenameEdit1,  {local(file), local(qpath("b.txt"))}, QString()},
        {form->JvDirectoryEdit2, {local(folder), local(file)},         QString()},
        {form->JvFilenameEdit3,  {QUrl(QStringLiteral("https://example.org/a.txt"))}, QString()},
        // Refused: a folder on a file field, a file on a folder field.
        {form->JvFilenameEdit3,  {local(folder)},                     QString()},
        {form->JvFilenameEdit1,  {local(folder)},                     QString()},
        {form->JvDirectoryEdit3, {local(file)},                       QString()},
        {form->JvFilenameEdit2,  {QUrl(QStringLiteral("sftp://host/home/u/a.txt"))},  QString()},
    };
    // clang-format on
    for (const auto& c : cases) {
        c.field->clear();
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(drop(c.field, data), !c.expected.isEmpty()) << c.field->objectName().toStdString();
        EXPECT_EQ(c.field->text(), c.expected) << c.field->objectName().toStdString();
        c.field->clear();
    }
}

TEST_F(Fields, ADropRunsTheFieldsChangeRule)
{
    writeFile(path("a b.txt"), "x");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(qpath("a b.txt"))});
    ASSERT_TRUE(drop(form->JvFilenameEdit1, data));
    EXPECT_EQ(form->JvEdit1->text(), qpath("a b.txt.ciphered"));
    EXPECT_TRUE(form->Button10->isEnabled());
    EXPECT_FALSE(form->JvDirectoryEdit1->isEnabled());
}

// The picker opens from the keyboard, and using it leaves nothing in the user's folders.
TEST_F(Fields, PickersOpenByKeyAndLeaveNoState)
{
    writeFile(path("secret/plan.txt"), "x");
    const std::string home = qEnvironmentVariable("HOME").toStdString();
    const std::string config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    const std::string data = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
    const auto before = std::make_tuple(tree(home), tree(config), tree(data));

    form->show();
    // clang-format off
    const struct { QLineEdit* field; QKeyCombination key; QString picked; QString text; } cases[] = {
        {form->JvFilenameEdit1,  Qt::Key_F4,                      qpath("secret/plan.txt"), qpath("secret/plan.txt")},
        {form->JvFilenameEdit3,  Qt::AltModifier | Qt::Key_Down, qpath("secret/plan.txt"), qpath("secret/plan.txt")},
        {form->JvDirectoryEdit2, Qt::Key_F4,                      qpath("secret"),          qpath("secret")},
        {form->JvDirectoryEdit3, Qt::AltModifier | Qt::Key_Down, qpath("secret"),          qpath("secret")},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (QWidget* page = c.field; page != nullptr; page = page->parentWidget()) {
            if (form->PageControl1->indexOf(page) >= 0) {
                form->PageControl1->setCurrentWidget(page);
            }
        }
        test::MakeActive(form.get());
        c.field->setFocus();
        const auto answering = answerFileDialogs(c.picked);
        QTest::keyClick(c.field, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(c.field->text(), c.text) << c.field->objectName().toStdString();
        EXPECT_TRUE(c.field->actions().front()->toolTip().contains(QStringLiteral("F4")));
        c.field->clear();
    }
    EXPECT_EQ(std::make_tuple(tree(home), tree(config), tree(data)), before);
}

// The picker opens where the field points, or in the home folder, offers the places a user keeps files
// in, and shows its columns wide enough to read.
TEST_F(Fields, PickersOpenWhereTheUserKeepsFiles)
{
    const QString home = QDir::homePath();
    for (const char* folder : {"Desktop", "Documents", "Downloads"}) {
        QDir(home).mkpath(QString::fromLatin1(folder));
    }
    writeFile(path("Архив/отчёт за квартал.txt"), "x");
    writeFile(path("Архив/2025/итоги.txt"), "x"); // a folder for the folder picker to list
    form->show();
    // clang-format off
    const struct { QLineEdit* field; QString text; QString opensIn; } cases[] = {
        {form->JvFilenameEdit1,  QString(),                            home},
        {form->JvFilenameEdit1,  qpath("Архив/отчёт за квартал.txt"), qpath("Архив")},
        {form->JvDirectoryEdit1, qpath("Архив"),                      qpath("Архив")},
        {form->JvDirectoryEdit1, qpath("нет такого/папки"),           home},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.field->setText(c.text);
        QString openedIn;
        QList<QUrl> places;
        bool readable = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            auto* view = dialog->findChild<QTreeView*>();
            // The listing comes in the background: look once it is there.
            if (view == nullptr || view->model()->rowCount(view->rootIndex()) == 0) {
                return;
            }
            openedIn = dialog->directory().absolutePath();
            places = dialog->sidebarUrls();
            readable = true;
            auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QModelIndex place = sidebar->model()->index(row, 0);
                readable = readable
                           && sidebar->viewport()->width() - sidebar->iconSize().width()
                                  >= sidebar->fontMetrics().horizontalAdvance(place.data().toString());
            }
            for (int column = 0; column < view->header()->count(); ++column) {
                if (!view->header()->isSectionHidden(column)) {
                    readable = readable
                               && view->header()->sectionSize(column)
                                      >= static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column)
                               && view->header()->sectionSize(column) >= view->header()->sectionSizeHint(column);
                }
            }
            dialog->reject();
        });
        look.start(20);
        c.field->actions().front()->trigger();
        EXPECT_EQ(openedIn, c.opensIn);
        for (const char* folder : {"", "/Desktop", "/Documents", "/Downloads"}) {
            EXPECT_TRUE(places.contains(QUrl::fromLocalFile(home + QString::fromLatin1(folder)))) << folder;
        }
        EXPECT_TRUE(readable);
        c.field->clear();
    }
}

// The toolkit's own texts follow the language; the program's texts stay as they are.
TEST_F(Fields, ToolkitTextsFollowTheLanguage)
{
    const auto undoText = [this] {
        std::unique_ptr<QMenu> menu(form->JvFilenameEdit1->createStandardContextMenu());
        return menu->actions().front()->text();
    };
    const QString english = undoText();
    // clang-format off
    const struct { QLocale locale; bool translated; } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), true},
        {QLocale::c(),                               false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(ui::InstallToolkitTranslations(*qApp, c.locale), c.translated) << c.locale.name().toStdString();
        const QString text = undoText();
        EXPECT_EQ(text != english, c.translated) << text.toStdString();
        if (c.translated) {
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << text.toStdString();
        }
        EXPECT_EQ(form->Button10->text(), QStringLiteral("Шифрование"));
        for (auto* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}
