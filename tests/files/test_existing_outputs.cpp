// A batch whose outputs are in place already (a folder encrypted before, decrypted with its plain files
// still there) reads the folder a few times for the whole batch, as one into an empty place does: not
// once for each file, which made such batches take time in the square of the folder's size.
#include "files/Batch.h"
#include "files/CipherFile.h"
#include "support/FileHelpers.h"
#include "support/RecordedBatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::files;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {

constexpr std::size_t kFiles = 64;

std::string plainName(std::size_t i)
{
    return "file" + std::to_string(i) + ".txt";
}

std::string plainText(std::size_t i)
{
    return "line one of plain file " + std::to_string(i) + "\nline two\n";
}

// Counts how often a folder's entries are read: the kernel reports each read of a directory's
// entries (getdents) to inotify as an access of the directory itself. Events of files inside it come
// between the reads of a listing made for each file, so those are never merged into one.
class FolderReads {
public:
    explicit FolderReads(const std::string& folder)
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_inotify >= 0 && ::inotify_add_watch(m_inotify, folder.c_str(), IN_ACCESS) >= 0;
    }
    ~FolderReads()
    {
        if (m_inotify >= 0) {
            ::close(m_inotify);
        }
    }
    FolderReads(const FolderReads&) = delete;
    FolderReads& operator=(const FolderReads&) = delete;

    bool watching() const { return m_watching; }

    // The reads since the watch began; the events are all queued once the batch has returned.
    std::size_t count()
    {
        std::size_t reads = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            if (got <= 0) {
                EXPECT_TRUE(got < 0 && errno == EAGAIN) << "inotify: " << errno;
                return reads;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0u) << "the events overflowed the queue";
                if ((event->mask & IN_ACCESS) != 0 && (event->mask & IN_ISDIR) != 0 && event->len == 0) {
                    ++reads;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_inotify;
    bool m_watching = false;
};

struct ExistingOutputsCase {
    const char* batch;
    // What the folder holds besides the plain files: their encryptions, and whether the plain files
    // then differ from what those decrypt to.
    bool differingPlainFiles;
    std::function<void(test::RecordedBatch& run, const std::string& folder)> work;
    std::function<void(const test::RecordedBatch& run, const std::string& folder)> expectDone;
};

void addFolder(test::RecordedBatch& run, const std::string& folder, const char* mask)
{
    run.batch.AddTree(folder, mask);
}

void expectPlainFilesAndCopies(const test::RecordedBatch&, const std::string& folder)
{
    for (std::size_t i = 0; i < kFiles; ++i) {
        const std::string plain = folder + "/" + plainName(i);
        ASSERT_EQ(readFile(plain), plainText(i)) << plain;
        ASSERT_EQ(decryptedContent(plain + ".ciphered", "key"), plainText(i)) << plain;
    }
}

const ExistingOutputsCase kCases[] = {
    {"encryption over the .ciphered files of an earlier one", false,
     [](test::RecordedBatch& run, const std::string& folder) {
         addFolder(run, folder, "*");
         run.batch.Encrypt("new key");
     },
     [](const test::RecordedBatch&, const std::string& folder) {
         for (std::size_t i = 0; i < kFiles; ++i) {
             const std::string plain = folder + "/" + plainName(i);
             ASSERT_EQ(decryptedContent(plain + ".ciphered", "new key"), plainText(i)) << plain;
         }
     }},
    {"encryption over earlier .ciphered files, sources wiped", false,
     [](test::RecordedBatch& run, const std::string& folder) {
         addFolder(run, folder, "*");
         run.batch.Encrypt("new key");
         run.batch.WipeSources();
     },
     [](const test::RecordedBatch&, const std::string& folder) {
         for (std::size_t i = 0; i < kFiles; ++i) {
             const std::string plain = folder + "/" + plainName(i);
             ASSERT_FALSE(exists(plain)) << plain;
             ASSERT_EQ(decryptedContent(plain + ".ciphered", "new key"), plainText(i)) << plain;
         }
     }},
    {"decryption over the same plain files, left as they are", false,
     [](test::RecordedBatch& run, const std::string& folder) {
         addFolder(run, folder, "*.ciphered");
         run.batch.Decrypt("key");
     },
     [](const test::RecordedBatch& run, const std::string& folder) {
         EXPECT_EQ(run.batch.decryptionTally().leftAsTheyWere, kFiles);
         expectPlainFilesAndCopies(run, folder);
     }},
    {"decryption replacing differing plain files", true,
     [](test::RecordedBatch& run, const std::string& folder) {
         addFolder(run, folder, "*.ciphered");
         run.batch.Decrypt("key", Batch::PlainNaming(), {.replaceDiffering = true});
     },
     [](const test::RecordedBatch& run, const std::string& folder) {
         EXPECT_EQ(run.batch.decryptionTally().leftAsTheyWere, 0u);
         expectPlainFilesAndCopies(run, folder);
     }},
    {"decryption of files given one by one over the same plain files", false,
     [](test::RecordedBatch& run, const std::string& folder) {
         for (std::size_t i = 0; i < kFiles; ++i) {
             run.batch.Add(folder + "/" + plainName(i) + ".ciphered", "*");
         }
         run.batch.Decrypt("key");
     },
     [](const test::RecordedBatch& run, const std::string& folder) {
         EXPECT_EQ(run.batch.decryptionTally().leftAsTheyWere, kFiles);
         expectPlainFilesAndCopies(run, folder);
     }},
    {"wipe of the plain files and their copies", false,
     [](test::RecordedBatch& run, const std::string& folder) {
         addFolder(run, folder, "*");
         run.batch.Destroy();
     },
     [](const test::RecordedBatch&, const std::string& folder) { EXPECT_FALSE(exists(folder)); }},
};

} // namespace

TEST(ExistingOutputs, AFolderIsReadAFewTimesForTheWholeBatch)
{
    for (const ExistingOutputsCase& c : kCases) {
        SCOPED_TRACE(c.batch);
        TempDir dir;
        const std::string folder = dir / "folder";
        std::filesystem::create_directory(folder);
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string plain = folder + "/" + plainName(i);
            writeFile(plain, plainText(i));
            EncryptFile(plain, plain + ".ciphered", "key");
            if (c.differingPlainFiles) {
                writeFile(plain, "an older version of the file\n");
            }
        }
        FolderReads reads(folder);
        ASSERT_TRUE(reads.watching());
        test::RecordedBatch run;
        c.work(run, folder);
        EXPECT_EQ(run.failures, std::vector<std::string>{});
        c.expectDone(run, folder);
        // One listing takes a read or two, and one that finds the end; a listing for each of the 64
        // files would take more than a hundred.
        EXPECT_LE(reads.count(), 8u);
    }
}
