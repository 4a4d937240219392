#include "startup/Startup.h"
#include "support/TempDir.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace veltrim;
namespace fs = std::filesystem;

namespace {

// Counts every time a window is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 or 0, and returning false lets the event go on to the window.
        shows += event->type() == QEvent::Show;
        return false;
    }
};

struct Windows {
    Windows()
    {
        ui::Form1 = form1.get();
        ui::Form2 = form2.get();
        ui::Form3 = form3.get();
        form1->installEventFilter(&mainShows);
    }
    ~Windows() { ui::Form1 = nullptr, ui::Form2 = nullptr, ui::Form3 = nullptr; }

    std::unique_ptr<ui::TForm1> form1 = std::make_unique<ui::TForm1>();
    std::unique_ptr<ui::TForm2> form2 = std::make_unique<ui::TForm2>();
    std::unique_ptr<ui::TForm3> form3 = std::make_unique<ui::TForm3>();
    // Declared last and so destroyed first, while form1 still exists; Qt drops a destroyed filter
    // from the objects it watches.
    ShowCounter mainShows;
};

// Runs FormShow; the modal dialog it opens (if any) is recorded and closed as by its close box.
QWidget* dispatch(Windows& windows, bool& windowMode)
{
    QWidget* shown = nullptr;
    // The look ends with this call: a timer that did not fire while FormShow ran never fires later,
    // when `shown` is gone.
    QObject lookingFor;
    QTimer::singleShot(0, &lookingFor, [&] {
        shown = QApplication::activeModalWidget();
        if (shown != nullptr) {
            shown->close();
        }
    });
    windowMode = windows.form1->FormShow();
    if (windowMode) {
        QApplication::processEvents();
    }
    return shown;
}

} // namespace

TEST(Dispatch, CreationBuildsTheMenuCommand)
{
    startup::MenuCommand.clear();
    Windows windows;
    EXPECT_EQ(windows.form1->windowTitle(), QStringLiteral("Вельтрим"));
    EXPECT_EQ(windows.form2->windowTitle(), QStringLiteral("Вельтрим. Расшифровка"));
    EXPECT_EQ(windows.form3->windowTitle(), QStringLiteral("Вельтрим. Шифрование"));
    ASSERT_FALSE(startup::MenuCommand.empty());
    EXPECT_EQ(startup::MenuCommand.front(), '"');
    EXPECT_TRUE(startup::MenuCommand.ends_with("/veltrim\" %F")) << startup::MenuCommand;
}

