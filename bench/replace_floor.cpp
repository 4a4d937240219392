// What a file system charges for putting many small files in place of others, with nothing read and
// no cipher: the floor under a batch that writes over the outputs of an earlier run. Each way writes
// FILES files of 4 KiB in one folder on THREADS threads, alternating rounds, and prints the median of
// each:
//   new        a file made under a temporary name and renamed to a name that is free
//   replace    the same, renamed over a file of 4 KiB that has the name
//   flushed    the same, each file flushed (fsync) before its rename, so that a crash leaves the old
//              file or the new one
// Every round starts alike: the folder made anew (with the files to replace where there are any),
// flushed, and a second of quiet. FOLDER should be empty; what is made there is removed at the end.
// Usage: bench_replace_floor FOLDER [FILES (default 4000)] [THREADS (default: every core)] [ROUNDS (default 5)]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSize = 4096;

enum class Way { New, Replace, Flushed };

void die(const char* what)
{
    std::perror(what);
    std::exit(1);
}

std::string name(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

void writeFile(int dir, const std::string& file, const std::vector<char>& data, bool flush)
{
    const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.data(), kSize) != static_cast<ssize_t>(kSize)) {
        die("write");
    }
    if (flush && ::fsync(fd) != 0) {
        die("fsync");
    }
    ::close(fd);
}

void removeAll(int dir, int files)
{
    for (int i = 0; i < files; ++i) {
        ::unlinkat(dir, name("f", i).c_str(), 0);
    }
}

// The folder as the way starts from: empty, or holding the files to replace.
void prepare(int dir, int files, Way way)
{
    removeAll(dir, files);
    const std::vector<char> old(kSize, 'o');
    if (way != Way::New) {
        for (int i = 0; i < files; ++i) {
            writeFile(dir, name("f", i), old, false);
        }
    }
    ::syncfs(dir);
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

double run(int dir, int files, unsigned threads, Way way)
{
    std::atomic<int> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            const std::vector<char> data(kSize, 'n');
            for (int i = next++; i < files; i = next++) {
                const std::string temporary = name(".t", i);
                writeFile(dir, temporary, data, way == Way::Flushed);
                if (::renameat(dir, temporary.c_str(), dir, name("f", i).c_str()) != 0) {
                    die("rename");
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        std::fprintf(stderr, "usage: %s FOLDER [FILES] [THREADS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int files = argc > 2 ? std::atoi(argv[2]) : 4000;
    const unsigned threads =
        argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::max(1u, std::thread::hardware_concurrency());
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    const int dir = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || files <= 0 || threads == 0 || rounds <= 0) {
        die(argv[1]);
    }
    const Way ways[] = {Way::New, Way::Replace, Way::Flushed};
    const char* const names[] = {"new", "replace", "flushed"};
    std::vector<double> times[3];
    for (int r = 0; r < rounds; ++r) {
        for (int w = 0; w < 3; ++w) {
            prepare(dir, files, ways[w]);
            times[w].push_back(run(dir, files, threads, ways[w]));
        }
    }
    removeAll(dir, files);
    std::printf("%d files of 4 KiB in one folder, %u threads, median of %d rounds\n", files, threads, rounds);
    const double fresh = median(times[0]);
    for (int w = 0; w < 3; ++w) {
        const double m = median(times[w]);
        std::printf("  %-8s %.3f s  %.1f us a file  %.2f x new\n", names[w], m, m * 1e6 / files, m / fresh);
    }
    return 0;
}
