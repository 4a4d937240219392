// A storage that lies, for tests: a FUSE file system that passes everything through to a backing
// folder, except that reading a file whose name ends in ".ciphered" returns its first byte changed.
// Writes land unchanged, and the kernel is told to keep its cached pages of a file across opens, so
// only a read that reaches the storage sees the change.
//
// Usage: altering_fs BACKING-FOLDER MOUNT-POINT [FUSE options]
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Set once in main before FUSE starts. Operations that get only a path resolve it against this
// descriptor, so a backing folder given as a relative path still works after FUSE goes to the
// background and changes its working directory.
int backing = -1; // the backing folder, held open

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

int op_getattr(const char* path, struct stat* status, struct fuse_file_info* fi)
{
    // FUSE passes a null fi when it knows the file only by its path. With an open file the
    // descriptor is used, which keeps naming the same file after a rename.
    if (fi != nullptr) {
        return result(fstat(static_cast<int>(fi->fh), status));
    }
    return result(fstatat(backing, inside(path), status, AT_SYMLINK_NOFOLLOW));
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
    return result(unlinkat(backing, inside(path), 0));
}

int op_rmdir(const char* path)
{
    return result(unlinkat(backing, inside(path), AT_REMOVEDIR));
}

int op_rename(const char* from, const char* to, unsigned int flags)
{
    // The flags must go through, or a rename that asks not to replace its target would overwrite
    // it.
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
    if (fi != nullptr) {
        return result(ftruncate(static_cast<int>(fi->fh), size));
    }
    const int fd = openat(backing, inside(path), O_WRONLY);
    if (fd < 0) {
        return -errno;
    }
    // The status is taken before close, which could change errno.
    const int status = result(ftruncate(fd, size));
    close(fd);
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

int op_open(const char* path, struct fuse_file_info* fi)
{
    return opened(openat(backing, inside(path), fi->flags & ~O_NOFOLLOW), fi);
}

int op_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    return opened(openat(backing, inside(path), fi->flags | O_CREAT, mode), fi);
}

int op_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    const ssize_t got = pread(static_cast<int>(fi->fh), buffer, size, offset);
    if (got < 0) {
        return -errno;
    }
    // The file's first byte is only in a read that starts at offset 0, and an empty file has none.
    // XOR with a nonzero value changes any byte, for example 0x00 to 0x5a, and touches only the
    // reply, not the backing file.
    if (got > 0 && offset == 0 && altered(path)) {
        buffer[0] = static_cast<char>(buffer[0] ^ 0x5a);
    }
    return static_cast<int>(got);
}

int op_write(const char* /*path*/, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    // A short write is reported with its real count, not as an error.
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

int op_fsync(const char* /*path*/, int datasync, struct fuse_file_info* fi)
{
    return result(datasync ? fdatasync(static_cast<int>(fi->fh)) : fsync(static_cast<int>(fi->fh)));
}

fuse_operations operations()
{
    // Value-initialised, so that every operation not assigned below is null, which FUSE takes as
    // not provided.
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
    table.readdir = op_readdir;
    table.create = op_create;
    table.utimens = op_utimens;
    return table;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s BACKING-FOLDER MOUNT-POINT [FUSE options]\n", argv[0]);
        return 2;
    }
    backing = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (backing < 0) {
        perror(argv[1]);
        return 1;
    }
    // FUSE sees the mount point and its options only.
    argv[1] = argv[0];
    // The program name now lies over the backing folder, so the arguments from argv + 1 look like
    // an ordinary command line: "altering_fs B M -f" with argc 4 reaches FUSE as "altering_fs M
    // -f" with argc 3.
    const fuse_operations table = operations();
    return fuse_main(argc - 1, argv + 1, &table, nullptr);
}
