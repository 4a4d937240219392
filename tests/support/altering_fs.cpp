// A storage that lies, for tests: a FUSE file system that passes everything through to a backing
// folder, except in one of three ways.
//
// --alter (the default): reading a file whose name ends in ".ciphered" returns its first byte changed.
// Writes land unchanged, and the kernel is told to keep its cached pages of a file across opens, so
// only a read that reaches the storage sees the change.
//
// --lose-unflushed: a file's bytes reach the backing folder only when the file is flushed (fsync or
// fdatasync); until then they are held in this process alone, as a drive's cache holds them, and
// whatever is read, written or measured meanwhile sees them. Names are made, renamed and removed in the
// backing folder at once. Unmounting without flushing is a power cut: the backing folder keeps each
// file as of its last flush.
//
// --gone-on-open: an existing file opened for writing is gone by then: it leaves the backing folder,
// and the open finds no such file, while a look at its name just before found it. So it is with some
// FAT drivers through FUSE while another writer puts a file in its place: the driver moves the old
// file aside first, and the new one takes the name only then. Files made by the open are not touched.
//
// Usage: altering_fs [--alter | --lose-unflushed | --gone-on-open] BACKING-FOLDER MOUNT-POINT [FUSE options]
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

int backing = -1; // the backing folder, held open
// The mode: --alter unless one of the others is given.
bool loseUnflushed = false;
bool goneOnOpen = false;

// In --lose-unflushed, the bytes of each file written since its last flush, by the backing file's
// inode: what the drive's cache holds.
std::mutex cacheLock;
std::map<ino_t, std::string> unflushed;

// "/a/b" as a path relative to the backing folder.
const char* inside(const char* path)
{
    // The root "/" has to become ".", because an empty relative path makes the *at calls fail with
    // ENOENT.
    return path[1] == '\0' ? "." : path + 1;
}

int altered(const char* path)
{
    const size_t length = strlen(path);
    // The length test keeps the pointer arithmetic inside the string. Paths start with a slash, so
    // even "/.ciphered" (10 characters) matches; the comparison is case-sensitive.
    return length > 9 && strcmp(path + length - 9, ".ciphered") == 0;
}

// Turns the -1 of a system call into the negated errno that FUSE expects. It has to take the
// call's result directly, before another call can change errno.
int result(int status)
{
    return status < 0 ? -errno : status;
}

ino_t inodeOf(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 ? status.st_ino : 0;
}

// The content of the file open as `fd` as the system sees it, taken into the cache on its first change.
// Called with cacheLock held.
std::string& cachedContent(int fd)
{
    const ino_t inode = inodeOf(fd);
    if (const auto found = unflushed.find(inode); found != unflushed.end()) {
        return found->second;
    }
    std::string content;
    char buffer[65536];
    for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0;) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return unflushed[inode] = std::move(content);
}

// A name about to go or be replaced: a file that loses its last name loses its cached bytes too, so
// that its inode number, given to a new file, brings none of them along.
void forgetIfLastName(const char* path)
{
    struct stat status = {};
    if (loseUnflushed && fstatat(backing, inside(path), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_nlink <= 1) {
        const std::lock_guard lock(cacheLock);
        unflushed.erase(status.st_ino);
    }
}

int op_getattr(const char* path, struct stat* status, struct fuse_file_info* fi)
{
    const int got = fi != nullptr ? result(fstat(static_cast<int>(fi->fh), status))
                                  : result(fstatat(backing, inside(path), status, AT_SYMLINK_NOFOLLOW));
    if (got == 0 && loseUnflushed) {
        const std::lock_guard lock(cacheLock);
        if (const auto found = unflushed.find(status->st_ino); found != unflushed.end()) {
            status->st_size = static_cast<off_t>(found->second.size());
            status->st_blocks = (status->st_size + 511) / 512;
        }
    }
    return got;
}

int op_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/, struct fuse_file_info* /*fi*/,
               enum fuse_readdir_flags /*flags*/)
{
    const int fd = openat(backing, inside(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return -errno;
    }
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
        return -errno;
    }
    for (struct dirent* entry; (entry = readdir(folder)) != nullptr;) {
        struct stat status = {};
        status.st_ino = entry->d_ino;
        // Supplies only the file type bits, with no permissions; full attributes come from
        // op_getattr.
        status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        // An offset of 0 for every entry tells FUSE that the whole listing comes in one call,
        // which is why the offset parameter goes unused. A nonzero return means the buffer takes
        // no more.
        if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    closedir(folder);
    return 0;
}

int op_mkdir(const char* path, mode_t mode)
{
    return result(mkdirat(backing, inside(path), mode));
}

int op_unlink(const char* path)
{
    forgetIfLastName(path);
    return result(unlinkat(backing, inside(path), 0));
}

int op_rmdir(const char* path)
{
    return result(unlinkat(backing, inside(path), AT_REMOVEDIR));
}

int op_rename(const char* from, const char* to, unsigned int flags)
{
    if ((flags & RENAME_NOREPLACE) == 0) {
        forgetIfLastName(to);
    }
    return result(renameat2(backing, inside(from), backing, inside(to), flags));
}

int op_link(const char* from, const char* to)
{
    return result(linkat(backing, inside(from), backing, inside(to), 0));
}

int op_chmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (fi != nullptr) {
        return result(fchmod(static_cast<int>(fi->fh), mode));
    }
    return result(fchmodat(backing, inside(path), mode, 0));
}

