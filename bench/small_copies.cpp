// Copies a folder of small files four ways, alternating rounds, and prints the median wall and CPU
// time of each:
//   create   what cp does: open, create by name, read, write, close
//   tmpfile  the batch's own steps for a small file: open, fstat, flock, an unnamed file (O_TMPFILE),
//            read, write, fstat, link into place, fstat, close
//   uring    the same steps less flock (io_uring has no such operation), submitted through io_uring
//            in batches of 64 files, one wait per step of a batch
//   uring+lk the same with each source locked by its own flock call
// Each way passes every byte through a stand-in for the cipher. The sources and copies are made in
// FOLDER, which should be empty, and removed from it at the end.
// Usage: small_copies FOLDER [FILES (default 10000)] [ROUNDS (default 9)]
#include <liburing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kSize = 4096;
constexpr unsigned kBatch = 64;

void die(const char* what)
{
    std::perror(what);
    std::exit(1);
}

// Stands in for the cipher: the same bytes touched once.
void transform(char* data)
{
    for (std::size_t i = 0; i < kSize; ++i) {
        data[i] = static_cast<char>(data[i] ^ 0x5a);
    }
}

std::string name(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

void makeSources(int dir, int files)
{
    std::vector<char> data(kSize, 'x');
    for (int i = 0; i < files; ++i) {
        const int fd = ::openat(dir, name("s", i).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, data.data(), kSize) != static_cast<ssize_t>(kSize)) {
            die("source");
        }
        ::close(fd);
    }
}

void removeFiles(int dir, const char* prefix, int files)
{
    for (int i = 0; i < files; ++i) {
        ::unlinkat(dir, name(prefix, i).c_str(), 0);
    }
    ::syncfs(dir);
}

