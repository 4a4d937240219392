// What the quick dialogs say of several items selected together: how many files and folders, the
// question when the items could also be one path, and the summary's account of what was not done.
#pragma once

#include "files/Selection.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace veltrim::ui {

// "3 файла и 1 каталог", with the Russian plural forms.
QString ItemCountText(const files::SelectionCount& count);
// The line at the top of a quick dialog for a selection.
QString SelectionHeading(const files::SelectionCount& count);

// The question when every item exists and so does the path they make joined with blanks, naming both.
QString EitherReadingQuestion(const std::vector<std::string>& items, const std::string& joined);

// "Не обработано: N." and each reason on a line of its own; empty when nothing was refused.
QString RefusalsText(const QStringList& refusals);

} // namespace veltrim::ui
