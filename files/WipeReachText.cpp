/*
 * Builds the Russian warnings for wiped files whose old content may survive. WipeReaches::Texts
 * walks its counters by index, turns each index back into its place and collects what
 * WipeReachText says of it. Places with no files, or with nothing to say, leave no entry, so the
 * list may be empty.
 */
#include "files/WipeReachText.h"

namespace veltrim::files {

std::string WipeReachText(platform::WipeReach reach, std::size_t count)
{
    using platform::WipeReach;
    // The number follows the noun ("файлов 1. ", "файлов 5. "), so one wording fits every count.
    const std::string files = "файлов " + std::to_string(count) + ". ";
    switch (reach) {
    case WipeReach::InPlace: return {};
    case WipeReach::Flash:
        return "На флеш-памяти (SSD, USB-флешка, карта памяти): " + files
               + "Контроллер такого накопителя сам выбирает, куда писать, и прежние копии данных могут "
                 "остаться в ячейках, до которых перезапись не доходит";
    case WipeReach::Relocated:
        return "На файловой системе с копированием при записи или журналом данных, или в блоках, общих с "
               "другими файлами: "
               + files + "Перезапись легла в новые блоки, а старые остались на диске, пока их не займёт другое";
    case WipeReach::Memory:
        return "В оперативной памяти (tmpfs, RAM-диск): " + files
               + "Их содержимое могло быть выгружено в файл или раздел подкачки, и там оно не перезаписано";
    case WipeReach::Remote:
        return "На сетевой файловой системе или FUSE: " + files
               + "Что хранят сервер или драйвер (копии, снимки, корзину), программе неизвестно";
    case WipeReach::Unknown:
        return "На носителе, устройство которого программе узнать не удалось: " + files
               + "Перезапись могла не дойти до их прежнего содержимого, если это флеш-память, файловая система с "
                 "копированием при записи или сеть";
    }
    // A value that no case names ends here, and Texts() drops the empty string.
    return {};
}

std::vector<std::string> WipeReaches::Texts() const
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        if (m_counts[i] > 0) {
            // Undoes the cast in Add(), where the enumerator's value was the index; the order of
            // the texts is therefore the order of the enumerators' values.
            if (auto text = WipeReachText(static_cast<platform::WipeReach>(i), m_counts[i]); !text.empty()) {
                texts.push_back(std::move(text));
            }
        }
    }
    return texts;
}

} // namespace veltrim::files