int op_chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    if (fi != nullptr) {
        return result(fchown(static_cast<int>(fi->fh), uid, gid));
    }
    return result(fchownat(backing, inside(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int op_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    const int fd = fi != nullptr ? static_cast<int>(fi->fh) : openat(backing, inside(path), O_RDWR);
    if (fd < 0) {
        return -errno;
    }
    int status = 0;
    if (loseUnflushed) {
        const std::lock_guard lock(cacheLock);
        cachedContent(fd).resize(static_cast<std::size_t>(size));
    } else {
        status = result(ftruncate(fd, size));
    }
    if (fi == nullptr) {
        close(fd);
    }
    return status;
}

int op_utimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    if (fi != nullptr) {
        return result(futimens(static_cast<int>(fi->fh), times));
    }
    return result(utimensat(backing, inside(path), times, AT_SYMLINK_NOFOLLOW));
}

// Common end of op_open and op_create: the descriptor goes into fi->fh, where the later operations
// on the open file find it, and stays open until op_release.
int opened(int fd, struct fuse_file_info* fi)
{
    if (fd < 0) {
        return -errno;
    }
    fi->fh = static_cast<uint64_t>(fd);
    fi->keep_cache = 1;
    return 0;
}

// Opens the backing file; in --lose-unflushed a truncation on opening is a change like any other,
// held until the file is flushed.
int openBacking(const char* path, int flags, mode_t mode, struct fuse_file_info* fi)
{
    const bool truncating = loseUnflushed && (flags & O_TRUNC) != 0;
    const int fd = openat(backing, inside(path), truncating ? flags & ~O_TRUNC : flags, mode);
    if (fd >= 0 && loseUnflushed) {
        const std::lock_guard lock(cacheLock);
        if ((flags & O_CREAT) != 0) {
            unflushed.erase(inodeOf(fd)); // a new file: nothing of an earlier one of its number
        }
        if (truncating) {
            cachedContent(fd).clear();
        }
    }
    return opened(fd, fi);
}

int op_open(const char* path, struct fuse_file_info* fi)
{
    if (goneOnOpen && (fi->flags & O_ACCMODE) != O_RDONLY) {
        unlinkat(backing, inside(path), 0);
        return -ENOENT;
    }
    return openBacking(path, fi->flags & ~O_NOFOLLOW, 0, fi);
}

int op_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    return openBacking(path, fi->flags | O_CREAT, mode, fi);
}

int op_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (loseUnflushed) { // reads nothing altered
        const std::lock_guard lock(cacheLock);
        if (const auto found = unflushed.find(inodeOf(static_cast<int>(fi->fh))); found != unflushed.end()) {
            const std::string& content = found->second;
            const std::size_t from = std::min(content.size(), static_cast<std::size_t>(offset));
            const std::size_t got = std::min(size, content.size() - from);
            memcpy(buffer, content.data() + from, got);
            return static_cast<int>(got);
        }
        return result(static_cast<int>(pread(static_cast<int>(fi->fh), buffer, size, offset)));
    }
    const ssize_t got = pread(static_cast<int>(fi->fh), buffer, size, offset);
    if (got < 0) {
        return -errno;
    }
    if (got > 0 && offset == 0 && !goneOnOpen && altered(path)) {
        buffer[0] = static_cast<char>(buffer[0] ^ 0x5a);
    }
    return static_cast<int>(got);
}

