#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/FileSet.h"
#include "platform/TemporaryName.h"
#include "platform/windows/FileOpenShared.h"

#include <mutex>

namespace veltrim::platform {

namespace {

// How an unfinished temporary goes (AtomicOutput::m_slot): with its handle, or by the destructor.
constexpr int kGoesWithHandle = 1;
constexpr int kRemovedByDestructor = 0;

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

// The destination is examined first whatever the caller has seen. Where it was absent, the rename at
// Commit does not replace, and a file that has taken the name since is examined then.
AtomicOutput::AtomicOutput(const std::string& destination, const FileIdentity& input, Looked /*looked*/,
                           const OutputGuard& guard)
    : m_destination(destination)
    , m_guard(guard)
    , m_input(input)
    , m_stream(kNoFile)
    , m_replaced(kNoFile)
{
    int reason = 0;
    const auto existing = StatusOfPath(destination, false, reason);
    m_examined = existing.has_value();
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
    makeTemporary();
}

void AtomicOutput::makeTemporary()
{
    const std::string& destination = m_destination;

    const std::string folder = folderOf(destination);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        m_temporary = folder + TemporaryFileName();
        file = ::CreateFileW(SystemPath(m_temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        const int failure = LastError();
        m_temporary.clear();
        throw Error::cannotCreate(destination, failure);
    }
    m_stream = FileStream(nativeOf(file));
    // Until it is committed the temporary goes when its handle closes, also when the process ends
    // in any way; where the file system cannot do that, the destructor removes it.
    m_slot = MarkForDeletion(file, true) ? kGoesWithHandle : kRemovedByDestructor;
}

AtomicOutput::~AtomicOutput()
{
    if (!m_committed && !m_temporary.empty()) {
        m_stream.close();
        if (m_slot == kRemovedByDestructor) {
            ::DeleteFileW(SystemPath(m_temporary).c_str());
        }
    }
}

void AtomicOutput::Commit()
{
    std::unique_lock<std::mutex> turn;
    if (m_guard.batch != nullptr) {
        turn = std::unique_lock(m_guard.batch->CommitTurn());
    }
    // No flush of a whole file system is open to ordinary users here: each output is forced out
    // before it takes its name, and the rename itself is written through.
    const HANDLE file = handleOf(m_stream.native());
    if (!::FlushFileBuffers(file)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    if (m_slot == kGoesWithHandle && !MarkForDeletion(file, false)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    m_slot = kRemovedByDestructor; // from here on
    if (!m_stream.close()) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    // A file still open cannot be replaced: let go of the destination only now.
    m_replaced.close();
    const std::wstring from = SystemPath(m_temporary);
    const std::wstring to = SystemPath(m_destination);
    const DWORD replacing = m_examined ? MOVEFILE_REPLACE_EXISTING : 0;
    if (m_examined && m_guard.batch != nullptr) {
        // Another output of the batch may have taken the name since it was examined, under another
        // spelling: the move would replace it.
        int reason = 0;
        if (const auto existing = StatusOfPath(m_destination, false, reason)) {
            refuseKept(m_destination, m_input, m_guard, existing);
        }
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(), replacing | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = ::GetLastError();
        if (m_examined || (failure != ERROR_ALREADY_EXISTS && failure != ERROR_FILE_EXISTS)) {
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
