// How often the judgement of decrypted files errs, over a corpus of real files: a file decrypted
// with the right password is the file itself, which should be judged plausible; decrypted with a
// wrong password it should be judged random. The judgement reads only a file's first
// kPlausibilitySampleSize bytes, and each block is encrypted by itself, so encrypting and decrypting
// that start in memory gives the same bytes as the whole file through veltrim-cli would.
//
// Usage: bench_plausibility [--trials N] [--quiet] CORPUS   (files under CORPUS/<kind>/, counted by kind)
//        bench_plausibility --judge FILE...                 (the verdict on files as they are)
// The files of the kind "random" are meant to be judged random, and are not listed when they are.
#include "cipher/IDEA.h"
#include "files/Plausibility.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace veltrim;
namespace fs = std::filesystem;

namespace {

const char* evidenceName(files::Evidence evidence)
{
    switch (evidence) {
    case files::Evidence::None: return "random";
    case files::Evidence::NotEncrypted: return "not-encrypted";
    case files::Evidence::Signature: return "signature";
    case files::Evidence::Structure: return "structure";
    case files::Evidence::Text: return "text";
    }
    return "?";
}

std::string describe(const files::Verdict& verdict)
{
    std::string text = evidenceName(verdict.evidence);
    if (!verdict.format.empty()) {
        text += " " + std::string(verdict.format);
    }
    char bits[32];
    std::snprintf(bits, sizeof bits, " %.1f bits", verdict.bits);
    return text + bits;
}

// The start of a file as a wrong password decrypts it: its full blocks encrypted with one password and
// decrypted with another.
std::string wrongDecryption(std::string sample, std::int64_t size, int trial)
{
    const std::int64_t fullBlocks = size - size % static_cast<std::int64_t>(cipher::kBlockSize);
    const std::size_t blocks =
        static_cast<std::size_t>(std::min<std::int64_t>(fullBlocks, std::ssize(sample))) / cipher::kBlockSize;
    auto* data = reinterpret_cast<std::uint8_t*>(sample.data());
    cipher::IdeaKey right;
    cipher::IdeaKey wrong;
    cipher::IdeaSetPassword(right, "the right password " + std::to_string(trial));
    cipher::IdeaSetPassword(wrong, "a wrong password " + std::to_string(trial));
    cipher::IdeaEncryptBlocks(right, data, blocks);
    cipher::IdeaDecryptBlocks(wrong, data, blocks);
    return sample;
}

struct Tally {
    int files = 0;
    int falseRandom = 0; // files judged random
    int wrongTrials = 0;
    int falsePlausible = 0; // wrong decryptions judged plausible
    double mostWrongBits = -1e300; // the wrong decryption that came closest to plausible
    std::map<std::string, int> evidence; // what made the files plausible
};

int judgeFiles(int count, char** paths)
{
    for (int i = 0; i < count; ++i) {
        try {
            std::printf("%s\t%s\n", describe(files::JudgeDecryptedFile(paths[i])).c_str(), paths[i]);
        } catch (const std::exception& e) {
            std::printf("error\t%s\n", e.what());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--judge") {
        return judgeFiles(argc - 2, argv + 2);
    }
    int trials = 1;
    bool quiet = false;
    std::string corpus;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--trials" && i + 1 < args.size()) {
            trials = std::stoi(args[++i]);
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else {
            corpus = args[i];
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "usage: bench_plausibility [--trials N] [--quiet] CORPUS | --judge FILE...\n");
        return 2;
    }

    std::map<std::string, Tally> tallies;
    std::vector<fs::path> kinds;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.is_directory()) {
            kinds.push_back(entry.path());
        }
    }
    std::sort(kinds.begin(), kinds.end());
    int trialNumber = 0;
    for (const fs::path& kind : kinds) {
        Tally& tally = tallies[kind.filename().string()];
        for (const auto& entry : fs::recursive_directory_iterator(kind)) {
            if (!entry.is_regular_file() || entry.is_symlink()) {
                continue;
            }
            const auto size = static_cast<std::int64_t>(entry.file_size());
            std::ifstream in(entry.path(), std::ios::binary);
            std::string sample(std::min<std::size_t>(static_cast<std::size_t>(size), files::kPlausibilitySampleSize),
                               '\0');
            in.read(sample.data(), std::ssize(sample));
            if (in.gcount() != std::ssize(sample)) {
                continue;
            }
            ++tally.files;
            const files::Verdict right = files::JudgeDecryption(sample, size);
            if (right.plausible()) {
                ++tally.evidence[evidenceName(right.evidence)];
            } else {
                ++tally.falseRandom;
                if (!quiet && kind.filename() != "random") {
                    std::printf("judged random:    %s (%lld bytes, %s)\n", entry.path().c_str(),
                                static_cast<long long>(size), describe(right).c_str());
                }
            }
            if (size < static_cast<std::int64_t>(cipher::kBlockSize)) {
                continue; // nothing of it is encrypted
            }
            for (int trial = 0; trial < trials; ++trial) {
                const files::Verdict wrong = files::JudgeDecryption(wrongDecryption(sample, size, ++trialNumber), size);
                ++tally.wrongTrials;
                tally.mostWrongBits = std::max(tally.mostWrongBits, wrong.bits);
                if (wrong.plausible()) {
                    ++tally.falsePlausible;
                    std::printf("judged plausible: %s (%lld bytes, wrong password %d, %s)\n", entry.path().c_str(),
                                static_cast<long long>(size), trialNumber, describe(wrong).c_str());
                }
            }
        }
    }

    std::printf("\n%-20s %7s %14s %18s %12s  %s\n", "kind", "files", "judged random", "wrong: plausible", "wrong: max",
                "plausible by");
    Tally all;
    for (const auto& [kind, tally] : tallies) {
        if (tally.files == 0) {
            continue;
        }
        std::string by;
        for (const auto& [evidence, count] : tally.evidence) {
            by += evidence + " " + std::to_string(count) + "  ";
        }
        std::printf("%-20s %7d %7d %5.1f%% %9d / %-7d %7.1f bits  %s\n", kind.c_str(), tally.files, tally.falseRandom,
                    tally.files ? 100.0 * tally.falseRandom / tally.files : 0.0, tally.falsePlausible,
                    tally.wrongTrials, tally.mostWrongBits, by.c_str());
        all.files += tally.files;
        all.falseRandom += tally.falseRandom;
        all.wrongTrials += tally.wrongTrials;
        all.falsePlausible += tally.falsePlausible;
        all.mostWrongBits = std::max(all.mostWrongBits, tally.mostWrongBits);
    }
    std::printf("%-20s %7d %7d %5.1f%% %9d / %-7d %7.1f bits\n", "all", all.files, all.falseRandom,
                all.files ? 100.0 * all.falseRandom / all.files : 0.0, all.falsePlausible, all.wrongTrials,
                all.mostWrongBits);
    return 0;
}