int op_write(const char* /*path*/, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (loseUnflushed) {
        const std::lock_guard lock(cacheLock);
        std::string& content = cachedContent(static_cast<int>(fi->fh));
        const auto end = static_cast<std::size_t>(offset) + size;
        content.resize(std::max(content.size(), end));
        memcpy(content.data() + offset, buffer, size);
        return static_cast<int>(size);
    }
    const ssize_t written = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return written < 0 ? -errno : static_cast<int>(written);
}

int op_statfs(const char* /*path*/, struct statvfs* status)
{
    return result(fstatvfs(backing, status));
}

int op_release(const char* /*path*/, struct fuse_file_info* fi)
{
    // FUSE calls this once for each successful open or create, after the last user of the file has
    // gone, so the descriptor is closed exactly once.
    close(static_cast<int>(fi->fh));
    return 0;
}

// Writes the cached bytes of the file open as `fd` to the backing file, through a descriptor of its
// own: the file may be open for reading only.
int writeCached(int fd)
{
    const std::lock_guard lock(cacheLock);
    const auto found = unflushed.find(inodeOf(fd));
    if (found == unflushed.end()) {
        return 0;
    }
    const int writable = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY);
    if (writable < 0) {
        return -errno;
    }
    const std::string& content = found->second;
    const bool written = ftruncate(writable, static_cast<off_t>(content.size())) == 0
                         && pwrite(writable, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
    const int reason = written ? 0 : -errno;
    close(writable);
    if (written) {
        unflushed.erase(found);
    }
    return reason;
}

int op_fsync(const char* /*path*/, int datasync, struct fuse_file_info* fi)
{
    const int fd = static_cast<int>(fi->fh);
    if (loseUnflushed) {
        if (const int reason = writeCached(fd); reason != 0) {
            return reason;
        }
    }
    return result(datasync ? fdatasync(fd) : fsync(fd));
}

int op_fsyncdir(const char* /*path*/, int /*datasync*/, struct fuse_file_info* /*fi*/)
{
    return 0; // names reach the backing folder at once
}

fuse_operations operations()
{
    fuse_operations table{};
    table.getattr = op_getattr;
    table.mkdir = op_mkdir;
    table.unlink = op_unlink;
    table.rmdir = op_rmdir;
    table.rename = op_rename;
    table.link = op_link;
    table.chmod = op_chmod;
    table.chown = op_chown;
    table.truncate = op_truncate;
    table.open = op_open;
    table.read = op_read;
    table.write = op_write;
    table.statfs = op_statfs;
    table.release = op_release;
    table.fsync = op_fsync;
    table.fsyncdir = op_fsyncdir;
    table.readdir = op_readdir;
    table.create = op_create;
    table.utimens = op_utimens;
    return table;
}

} // namespace

int main(int argc, char* argv[])
{
    int first = 1;
    if (argc > 1
        && (strcmp(argv[1], "--alter") == 0 || strcmp(argv[1], "--lose-unflushed") == 0
            || strcmp(argv[1], "--gone-on-open") == 0)) {
        loseUnflushed = strcmp(argv[1], "--lose-unflushed") == 0;
        goneOnOpen = strcmp(argv[1], "--gone-on-open") == 0;
        ++first;
    }
    if (argc < first + 2) {
        fprintf(stderr,
                "usage: %s [--alter | --lose-unflushed | --gone-on-open] BACKING-FOLDER MOUNT-POINT [FUSE options]\n",
                argv[0]);
        return 2;
    }
    backing = open(argv[first], O_RDONLY | O_DIRECTORY);
    if (backing < 0) {
        perror(argv[first]);
        return 1;
    }
    // FUSE sees the mount point and its options only.
    argv[first] = argv[0];
    const fuse_operations table = operations();
    return fuse_main(argc - first, argv + first, &table, nullptr);
}
