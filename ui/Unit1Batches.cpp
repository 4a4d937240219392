// The steps of the main window's batches that its pages and the quick dialogs share, each followed in
// a progress window, and what the destructions among them leave the user to know.
#include "ui/Unit1.h"

#include "files/CipherFile.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "platform/Directory.h"
#include "ui/JudgedDecryption.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressWindow.h"

#include <functional>
#include <map>
#include <utility>

namespace veltrim::ui {

files::BatchEvents TForm1::batchEvents(ProgressWindow* window)
{
    files::BatchEvents events = (window != nullptr ? window : JvProgressDialog1)->batchEvents();
    // Told on the batch's thread while this one waits for it (see RunKeepingPainted).
    events.noticed = [this](const std::string& message) { m_notices << QString::fromStdString(message); };
    return events;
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

bool RunStoppable(ProgressWindow* window, QWidget* parent, const std::function<void()>& step,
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

QString EncryptionStoppedText(const ProgressWindow& window, bool sourcesToDestroy)
{
    return window.stoppedText(QStringLiteral("Шифрование остановлено"), QStringLiteral("Зашифровано"))
           + QStringLiteral(", остальные не тронуты.")
           + (sourcesToDestroy ? QStringLiteral(" Исходные файлы не удалены.") : QString());
}

bool TForm1::EncryptTree(files::Batch& batch, const std::string& folder, std::string_view password,
                         bool sourcesToDestroy, QWidget* parent, ProgressWindow* window)
{
    window = window != nullptr ? window : JvProgressDialog1;
    return RunStoppable(
        window, parent,
        [&] {
            batch.NameCopiesBy(files::Batch::EncryptedNaming());
            batch.AddTree(folder, "*");
            batch.Encrypt(password);
        },
        [&] { return EncryptionStoppedText(*window, sourcesToDestroy); });
}

bool TForm1::WipeSourcesOf(files::Batch& batch, QWidget* parent, ProgressWindow* window)
{
    window = window != nullptr ? window : JvProgressDialog1;
    return RunStoppable(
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
    if (!RunStoppable(
            window, parent,
            [&] {
                batch.NameCopiesBy(files::Batch::PlainNaming());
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
        if (!RunStoppable(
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
        if (!RunStoppable(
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

} // namespace veltrim::ui
