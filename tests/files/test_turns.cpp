// A batch's files shared among several workers: the front end hears of them in the batch's order,
// nothing is begun once a failure ends the batch or while a question waits for the user, and two
// names of one file are never worked on at once. Four workers, whatever the machine's cores.
#include "files/Batch.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "support/ErrorText.h"
#include "support/FileHelpers.h"
#include "support/Holder.h"
#include "support/TempDir.h"
#include "support/WorkSeen.h"
#include "support/Workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace veltrim;
using namespace veltrim::files;
using test::errorText;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWorkers = 4;
constexpr int kFiles = 24;

// kFiles files in one folder: a folder of many files is shared among the workers as well.
std::vector<std::string> makeFolder(const TempDir& dir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(dir / ("one folder/f" + std::to_string(i) + ".txt"));
        std::string text;
        for (int line = 0; line < 20; ++line) {
            text += "line " + std::to_string(line) + " of file " + std::to_string(i) + "\n";
        }
        writeFile(paths.back(), text);
    }
    return paths;
}

std::size_t entriesIn(const fs::path& folder)
{
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++entries;
    }
    return entries;
}

// Waits until `done` holds, looking again as other threads work (a minute is the limit of a test
// that hangs).
template <typename Done>
bool eventually(Done done)
{
    for (int look = 0; look < 60000; ++look) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace

TEST(Turns, EventsComeInTheBatchsOrderWhateverOrderTheFilesAreDoneIn)
{
    const test::FixedWorkers workers(kWorkers);
    TempDir dir;
    const std::vector<std::string> paths = makeFolder(dir);
    const test::OtherInstanceHolds holder(paths[7]); // its failure is told in its place too
    ASSERT_TRUE(holder.held());

    test::WorkSeen seen;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::size_t>> told; // the event and the index it names
    std::map<std::size_t, std::string> pathAt;
    std::string held;
    std::set<std::string> doneBeforeHeld; // copies in place when the held file went on
    BatchEvents events;
    events.begun = [&](Step, std::size_t, std::int64_t) { seen.arm(); };
    events.started = [&](Step, const std::string& path, std::size_t index, std::size_t, std::int64_t) {
        const std::lock_guard lock(mutex);
        told.emplace_back("started", index);
        pathAt[index] = path;
    };
    events.finished = [&](Step, std::int64_t) {
        const std::lock_guard lock(mutex);
        told.emplace_back("finished", told.empty() ? 0 : told.back().second);
    };
    events.failed = [&](const std::string& message) {
        const std::lock_guard lock(mutex);
        told.emplace_back("failed " + message, told.empty() ? 0 : told.back().second);
    };
    // The first file begun waits until twice as many as there are workers have been begun after it:
    // files after it in the batch are done by then.
    const Naming naming = seen.naming(Batch::EncryptedNaming(), [&](const std::string& path, std::size_t begun) {
        if (begun != 1) {
            return;
        }
        EXPECT_TRUE(seen.waitForBegun(1 + 2 * kWorkers));
        const std::lock_guard lock(mutex);
        held = path;
        for (const auto& other : paths) {
            if (exists(EncryptedName(other))) {
                doneBeforeHeld.insert(other);
            }
        }
    });
    Batch batch(events);
    batch.Add(dir / "one folder", "*");
    batch.Encrypt("key", naming);

    ASSERT_EQ(told.size(), 2u * kFiles);
    std::size_t heldAt = kFiles;
    for (std::size_t k = 0; k < kFiles; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(told[2 * k], std::pair(std::string("started"), k));
        const std::string& path = pathAt[k];
        const std::string outcome = path == paths[7] ? "failed Cannot open file \"" + path + "\". "
                                                           + SystemErrorText(veltrim::platform::kFileBusy)
                                                     : "finished";
        EXPECT_EQ(told[2 * k + 1].first, outcome);
        heldAt = path == held ? k : heldAt;
    }
    // Some file after the held one was done before it: the order told is not the order done.
    ASSERT_LT(heldAt, static_cast<std::size_t>(kFiles));
    bool laterDoneFirst = false;
    for (std::size_t k = heldAt + 1; k < kFiles; ++k) {
        laterDoneFirst = laterDoneFirst || doneBeforeHeld.count(pathAt[k]) != 0;
    }
    EXPECT_TRUE(laterDoneFirst);
    EXPECT_EQ(batch.failures(), 1u);
}

// Where the first failure ends the batch: the files in hand are finished and told, no other is begun,
// and the failure leaves the call.
TEST(Turns, AFailureThatEndsTheBatchLetsTheFilesInHandFinish)
{
    const test::FixedWorkers workers(kWorkers);
    TempDir dir;
    const std::vector<std::string> paths = makeFolder(dir);

    test::WorkSeen seen;
    std::mutex mutex;
    std::size_t finished = 0;
    std::string failing;
    BatchEvents events;
    events.begun = [&](Step, std::size_t, std::int64_t) { seen.arm(); };
    events.finished = [&](Step, std::int64_t) {
        const std::lock_guard lock(mutex);
        ++finished;
    };
    // The third file fails once another has been begun after it, so that one is in hand.
    std::string inHand;
    const Naming naming = seen.naming(Batch::EncryptedNaming(), [&](const std::string& path, std::size_t begun) {
        if (begun == 4) {
            const std::lock_guard lock(mutex);
            inHand = path;
        }
        if (begun != 3) {
            return;
        }
        EXPECT_TRUE(seen.waitForBegun(4));
        {
            const std::lock_guard lock(mutex);
            failing = path;
        }
        throw Error("no name for " + path);
    });
    Batch batch(events);
    batch.Add(dir / "one folder", "*");
    const std::string error = errorText([&] { batch.Encrypt("key", naming); });
    EXPECT_EQ(error, "no name for " + failing);

    const std::set<std::string> begun = seen.begun();
    EXPECT_TRUE(exists(EncryptedName(inHand))) << inHand;
    std::size_t copies = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const bool copied = begun.count(path) != 0 && path != failing;
        EXPECT_EQ(exists(EncryptedName(path)), copied);
        copies += copied ? 1 : 0;
        if (copied) {
            EXPECT_EQ(test::decryptedContent(EncryptedName(path), "key"), readFile(path));
        }
    }
    EXPECT_EQ(finished, copies); // each file finished is told, and none else
    EXPECT_EQ(entriesIn(dir / "one folder"), paths.size() + copies); // nothing half-done
    EXPECT_EQ(batch.failures(), 1u);
}