void copyByCreate(int dir, int files)
{
    char data[kSize];
    for (int i = 0; i < files; ++i) {
        const int in = ::openat(dir, name("s", i).c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::openat(dir, name("c", i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || ::read(in, data, kSize) != static_cast<ssize_t>(kSize)) {
            die("create");
        }
        transform(data);
        if (::write(out, data, kSize) != static_cast<ssize_t>(kSize)) {
            die("write");
        }
        ::close(out);
        ::close(in);
    }
}

void copyByTmpfile(int dir, int files)
{
    char data[kSize];
    struct stat st;
    for (int i = 0; i < files; ++i) {
        const int in = ::openat(dir, name("s", i).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0 || ::fstat(in, &st) != 0 || ::flock(in, LOCK_EX | LOCK_NB) != 0) {
            die("open");
        }
        const int out = ::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
        if (out < 0 || ::read(in, data, kSize) != static_cast<ssize_t>(kSize)) {
            die("tmpfile");
        }
        transform(data);
        if (::write(out, data, kSize) != static_cast<ssize_t>(kSize) || ::fstat(in, &st) != 0
            || ::linkat(out, "", dir, name("c", i).c_str(), AT_EMPTY_PATH) != 0 || ::fstat(out, &st) != 0) {
            die("link");
        }
        ::close(out);
        ::close(in);
    }
}

// Submits what was prepared and waits for every completion; fails on any negative result.
void submitAndWait(io_uring& ring, unsigned count, int* results)
{
    if (io_uring_submit_and_wait(&ring, count) < 0) {
        die("io_uring_submit_and_wait");
    }
    for (unsigned done = 0; done < count; ++done) {
        io_uring_cqe* cqe = nullptr;
        if (io_uring_wait_cqe(&ring, &cqe) != 0) {
            die("io_uring_wait_cqe");
        }
        if (cqe->res < 0) {
            errno = -cqe->res;
            die("io_uring operation");
        }
        if (results) {
            results[io_uring_cqe_get_data64(cqe)] = cqe->res;
        }
        io_uring_cqe_seen(&ring, cqe);
    }
}

// Locks each source with its own flock call when `lock`, as the batch must, since io_uring has no such operation.
void copyThroughUring(int dir, int files, bool lock)
{
    io_uring ring;
    if (io_uring_queue_init(4 * kBatch, &ring, 0) != 0) {
        die("io_uring_queue_init");
    }
    std::vector<char> data(kBatch * kSize);
    std::vector<std::string> sources(kBatch), copies(kBatch);
    int in[kBatch], out[kBatch];
    struct statx st[kBatch];
    for (int first = 0; first < files; first += static_cast<int>(kBatch)) {
        const unsigned n = static_cast<unsigned>(std::min<int>(kBatch, files - first));
        for (unsigned k = 0; k < n; ++k) {
            sources[k] = name("s", first + static_cast<int>(k));
            copies[k] = name("c", first + static_cast<int>(k));
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_openat(sqe, dir, sources[k].c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
            io_uring_sqe_set_data64(sqe, k);
        }
        submitAndWait(ring, n, in);
        for (unsigned k = 0; lock && k < n; ++k) {
            if (::flock(in[k], LOCK_EX | LOCK_NB) != 0) {
                die("flock");
            }
        }
        for (unsigned k = 0; k < n; ++k) {
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_openat(sqe, dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
            io_uring_sqe_set_data64(sqe, k);
        }
        submitAndWait(ring, n, out);
        for (unsigned k = 0; k < n; ++k) {
            io_uring_prep_read(io_uring_get_sqe(&ring), in[k], &data[k * kSize], kSize, 0);
            io_uring_prep_statx(io_uring_get_sqe(&ring), in[k], "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st[k]);
        }
        submitAndWait(ring, 2 * n, nullptr);
        for (unsigned k = 0; k < n; ++k) {
            transform(&data[k * kSize]);
            io_uring_prep_write(io_uring_get_sqe(&ring), out[k], &data[k * kSize], kSize, 0);
        }
        submitAndWait(ring, n, nullptr);
        for (unsigned k = 0; k < n; ++k) {
            io_uring_prep_linkat(io_uring_get_sqe(&ring), out[k], "", dir, copies[k].c_str(), AT_EMPTY_PATH);
        }
        submitAndWait(ring, n, nullptr);
        for (unsigned k = 0; k < n; ++k) {
            io_uring_prep_close(io_uring_get_sqe(&ring), out[k]);
            io_uring_prep_close(io_uring_get_sqe(&ring), in[k]);
        }
        submitAndWait(ring, 2 * n, nullptr);
    }
    io_uring_queue_exit(&ring);
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and CPU time of one copy of the folder; the CPU time counts io_uring's kernel workers too, which
// are threads of this process.
std::pair<double, double> measure(void (*copy)(int, int), int dir, int files)
{
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    copy(dir, files);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, cpuSeconds() - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [FILES] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    const int dir = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        die(argv[1]);
    }
    makeSources(dir, files);
    struct Way {
        const char* name;
        void (*copy)(int, int);
        std::vector<double> wall{}, cpu{};
    };
    Way ways[] = {{"create", copyByCreate},
                  {"tmpfile", copyByTmpfile},
                  {"uring", [](int folder, int count) { copyThroughUring(folder, count, false); }},
                  {"uring+lk", [](int folder, int count) { copyThroughUring(folder, count, true); }}};
    for (int r = 0; r < rounds; ++r) {
        for (auto& way : ways) {
            removeFiles(dir, "c", files);
            const auto [wall, cpu] = measure(way.copy, dir, files);
            way.wall.push_back(wall);
            way.cpu.push_back(cpu);
        }
    }
    removeFiles(dir, "c", files);
    removeFiles(dir, "s", files);
    std::printf("%d files of %zu bytes, medians of %d alternating rounds\n", files, kSize, rounds);
    const double createWall = median(ways[0].wall), createCpu = median(ways[0].cpu);
    for (const auto& way : ways) {
        std::printf("%-8s wall %.4f s (%.2f x create)  cpu %.4f s (%.2f x create)\n", way.name, median(way.wall),
                    median(way.wall) / createWall, median(way.cpu), median(way.cpu) / createCpu);
    }
}
