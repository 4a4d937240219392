// Encrypting and decrypting one file into another: the step every page, dialog and command repeats.
#pragma once

#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/FileSet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::files {

// A finished copy: the source as it was read, and the file the copy was put in place as, with what
// its content was when it was written (nothing for a copy not made here).
struct Transformed {
    std::string source;
    platform::FileIdentity sourceIdentity;
    std::string destination;
    std::optional<std::uint64_t> copyDigest; // see CopyDigest; empty also when it could not be taken
    bool digested = false; // the copy was made by EncryptFile or DecryptFile
    bool leftAsItWas = false; // the destination already held exactly the copy, and was not replaced
};

// What the caller found when it last looked at the two paths; what it saw is not looked up again.
struct Found {
    platform::FileIdentity source;
    bool sourceRegular = false; // seen as a regular file just now
    bool destinationAbsent = false; // the source's folder was just listed without it
    bool keepExisting = false; // a file that has taken the destination's name since is not replaced
    // Files that the copy must not replace, whatever its name: the other files of a batch and their
    // copies, which a file system that ignores letter case may reach under another spelling.
    platform::FileSet* batch = nullptr;
    std::size_t member = 0; // see platform::OutputGuard
};

// A source that changed while it was read or before it was to be destroyed: nothing of it was
// replaced or destroyed, and reading it again may succeed.
class ChangedWhileRead : public Error {
public:
    using Error::Error;
};

// Work the user stopped: the file in hand was either finished or left as it was (a copy abandoned
// has its temporary removed, and the destination keeps what it held); nothing after it was begun.
class Stopped : public Error {
public:
    using Error::Error;
};

// Opens `source` for reading (unshared, never through a symbolic link) and writes its whole
// transformation with the password (code page 1251 bytes; empty copies) into a new file that takes
// the place of `destination` only when it is complete (see platform::AtomicOutput). Throws Error
// when a file cannot be opened or created, when the transformation stops short (with the system's
// reason), or when the source changed while it was read; the destination then keeps what it held
// and the source is never changed. `progress`, when given, is told the number of bytes written so
// far as the work goes on; when it answers false the copy is abandoned and Stopped thrown. With
// `found`, a source that is no longer that file is refused before anything is written.
using ProgressCallback = std::function<bool(std::int64_t bytesWritten)>;
// `check`, when given, looks at the complete copy before it takes the destination's place (`existing`
// is the file that has the destination's name, when there is one and it was looked at), and keeps it
// out by throwing; or it finds that the file there holds the copy already, and that file stays as it
// is (Transformed::leftAsItWas).
enum class OutputUse { TakePlace, AlreadyThere };
using OutputCheck = std::function<OutputUse(platform::Stream& written, std::int64_t size,
                                            const std::string& destination, platform::Stream* existing)>;
Transformed EncryptFile(const std::string& source, const std::string& destination, std::string_view password,
                        const ProgressCallback& progress = {}, const Found* found = nullptr,
                        const OutputCheck& check = {});
Transformed DecryptFile(const std::string& source, const std::string& destination, std::string_view password,
                        const ProgressCallback& progress = {}, const Found* found = nullptr,
                        const OutputCheck& check = {});

// Makes the copies durable, data and names, each copy and its folder flushed itself: what must hold
// before any of their sources is destroyed. Throws Error::cannotWrite.
void MakeDurable(const std::vector<Transformed>& copies);

// Reads a durable copy back from the storage and compares it with what was written. Throws Error,
// naming both files, when the storage returns other bytes or the copy cannot be read back. A file
// that has taken the copy's name since reads back otherwise too, and keeps the source as well.
void VerifyCopy(const Transformed& copy);

// Wipes the source of a durable copy once the copy reads back as it was written (VerifyCopy), if the
// source still is exactly the file that was read.
platform::WipeReach WipeSource(const Transformed& copy, const WipeProgress& progress = {});

// The reason given when memory ran out.
std::string OutOfMemoryText();

// What the user is told of a destroyed file that had `links` names: the others hold random bytes now.
std::string OtherNamesText(const std::string& path, std::uint64_t links);

} // namespace veltrim::files
