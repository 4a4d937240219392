#include "ui/SelectionBatches.h"

#include "files/Batch.h"
#include "files/Selection.h"
#include "ui/JudgedDecryption.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressWindow.h"
#include "ui/SelectionTexts.h"
#include "ui/Unit1.h"
#include "ui/UnprotectedTexts.h"

#include <functional>
#include <map>
#include <memory>

namespace veltrim::ui {

namespace {

// What the batches of one selection came to, told on their threads one event at a time.
struct Tally {
    std::size_t encrypted = 0;
    std::size_t decrypted = 0;
    std::size_t wiped = 0;
    QStringList refusals;
};

// The events of a selection's batch: the window follows it, what the user should know is kept for the
// summary, and each failure is counted with its reason while the batch goes on.
files::BatchEvents selectionEvents(ProgressWindow* window, Tally& tally)
{
    files::BatchEvents events = Form1->batchEvents(window);
    const auto moved = events.finished;
    events.finished = [moved, &tally](files::Step step, std::int64_t size) {
        moved(step, size);
        ++(step == files::Step::Encrypt   ? tally.encrypted
           : step == files::Step::Decrypt ? tally.decrypted
                                          : tally.wiped);
    };
    events.failed = [&tally](const std::string& message) { tally.refusals << QString::fromStdString(message); };
    return events;
}

// The sentences of a summary, then what was refused and what the user should know, each on a line.
QString summary(const QStringList& sentences, const Tally& tally)
{
    QString text = sentences.join(u' ');
    if (const QString refused = RefusalsText(tally.refusals); !refused.isEmpty()) {
        text += u'\n' + refused;
    }
    for (const QString& notice : Form1->TakeNotices()) {
        text += u'\n' + notice;
    }
    return text;
}

QString counted(const QString& what, std::size_t count)
{
    return what + QStringLiteral(": ") + QString::number(count) + u'.';
}

} // namespace

bool EncryptSelection(QWidget* dialog, ProgressWindow* window, const std::vector<std::string>& items,
                      std::string_view password, bool destroySources)
{
    if (const std::size_t again = files::EncryptedAgain(items); again > 0) {
        if (!AskConfirmation(dialog, QStringLiteral("Среди выбранного есть уже зашифрованные файлы (.ciphered): ")
                                         + QString::number(again)
                                         + QStringLiteral(". Они будут зашифрованы ещё раз. Продолжить?"))) {
            return false;
        }
    }
    Form1->TakeNotices(); // those of an earlier click that ended in an error
    Tally tally;
    files::Batch batch(selectionEvents(window, tally), destroySources ? files::Purpose::Destroy : files::Purpose::Copy);
    const bool finished = RunStoppable(
        window, dialog,
        [&] {
            batch.NameCopiesBy(files::Batch::EncryptedNaming());
            for (const std::string& item : items) {
                batch.Add(item, "*");
            }
            batch.Encrypt(password);
        },
        [&] { return EncryptionStoppedText(*window, destroySources); });
    if (!finished) {
        return true;
    }
    // A file the format leaves readable is not called encrypted.
    QStringList sentences{QStringLiteral("Шифрование закончено."),
                          counted(QStringLiteral("Зашифровано файлов"), tally.encrypted - batch.unprotected())};
    bool sourcesKept = destroySources;
    if (const std::optional<QString> question = destroySources ? WipeSourcesQuestion(batch) : std::nullopt;
        question && AskConfirmation(dialog, *question)) {
        if (!Form1->WipeSourcesOf(batch, dialog, window)) {
            return true;
        }
        sentences << counted(QStringLiteral("Исходных файлов удалено"), tally.wiped);
        sourcesKept = false;
    } else if (destroySources && batch.unprotected() == 0) {
        sentences << QStringLiteral("Исходные файлы не удалены.");
    }
    if (const QString unprotected = UnprotectedFilesText(batch, sourcesKept); !unprotected.isEmpty()) {
        sentences << unprotected;
    }
    ShowInformation(dialog, summary(sentences, tally));
    return true;
}

namespace {

// The decryptions of a selection: the first batch over every item, then those the user answered for
// once held back, each batch kept for the destruction of its encrypted files.
class SelectionDecryption {
public:
    SelectionDecryption(QWidget* dialog, ProgressWindow* window, std::string_view password, bool destroyEncrypted)
        : m_dialog(dialog)
        , m_window(window)
        , m_password(password)
        , m_destroy(destroyEncrypted)
        , m_events(selectionEvents(window, m_tally))
    {
        m_events.doubted = [this](const std::string& source, const files::DecryptionInDoubt& doubt) {
            m_held.push_back({source, doubt.destination(), doubt.doubt()});
        };
        // A decryption that leads to a destruction is judged as the dialog's third mode judges one file.
        m_rules.randomAnywhere = m_destroy;
        m_rules.shortNeedsWord = m_destroy;
    }

