/*
 * Tells which byte ranges of an open file hold data, as start and end offsets with the end
 * excluded: a sparse file is asked for its allocated ranges, while one that is not sparse, or that
 * the system cannot answer for, counts as data from end to end.
 */
#include "platform/FileOpen.h"

#include "platform/windows/FileInfo.h"

#include <algorithm>

#include <winioctl.h>

namespace veltrim::platform {

std::vector<std::pair<std::int64_t, std::int64_t>> DataExtents(const FileStream& file, std::int64_t length)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> whole;
    if (length > 0) {
        whole.emplace_back(0, length);
    }
    const HANDLE handle = handleOf(file.native());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
        return whole;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = 0;
    query.Length.QuadPart = length;
    FILE_ALLOCATED_RANGE_BUFFER ranges[64];
    for (;;) {
        DWORD returned = 0;
        const BOOL complete = ::DeviceIoControl(handle, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, ranges,
                                                sizeof ranges, &returned, nullptr);
        // ERROR_MORE_DATA means the 64 slots were too few: the ranges received are kept and the
        // loop asks again from the end of the last one.
        if (!complete && ::GetLastError() != ERROR_MORE_DATA) {
            return whole;
        }
        const std::size_t count = returned / sizeof ranges[0];
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t start = ranges[i].FileOffset.QuadPart;
            // A range can run past the length, so it is cut there: with length 100000, 65536 bytes
            // at offset 65536 become 65536 to 100000.
            const std::int64_t end = std::min(length, start + ranges[i].Length.QuadPart);
            if (start < end) {
                extents.emplace_back(start, end);
            }
        }
        if (complete || count == 0) {
            return extents;
        }
        const std::int64_t next = ranges[count - 1].FileOffset.QuadPart + ranges[count - 1].Length.QuadPart;
        query.FileOffset.QuadPart = next;
        query.Length.QuadPart = length - next;
    }
}

} // namespace veltrim::platform
