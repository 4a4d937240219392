#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/FileSet.h"
#include "platform/TemporaryName.h"
#include "platform/windows/FileOpenShared.h"

#include <memory>
#include <mutex>

namespace veltrim::platform {

namespace {

std::string folderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? IncludeTrailingSeparator(CurrentDirectory()) : folder;
}

} // namespace

namespace {

// Refuses an existing destination that is the input, or that the guard keeps.
void refuseKept(const std::string& destination, const FileIdentity& input, const OutputGuard& guard,
                const std::optional<EntryStatus>& existing)
{
    // The input under another name, a hard link or a link to it would be destroyed by the rename.
    int ignored = 0;
    const auto target = existing->kind == EntryKind::SymbolicLink ? StatusOfPath(destination, true, ignored) : existing;
    if (target && target->identity.sameFile(input)) {
        throw Error::cannotCreate(destination, kFileBusy);
    }
    if (target && guard.batch != nullptr && IsBatchFile(*guard.batch, guard.member, destination, target->identity)) {
        throw InTheWay(destination);
    }
    if (guard.keepExisting) {
        throw Error::cannotCreate(destination, ERROR_FILE_EXISTS);
    }
}

} // namespace

// How an unfinished temporary goes: with its handle, which the system closes however the process
// ends, or by the destructor where the file system cannot delete that way.
struct AtomicOutput::Backend {
    enum class Removal { WithHandle, ByDestructor };
    Removal removal = Removal::ByDestructor;

    // Creates the temporary beside the destination.
    static void makeTemporary(AtomicOutput& out);
};

// The destination is examined first whatever the caller has seen. Where it was absent, the rename at
// Commit does not replace, and a file that has taken the name since is examined then.
AtomicOutput::AtomicOutput(const std::string& destination, const FileIdentity& input, PathCheck /*check*/,
                           const OutputGuard& guard)
    : m_destination(destination)
    , m_guard(guard)
    , m_input(input)
    , m_stream(kNoFile)
    , m_replaced(kNoFile)
    , m_backend(std::make_unique<Backend>())
{
    int reason = 0;
    const auto existing = StatusOfPath(destination, false, reason);
    m_knownAbsent = !existing.has_value();
    if (existing) {
        refuseKept(destination, input, m_guard, existing);
        if (existing->kind == EntryKind::RegularFile) {
            // A file that could not be written in place is not replaced either. Others may not open
            // it while it is held; the rename that replaces it is let through.
            // It is read too where it may be, to compare it with what takes its place.
            HANDLE replaced = openRegular(destination, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, reason);
            if (replaced == INVALID_HANDLE_VALUE && reason == ERROR_ACCESS_DENIED) {
                replaced = openRegular(destination, GENERIC_WRITE, FILE_SHARE_DELETE, reason);
            }
            if (replaced == INVALID_HANDLE_VALUE) {
                throw Error::cannotCreate(destination, reason);
            }
            m_replaced = FileStream(nativeOf(replaced));
        } else if (existing->kind != EntryKind::SymbolicLink) {
            throw Error::cannotCreate(destination, notRegularReason(existing->kind));
        }
    } else if (!IsNotFound(reason)) {
        throw Error::cannotCreate(destination, reason);
    }
    Backend::makeTemporary(*this);
}

void AtomicOutput::Backend::makeTemporary(AtomicOutput& out)
{
    const std::string& destination = out.m_destination;

    const std::string folder = folderOf(destination);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        out.m_temporary = folder + TemporaryFileName();
        file = ::CreateFileW(SystemPath(out.m_temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        const int failure = LastError();
        out.m_temporary.clear();
        throw Error::cannotCreate(destination, failure);
    }
    out.m_stream = FileStream(nativeOf(file));
    // Until it is committed the temporary goes when its handle closes, also when the process ends
    // in any way; where the file system cannot do that, the destructor removes it.
    out.m_backend->removal = MarkForDeletion(file, true) ? Removal::WithHandle : Removal::ByDestructor;
}

AtomicOutput::~AtomicOutput()
{
    if (!m_committed && !m_temporary.empty()) {
        m_stream.close();
        if (m_backend->removal == Backend::Removal::ByDestructor) {
            ::DeleteFileW(SystemPath(m_temporary).c_str());
        }
    }
}

void AtomicOutput::Commit()
{
    // No flush of a whole file system is open to ordinary users here: each output is forced out
    // before it takes its name, and the rename itself is written through. The flush waits for the
    // device, outside the batch's turn, so that the flushes of other outputs wait with it.
    const HANDLE file = handleOf(m_stream.native());
    if (!::FlushFileBuffers(file)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    if (m_backend->removal == Backend::Removal::WithHandle && !MarkForDeletion(file, false)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    m_backend->removal = Backend::Removal::ByDestructor; // from here on
    if (!m_stream.close()) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    std::unique_lock<std::mutex> turn;
    if (m_guard.batch != nullptr) {
        turn = std::unique_lock(m_guard.batch->CommitTurn());
    }
    // A file still open cannot be replaced: let go of the destination only now.
    m_replaced.close();
    const std::wstring from = SystemPath(m_temporary);
    const std::wstring to = SystemPath(m_destination);
    const DWORD replacing = m_knownAbsent ? 0 : MOVEFILE_REPLACE_EXISTING;
    if (!m_knownAbsent && m_guard.batch != nullptr) {
        // Another output of the batch may have taken the name since it was examined, under another
        // spelling: the move would replace it.
        int reason = 0;
        if (const auto existing = StatusOfPath(m_destination, false, reason)) {
            refuseKept(m_destination, m_input, m_guard, existing);
        }
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(), replacing | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = ::GetLastError();
        if (!m_knownAbsent || (failure != ERROR_ALREADY_EXISTS && failure != ERROR_FILE_EXISTS)) {
            throw Error::cannotCreate(m_destination, static_cast<int>(failure));
        }
        // Something has taken the name since it was examined: examined now as it would have been then.
        int reason = 0;
        const auto existing = StatusOfPath(m_destination, false, reason);
        if (existing) {
            refuseKept(m_destination, m_input, m_guard, existing);
        }
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            throw Error::cannotCreate(m_destination, LastError());
        }
    }
    m_committed = true;
    joinBatch();
}

void PrepareProcessForFileWork()
{
    // Unfinished temporaries are marked to go when their handles close, which the system does
    // however the process ends; nothing to install. Console output is UTF-8, as the texts are.
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace veltrim::platform
