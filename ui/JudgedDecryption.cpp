/*
 * Decryption runs under a check that throws when the output is doubtful, and the user's answer to
 * that doubt decides what happens next. For a single file the answer loosens the rules or changes
 * the target, and the work runs again until it succeeds or the user declines. For a batch the
 * files already held back are only sorted by answer into lists, which the caller acts on. The
 * remaining functions word the questions and the closing messages from these results.
 */
#include "ui/JudgedDecryption.h"

#include "files/OpenDecrypted.h"
#include "platform/Paths.h"
#include "ui/MessageBoxes.h"

namespace veltrim::ui {

namespace {

QString quoted(const std::string& path)
{
    return QStringLiteral("\"") + QString::fromStdString(platform::ShownPath(path)) + QStringLiteral("\"");
}

const QString kOtherModeHint = QStringLiteral(" Чтобы сохранить оба файла, выберите «Только расшифровать файл».");

// Keep and Open give the random-bytes reason whatever the doubt is. Only DestroyEncrypted looks at
// it, to tell a file too short to judge from one that looks random.
QString doubtQuestion(files::Doubt doubt, const std::string& encrypted, const std::string& destination,
                      AfterDecryption after)
{
    const QString random = QStringLiteral("Расшифровка файла ") + quoted(encrypted)
                           + QStringLiteral(" похожа на случайные байты: вероятно, пароль неверен.");
    switch (after) {
    case AfterDecryption::Keep:
        return QStringLiteral("Файл ") + quoted(destination) + QStringLiteral(" оставлен как был. ") + random
               + QStringLiteral(" Всё равно заменить?");
    case AfterDecryption::Open: return random + QStringLiteral(" Файл не открыт. Всё равно открыть?");
    case AfterDecryption::DestroyEncrypted: break;
    }
    const QString reason =
        doubt == files::Doubt::TooShortToTell
            ? QStringLiteral("Файл ") + quoted(encrypted)
                  + QStringLiteral(" слишком короткий, чтобы по расшифровке судить, верен ли пароль.")
            : random;
    return reason + QStringLiteral(" Зашифрованный файл не удалён.") + kOtherModeHint
           + QStringLiteral(" Всё равно удалить зашифрованный файл?");
}

QString differingText(const std::string& encrypted, const std::string& destination)
{
    return QStringLiteral("Файл ") + quoted(destination)
           + QStringLiteral(" уже есть и отличается от расшифровки файла ") + quoted(encrypted) + QStringLiteral(".");
}

} // namespace

SingleDecryption DecryptAsking(QWidget* parent, const std::string& encrypted, const std::string& destination,
                               AfterDecryption after, const DecryptWork& decrypt)
{
    // The more the next step could lose, the stricter the check: Keep sets neither flag, Open sets
    // randomAnywhere, and DestroyEncrypted sets both.
    files::DecryptionRules rules;
    rules.randomAnywhere = after != AfterDecryption::Keep;
    rules.shortNeedsWord = after == AfterDecryption::DestroyEncrypted;
    SingleDecryption done;
    std::string target = destination;
    // Each pass ends in a return or changes the rules or the target before the next try. Answers
    // accumulate: a file first accepted despite its doubt can still be held back for differing
    // from an existing one, which brings a second question.
    for (;;) {
        try {
            // The check is built anew on each pass, so it sees the rules as the last answer left
            // them.
            done.copy = decrypt(target, files::CheckDecryption(encrypted, rules, &done.findings));
            return done;
        } catch (const files::DecryptionInDoubt& doubt) {
            if (doubt.doubt() == files::Doubt::DiffersFromExisting) {
                const ExistingFileAnswer answer = AskAboutExistingFile(parent, differingText(encrypted, target), false);
                if (answer.choice == ExistingFileChoice::Skip) {
                    done.declined = doubt.doubt();
                    return done;
                }
                if (answer.choice == ExistingFileChoice::Replace) {
                    rules.replaceDiffering = true;
                } else {
                    // The original destination is no longer touched from here on, and the retry is
                    // judged like the first attempt.
                    target = files::FreeNameBeside(target);
                    done.beside = true;
                }
                continue;
            }
            if (!AskKeepingByDefault(parent, doubtQuestion(doubt.doubt(), encrypted, target, after))) {
                // The copy stays empty, and the doubt tells the caller why nothing was done.
                done.declined = doubt.doubt();
                return done;
            }
            rules.acceptDoubt = true;
            // Asked whether to replace, the user has answered for the file that is there too.
            rules.replaceDiffering = rules.replaceDiffering || after == AfterDecryption::Keep;
        }
    }
}

QString SingleOutcomeText(const SingleDecryption& done)
{
    // This test must come first, as everything below reads through done.copy.
    if (!done.copy) {
        return QStringLiteral("Файл не расшифрован: все файлы остались как были.");
    }
    if (done.copy->leftAsItWas) {
        return QStringLiteral("Файл ") + quoted(done.copy->destination)
               + QStringLiteral(" уже совпадает с расшифровкой и оставлен как был.");
    }
    QString text = done.beside ? QStringLiteral("Файл расшифрован в ") + quoted(done.copy->destination)
                                     + QStringLiteral(": файл с прежним именем отличается от расшифровки.")
                               : QStringLiteral("Файл расшифрован.");
    if (done.findings.likeness == files::Likeness::Random) {
        text += QStringLiteral(" Расшифровка похожа на случайные байты: вероятно, пароль неверен.");
    }
    return text;
}

// Works in two passes: one shared question for all doubtful decryptions, then one question per
// differing file until an answer is given for all the rest. Every held file ends in exactly one of
// replace, beside or kept. With five files held, three of them doubtful, the user sees one
// question about the three and at most two about the others.
HeldBackAnswers AskAboutHeldBack(QWidget* parent, const std::vector<HeldBack>& held)
{
    HeldBackAnswers answers;
    // Random-looking decryptions held back in a batch would each replace a file; one wrong password
    // makes them all, so they are asked about together.
    std::vector<const HeldBack*> random;
    // The pointers refer to elements of held, which must stay unchanged while they are used. Any
    // doubt other than DiffersFromExisting lands in this group.
    for (const HeldBack& file : held) {
        if (file.doubt != files::Doubt::DiffersFromExisting) {
            random.push_back(&file);
        }
    }
    if (!random.empty()) {
        const QString question =
            random.size() == 1
                ? doubtQuestion(random[0]->doubt, random[0]->source, random[0]->destination, AfterDecryption::Keep)
                : QStringLiteral("Файлов оставлено как были: ") + QString::number(random.size())
                      + QStringLiteral(". Расшифровка каждого из них похожа на случайные байты: вероятно, пароль "
                                       "неверен. Всё равно заменить их?");
        const bool replace = AskKeepingByDefault(parent, question);
        for (const HeldBack* file : random) {
            if (replace) {
                answers.replace.push_back(file->source);
            } else {
                ++answers.kept;
            }
        }
    }
    std::optional<ExistingFileChoice> forTheRest;
    // The check box is offered only when at least two files differ: five held with four doubtful
    // leaves 1, so it is not shown.
    const bool more = held.size() - random.size() > 1;
    for (const HeldBack& file : held) {
        if (file.doubt != files::Doubt::DiffersFromExisting) {
            continue;
        }
        // Beside is only a starting value here; without a standing answer the question below
        // overwrites it.
        ExistingFileChoice choice = forTheRest.value_or(ExistingFileChoice::Beside);
        if (!forTheRest) {
            const ExistingFileAnswer answer =
                AskAboutExistingFile(parent, differingText(file.source, file.destination), more);
            choice = answer.choice;
            if (answer.forAllTheRest) {
                forTheRest = choice;
            }
        }
        if (choice == ExistingFileChoice::Replace) {
            answers.replace.push_back(file.source);
        } else if (choice == ExistingFileChoice::Beside) {
            // Only the name is chosen here; the caller still has to decrypt the file into it.
            answers.beside.emplace_back(file.source, files::FreeNameBeside(file.destination));
        } else {
            ++answers.kept;
        }
    }
    return answers;
}

QString TreeOutcomeText(const TreeDecryption& done)
{
    QString text =
        done.decrypted > 0 ? QStringLiteral("Файлы расшифрованы.") : QStringLiteral("Файлы не расшифрованы.");
    // Zero counts add no sentence, so with decrypted at 3 and kept at 2 the message is the opening
    // sentence and one count.
    const auto add = [&](std::size_t count, const QString& what) {
        if (count > 0) {
            text += QStringLiteral(" ") + what + QStringLiteral(": ") + QString::number(count) + QStringLiteral(".");
        }
    };
    add(done.tally.leftAsTheyWere, QStringLiteral("Уже совпадали с расшифровкой и оставлены как были"));
    add(done.beside, QStringLiteral("Расшифрованы рядом, под новыми именами, так как файлы с их именами отличаются"));
    add(done.kept, QStringLiteral("Оставлены как были по вашему выбору"));
    add(done.tally.lookRandom, QStringLiteral("Похожи на случайные байты, вероятно, пароль неверен"));
    return text;
}

} // namespace veltrim::ui