    void run(const std::vector<std::string>& items)
    {
        const auto everyItem = [&](files::Batch& batch) {
            for (const std::string& item : items) {
                batch.Add(item, "*.ciphered");
            }
        };
        if (!decrypt(everyItem, files::Batch::PlainNaming(), m_rules)) {
            return;
        }
        if (!decryptHeldBack()) {
            return;
        }
        // What came up again meanwhile stays as it is.
        m_done.kept += m_held.size();
        m_held.clear();
        if (m_destroy && !destroyEncrypted()) {
            return;
        }
        m_done.decrypted = m_tally.decrypted;
        QStringList sentences{TreeOutcomeText(m_done)};
        if (m_destroy) {
            sentences << counted(QStringLiteral("Шифрованных файлов удалено"), m_tally.wiped);
        }
        ShowInformation(m_dialog, summary(sentences, m_tally));
    }

private:
    // One batch of decryptions; false when the user stopped it.
    bool decrypt(const std::function<void(files::Batch&)>& add, const files::Naming& name,
                 const files::DecryptionRules& rules)
    {
        auto& batch = *m_batches.emplace_back(
            std::make_unique<files::Batch>(m_events, m_destroy ? files::Purpose::Destroy : files::Purpose::Copy));
        const bool finished = RunStoppable(
            m_window, m_dialog,
            [&] {
                batch.NameCopiesBy(name);
                add(batch);
                batch.Decrypt(m_password, name, rules);
            },
            [&] {
                return m_window->stoppedText(QStringLiteral("Расшифровка остановлена"), QStringLiteral("Расшифровано"))
                       + QStringLiteral(", остальные не тронуты.")
                       + (m_destroy ? QStringLiteral(" Шифрованные файлы не удалены.") : QString());
            });
        m_done.tally.leftAsTheyWere += batch.decryptionTally().leftAsTheyWere;
        m_done.tally.lookRandom += batch.decryptionTally().lookRandom;
        return finished;
    }

    // Asks about the decryptions held back, and carries out the answers: over what is there, or
    // beside it under a new name.
    bool decryptHeldBack()
    {
        std::vector<HeldBack> held = std::exchange(m_held, {});
        std::vector<std::string> acceptRandom;
        if (m_destroy) {
            acceptRandom = askAboutDoubtfulOnes(held);
        }
        const HeldBackAnswers answers = AskAboutHeldBack(m_dialog, held);
        m_done.kept += answers.kept;
        const auto sources = [](const std::vector<std::string>& list) {
            return [&list](files::Batch& batch) {
                for (const std::string& source : list) {
                    batch.Add(source, "*");
                }
            };
        };
        files::DecryptionRules taken = m_rules;
        taken.acceptDoubt = true;
        if (!acceptRandom.empty() && !decrypt(sources(acceptRandom), files::Batch::PlainNaming(), taken)) {
            return false;
        }
        // Where the question was whether to replace, the answer holds for the file that is there too.
        files::DecryptionRules replacing = m_rules;
        replacing.replaceDiffering = true;
        replacing.acceptDoubt = !m_destroy;
        if (!answers.replace.empty() && !decrypt(sources(answers.replace), files::Batch::PlainNaming(), replacing)) {
            return false;
        }
        if (!answers.beside.empty()) {
            const std::map<std::string, std::string> names(answers.beside.begin(), answers.beside.end());
            std::vector<std::string> beside;
            for (const auto& [source, name] : answers.beside) {
                beside.push_back(source);
            }
            if (!decrypt(
                    sources(beside), [&names](std::string_view path) { return names.at(std::string(path)); },
                    m_rules)) {
                return false;
            }
            m_done.beside += answers.beside.size();
        }
        return true;
    }

    // Before an encrypted file goes, the decryptions that look like a wrong password's work, or are too
    // short to judge, are asked about together: one wrong password makes them all. The files of a Yes,
    // taken out of `held`; the others stay as they were.
    std::vector<std::string> askAboutDoubtfulOnes(std::vector<HeldBack>& held)
    {
        std::vector<std::string> doubtful;
        std::erase_if(held, [&](const HeldBack& file) {
            if (file.doubt == files::Doubt::DiffersFromExisting) {
                return false;
            }
            doubtful.push_back(file.source);
            return true;
        });
        if (doubtful.empty()) {
            return {};
        }
        const bool take = AskKeepingByDefault(
            m_dialog, QStringLiteral("Файлов оставлено как были: ") + QString::number(doubtful.size())
                          + QStringLiteral(". Расшифровка каждого из них похожа на случайные байты или слишком "
                                           "коротка, чтобы судить, верен ли пароль. Их шифрованные файлы не удалены. "
                                           "Всё равно расшифровать их и удалить шифрованные файлы?"));
        if (!take) {
            m_done.kept += doubtful.size();
            return {};
        }
        return doubtful;
    }

    // The encrypted files of the complete decryptions, once their plain files are safe on disk.
    bool destroyEncrypted()
    {
        for (const auto& batch : m_batches) {
            if (!RunStoppable(
                    m_window, m_dialog, [&] { batch->WipeSources(); },
                    [&] {
                        return m_window->stoppedText(QStringLiteral("Удаление шифрованных файлов остановлено"),
                                                     QStringLiteral("Удалено"))
                               + QStringLiteral(", остальные остались на диске рядом с расшифрованными.");
                    })) {
                return false;
            }
        }
        return true;
    }

    QWidget* m_dialog;
    ProgressWindow* m_window;
    std::string_view m_password;
    bool m_destroy;
    Tally m_tally;
    files::BatchEvents m_events;
    files::DecryptionRules m_rules;
    std::vector<HeldBack> m_held;
    std::vector<std::unique_ptr<files::Batch>> m_batches;
    TreeDecryption m_done;
};

} // namespace

void DecryptSelection(QWidget* dialog, ProgressWindow* window, const std::vector<std::string>& items,
                      std::string_view password, bool destroyEncrypted)
{
    Form1->TakeNotices(); // those of an earlier click that ended in an error
    SelectionDecryption(dialog, window, password, destroyEncrypted).run(items);
}

} // namespace veltrim::ui