// A question (a decryption that looks like a wrong password's) waits for the user: the files in hand are finished
// meanwhile and no other is begun; then the batch goes on.
TEST(Turns, WhileAQuestionWaitsTheFilesInHandAreFinishedAndNoOtherIsBegun)
{
    const test::FixedWorkers workers(kWorkers);
    TempDir dir;
    const std::vector<std::string> paths = makeFolder(dir);
    {
        Batch first{BatchEvents{}};
        first.Add(dir / "one folder", "*");
        first.Encrypt("key");
    }
    for (const auto& path : paths) {
        fs::remove(path);
    }
    // Random bytes decrypt to random bytes, which look like a wrong password's work: held back
    // where the decryption is to be acted on. (A differing plain file would be asked about too, but
    // its check looks at the names of the other copies, which would count them as begun here.)
    std::string noise(4096, '\0');
    std::mt19937 random(7);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    const std::string doubtful = EncryptedName(paths[5]);
    writeFile(doubtful, noise);

    test::WorkSeen seen;
    std::vector<std::string> asked;
    std::set<std::string> begunWhileAsked;
    bool inHandFinished = false;
    BatchEvents events;
    events.begun = [&](Step, std::size_t, std::int64_t) { seen.arm(); };
    events.failed = [](const std::string& message) { ADD_FAILURE() << message; };
    events.doubted = [&](const std::string& source, const DecryptionInDoubt&) {
        asked.push_back(source);
        const std::set<std::string> before = seen.begun();
        // A file taken in hand just before the question may reach its naming only now: one for each
        // other worker at most, and finished while the question waits.
        inHandFinished = eventually([&] {
            const std::set<std::string> now = seen.begun();
            return std::all_of(now.begin(), now.end(), [&](const std::string& name) {
                return name == source || exists(StripCipheredExtension(name));
            });
        });
        const std::set<std::string> after = seen.begun();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(begunWhileAsked, begunWhileAsked.end()));
    };
    // The doubtful file's work goes on once as many files as there are workers have been begun after
    // it: some are likely in hand when it is asked about.
    const Naming naming = seen.naming(Batch::PlainNaming(), [&](const std::string& path, std::size_t begun) {
        if (path == doubtful) {
            EXPECT_TRUE(seen.waitForBegun(begun + kWorkers));
        }
    });
    Batch batch(events);
    batch.Add(dir / "one folder", "*.ciphered");
    batch.Decrypt("key", naming, {.randomAnywhere = true});

    EXPECT_EQ(asked, std::vector<std::string>{doubtful});
    EXPECT_TRUE(inHandFinished);
    EXPECT_LE(begunWhileAsked.size(), kWorkers - 1);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(exists(paths[static_cast<std::size_t>(i)]), i != 5) << i;
    }
    EXPECT_EQ(readFile(doubtful), noise);
}

// Each name of a file with many holds the file while it is worked on, so two at once would find it
// held: none fails, whether the names are encrypted or destroyed.
TEST(Turns, TwoNamesOfOneFileAreNeverWorkedOnAtOnce)
{
    const test::FixedWorkers workers(kWorkers);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "encrypt");
        TempDir dir;
        constexpr int kNames = 16;
        for (int i = 0; i < kNames; ++i) {
            writeFile(dir / ("tree/other" + std::to_string(i)), "another file " + std::to_string(i));
        }
        writeFile(dir / "tree/name0", "one file, many names");
        for (int i = 1; i < kNames; ++i) {
            fs::create_hard_link(dir / "tree/name0", dir / ("tree/name" + std::to_string(i)));
        }
        std::vector<std::string> failures;
        std::vector<std::string> notices;
        BatchEvents events;
        events.failed = [&](const std::string& message) { failures.push_back(message); };
        events.noticed = [&](const std::string& message) { notices.push_back(message); };
        Batch batch(events, destroy ? Purpose::Destroy : Purpose::Copy);
        batch.Add(dir / "tree", "*");
        ASSERT_EQ(batch.size(), 2u * kNames);
        if (destroy) {
            batch.Destroy();
        } else {
            batch.Encrypt("key");
        }
        EXPECT_EQ(failures, std::vector<std::string>{});
        for (int i = 0; i < kNames; ++i) {
            const std::string name = dir / ("tree/name" + std::to_string(i));
            EXPECT_EQ(exists(name), !destroy);
            if (!destroy) {
                EXPECT_EQ(test::decryptedContent(EncryptedName(name), "key"), "one file, many names");
            }
        }
        EXPECT_EQ(exists(dir / "tree"), !destroy);
    }
}