TEST(Dispatch, ParametersChooseTheWindow)
{
    struct Case {
        std::vector<std::string> parameters;
        const char* commandLinePath;
        int dialog; // 0 main window, 2 decryption, 3 encryption
    };
    // Each parameter is followed by a blank when joined, so "/My" and "Docs/a.txt" give "/My
    // Docs/a.txt ". The ".ciphered" test is case-sensitive and matches anywhere in the path, a
    // folder name included, as the third and last cases show.
    const Case cases[] = {
        {{}, "", 0},
        {{"/docs/report.doc.ciphered"}, "/docs/report.doc.ciphered ", 2},
        {{"/docs/REPORT.DOC.CIPHERED"}, "/docs/REPORT.DOC.CIPHERED ", 3},
        {{"/My", "Docs/a.txt"}, "/My Docs/a.txt ", 3},
        {{"/old.ciphered/notes.txt"}, "/old.ciphered/notes.txt ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLinePath);
        startup::ProgramParameters = c.parameters;
        Windows windows;
        bool windowMode = false;
        QWidget* shown = dispatch(windows, windowMode);

        // The encryption dialog keeps its path in CommandLinePath, without the final blank.
        std::string expectedPath = c.commandLinePath;
        if (c.dialog == 3) {
            expectedPath.pop_back();
        }
        EXPECT_EQ(startup::CommandLinePath, expectedPath);
        EXPECT_EQ(windowMode, c.dialog == 0);
        QWidget* expected = c.dialog == 2   ? static_cast<QWidget*>(windows.form2.get())
                            : c.dialog == 3 ? static_cast<QWidget*>(windows.form3.get())
                                            : nullptr;
        EXPECT_EQ(shown, expected);
        // In dialog mode the main window never appears and the dialog is gone afterwards.
        EXPECT_EQ(windows.mainShows.shows, 0);
        // Visibility tells only the state at the end; a window shown briefly and hidden again is
        // caught by the count above.
        EXPECT_FALSE(windows.form1->isVisible());
        EXPECT_FALSE(windows.form2->isVisible());
        EXPECT_FALSE(windows.form3->isVisible());
    }
    startup::ProgramParameters.clear();
}

// Several existing items are one selection in one dialog: the decryption dialog when every item is
// encrypted, the encryption dialog otherwise.
TEST(Dispatch, ASelectionGetsOneDialog)
{
    test::TempDir dir;
    for (const char* file : {"a b.txt", "Отчёт.doc", "a b.txt.ciphered", "x.ciphered", "sealed/y.ciphered"}) {
        test::writeFile(dir / file, "content");
    }
    struct Case {
        std::vector<std::string> items;
        int dialog;
    };
    const Case cases[] = {
        {{dir / "a b.txt", dir / "Отчёт.doc"}, 3},
        {{dir / "x.ciphered", dir / "sealed"}, 2},
        {{dir / "x.ciphered", dir / "a b.txt"}, 3},
        {{dir / "a b.txt", dir / "a b.txt.ciphered"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.front() + " …");
        startup::ProgramParameters = c.items;
        Windows windows;
        bool windowMode = true;
        QWidget* shown = dispatch(windows, windowMode);
        EXPECT_FALSE(windowMode);
        EXPECT_EQ(shown, c.dialog == 2 ? static_cast<QWidget*>(windows.form2.get())
                                       : static_cast<QWidget*>(windows.form3.get()));
        EXPECT_EQ(startup::SelectedItems, c.items);
        EXPECT_EQ(windows.mainShows.shows, 0);
    }
    startup::ProgramParameters.clear();
    startup::SelectedItems.clear();
}

// "Отчёт" and "2024.doc" beside an existing "Отчёт 2024.doc": nothing is done before the user says
// which is meant, and the question names both.
TEST(Dispatch, ItemsThatAlsoNameOnePathWaitForTheUsersWord)
{
    test::TempDir dir;
    for (const char* file : {"Отчёт", "2024.doc", "Отчёт 2024.doc"}) {
        test::writeFile(dir / file, "content");
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir / "");
    const QString question = QStringLiteral("pick: Выбрано: \"%1/Отчёт\", \"%1/2024.doc\". Через пробел эти имена "
                                            "составляют путь, который тоже есть на диске: \"%1/Отчёт 2024.doc\". С "
                                            "чем работать?")
                                 .arg(QString::fromStdString(fs::current_path().string()));
    // clang-format off
    const struct { int pick; bool dialog; std::vector<std::string> selected; const char* path; } cases[] = {
        {0, true,  {"Отчёт", "2024.doc"}, "Отчёт 2024.doc"},
        {1, true,  {},                    "Отчёт 2024.doc"},
        {2, false, {},                    "Отчёт 2024.doc "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        ui::MessageScript messages;
        messages.picks = {c.pick};
        ui::SetMessageScript(&messages);
        startup::ProgramParameters = {"Отчёт", "2024.doc"};
        Windows windows;
        bool windowMode = true;
        QWidget* shown = dispatch(windows, windowMode);
        if (!c.dialog) {
            QApplication::processEvents(); // the closing of a dialog that never came
        }
        ui::SetMessageScript(nullptr);
        EXPECT_FALSE(windowMode);
        EXPECT_EQ(messages.shown, QStringList{question});
        EXPECT_EQ(shown, c.dialog ? static_cast<QWidget*>(windows.form3.get()) : nullptr);
        EXPECT_EQ(startup::SelectedItems, c.selected);
        if (c.pick == 1) {
            EXPECT_EQ(startup::CommandLinePath, c.path);
        }
    }
    fs::current_path(before);
    startup::ProgramParameters.clear();
    startup::SelectedItems.clear();
}
