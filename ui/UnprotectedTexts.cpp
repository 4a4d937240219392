/*
 * Builds the Russian messages about copies that protect nothing, joining sentences from the files
 * layer with endings that depend on what became of the sources. The batch texts rest on two
 * counts, protected and unprotected copies, so they are meaningful only once the encryption has
 * run.
 */
#include "ui/UnprotectedTexts.h"

#include "files/Unprotected.h"

namespace veltrim::ui {

namespace {

QString fromCore(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString UnprotectedFileBox(const files::Transformed& copy, bool sourceKept)
{
    // The core texts come without a closing stop, so the punctuation is added here.
    return fromCore(files::UnprotectedFileText(copy.source, copy.destination))
           + (sourceKept ? QStringLiteral(", поэтому исходный файл не удалён. ") : QStringLiteral(". "))
           + fromCore(files::ProtectionHintText()) + u'.';
}

QString UnprotectedFilesText(const files::Batch& batch, bool sourcesKept)
{
    if (batch.unprotected() == 0) {
        return {};
    }
    return fromCore(files::UnprotectedCountText(batch.unprotected())) + u'.'
           + (sourcesKept ? QStringLiteral(" Их исходные файлы не удалены. ") : QStringLiteral(" "))
           + fromCore(files::ProtectionHintText()) + u'.';
}

QString FolderEncryptedText(const files::Batch& batch, bool sourcesKept)
{
    const QString unprotected = UnprotectedFilesText(batch, sourcesKept);
    // The joining space is added only when a second sentence follows.
    return QStringLiteral("Шифрование закончено.") + (unprotected.isEmpty() ? QString() : u' ' + unprotected);
}

QString FolderSourcesWipedText(const files::Batch& batch)
{
    if (batch.unprotected() == 0) {
        return QStringLiteral("Шифрование закончено. Исходные файлы удалены");
    }
    // Passes false because the sentence before it already says that these sources stayed.
    return QStringLiteral("Шифрование закончено. Исходные файлы удалены, кроме не защищённых. ")
           + UnprotectedFilesText(batch, false);
}

std::optional<QString> WipeSourcesQuestion(const files::Batch& batch)
{
    // Tested first: 0 protected and 2 unprotected gives no question, 3 and 0 the plain one, 3 and
    // 2 the one that names the 2.
    if (batch.protectedCopies() == 0) {
        return std::nullopt;
    }
    if (batch.unprotected() == 0) {
        return QStringLiteral("Шифрование закончено. Удалить исходные файлы?");
    }
    return QStringLiteral("Шифрование закончено. ") + fromCore(files::UnprotectedCountText(batch.unprotected()))
           + QStringLiteral(", поэтому их исходные файлы останутся на месте. Удалить остальные исходные файлы?");
}

} // namespace veltrim::ui
