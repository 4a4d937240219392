// How many passwords a second this program's own code tries against a .ciphered file: a key folded
// from the password, its subkeys, and one block, which a known start of the file (a PDF's "%PDF-1.")
// tells right or wrong. On one core and on every core; beside it, the rate the password estimate
// assumes for one graphics card, and how long an estimate takes while the user types.
// Usage: bench_guesses [SECONDS per measurement, default 2]
#include "cipher/IDEA.h"
#include "strength/PasswordStrength.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace veltrim;
using Clock = std::chrono::steady_clock;

namespace {

// Guesses until `stop`; returns how many.
std::uint64_t guess(unsigned seed, const std::atomic<bool>& stop)
{
    cipher::IdeaKey key;
    std::string password = "guess00000000";
    std::uint64_t tried = 0;
    std::uint8_t block[8] = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
    while (!stop.load(std::memory_order_relaxed)) {
        // A new password each time: the counter's digits, after the thread's own seed.
        std::uint64_t n = tried * 97 + seed;
        for (std::size_t i = password.size(); i-- > 5 && n > 0; n /= 10) {
            password[i] = static_cast<char>('0' + n % 10);
        }
        cipher::IdeaDeriveKeyBuffer(password, key.keyBuffer);
        cipher::IdeaComputeSubkeys(key);
        cipher::IdeaEncryptBlock(key, block);
        ++tried;
    }
    return tried + block[0] % 2; // the block is used, so that no step is left out
}

double rate(unsigned threads, double seconds)
{
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> counts(threads, 0);
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] { counts[t] = guess(t + 1, stop); });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::uint64_t total = 0;
    for (const auto count : counts) {
        total += count;
    }
    return static_cast<double>(total) / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double one = rate(1, seconds);
    const double all = rate(cores, seconds);
    std::printf("guesses a second, one core:      %.3g\n", one);
    std::printf("guesses a second, %2u cores:      %.3g\n", cores, all);
    std::printf("the estimate's graphics card:    %.3g (%.0f times all these cores)\n", strength::kGuessesPerSecond,
                strength::kGuessesPerSecond / all);

    const std::string typed = "Очень длинная фраза-пароль из многих слов 2027!";
    strength::EstimatePassword(typed); // its dictionary is made once, on first use
    const auto start = Clock::now();
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        strength::EstimatePassword(typed.substr(0, length));
    }
    const double perKey =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() / static_cast<double>(typed.size());
    std::printf("an estimate per key typed:       %.1f ms on average over %zu keys\n", perKey, typed.size());
    return 0;
}
