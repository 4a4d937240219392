/*
 * Builds the Russian wording for several selected items: counts with the matching noun form, the
 * question between two readings, and the list of refusals. No state is kept between calls; the
 * heading is built on the count text, and both the items and the joined path pass through one
 * quoting helper.
 */
#include "ui/SelectionTexts.h"

#include "platform/Paths.h"

namespace veltrim::ui {

namespace {

// The form of a noun after the number `n`: one (1, 21), few (2–4, 22–24) or many (5–20, 25, 11–14).
QString counted(std::size_t n, const char* one, const char* few, const char* many)
{
    const std::size_t tens = n % 100;
    const std::size_t units = n % 10;
    // The teens are tested before the last digit, which would mislead: 112 gives tens 12, so many,
    // while 22 gives units 2, so few. Zero falls through to many.
    const char* form = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
    return QString::number(n) + u' ' + QString::fromUtf8(form);
}

QString quoted(const std::string& path)
{
    // Starting from the raw path lets the question still be asked when ShownPath throws.
    std::string shown = path;
    try {
        shown = platform::ShownPath(path);
    } catch (const std::exception&) {
        // shown as given
    }
    return u'"' + QString::fromStdString(shown) + u'"';
}

} // namespace

QString ItemCountText(const files::SelectionCount& count)
{
    const QString files = counted(count.files, "файл", "файла", "файлов");
    const QString folders = counted(count.folders, "каталог", "каталога", "каталогов");
    // Folders are tested first, so two zero counts give "0 файлов" rather than an empty text.
    if (count.folders == 0) {
        return files;
    }
    if (count.files == 0) {
        return folders;
    }
    return files + QStringLiteral(" и ") + folders;
}

QString SelectionHeading(const files::SelectionCount& count)
{
    return QStringLiteral("Выбрано: ") + ItemCountText(count);
}

QString EitherReadingQuestion(const std::vector<std::string>& items, const std::string& joined)
{
    QStringList names;
    for (const std::string& item : items) {
        names << quoted(item);
    }
    return QStringLiteral("Выбрано: ") + names.join(QStringLiteral(", "))
           + QStringLiteral(". Через пробел эти имена составляют путь, который тоже есть на диске: ") + quoted(joined)
           + QStringLiteral(". С чем работать?");
}

QString RefusalsText(const QStringList& refusals)
{
    if (refusals.isEmpty()) {
        return {};
    }
    return QStringLiteral("Не обработано: ") + QString::number(refusals.size()) + QStringLiteral(".\n")
           + refusals.join(u'\n');
}

} // namespace veltrim::ui
