// The temporaries of unfinished outputs, known to the signal handlers that remove them (see
// PrepareProcessForFileWork).
#pragma once

#include "platform/Error.h"
#include "platform/TemporaryName.h"
#include "platform/linux/FileOpenShared.h"

#include <cerrno>
#include <string>
#include <utility>

namespace veltrim::platform {

// Marks the making of a temporary, from the choice of its name to the file's creation, for the
// signal handlers, which wait for those under way. Once the process is ending it makes none: the
// constructor then waits for the end and never returns.
class TemporaryCreation {
public:
    TemporaryCreation();
    ~TemporaryCreation();
    TemporaryCreation(const TemporaryCreation&) = delete;
    TemporaryCreation& operator=(const TemporaryCreation&) = delete;
};

// Makes `path` known to the signal handlers; returns its slot, or -1 when every slot is taken.
int holdTemporary(const std::string& path);

// Forgets the temporary in slot `index` (nothing for -1).
void releaseTemporary(int index);

// Makes a file under a fresh temporary name beside `destination` with `make`, which returns a
// negative number and sets errno when it fails (EEXIST: the name is taken, another is tried). Each
// name is known to the signal handlers before the file exists, so that no signal can come between
// its creation and its registration. Returns what `make` returned; throws Error::cannotCreate.
template <typename Make>
int makeUnderTemporaryName(const std::string& destination, std::string& temporary, int& slot, Make make)
{
    const std::string folder = folderOf(destination);
    int made = -1;
    for (int attempt = 0; made < 0 && attempt < 100; ++attempt) {
        releaseTemporary(std::exchange(slot, -1));
        temporary = folder + TemporaryFileName();
        const TemporaryCreation creating;
        slot = holdTemporary(temporary);
        made = make(temporary);
        if (made < 0 && errno != EEXIST) {
            break;
        }
    }
    if (made < 0) {
        const int reason = errno;
        releaseTemporary(std::exchange(slot, -1));
        temporary.clear();
        throw Error::cannotCreate(destination, reason);
    }
    return made;
}

} // namespace veltrim::platform
