// The progress bar of a batch counts each file as a unit of work beside its bytes: it moves through
// many small files beside one large file that holds nearly all the bytes, and through that large
// file too, as the batch's events tell the window.
#include "files/Batch.h"
#include "ui/ProgressWindow.h"

#include <QProgressBar>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

using namespace veltrim;

namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

struct Batch {
    const char* name;
    std::size_t small; // files of `smallSize` bytes
    std::int64_t smallSize;
    std::int64_t large; // one file of these bytes, after the small ones
};

void PrintTo(const Batch& batch, std::ostream* out)
{
    *out << batch.name;
}

class BarOf : public ::testing::TestWithParam<Batch> {
protected:
    ui::ProgressWindow window;
    files::BatchEvents events = window.batchEvents();

    int bar()
    {
        window.end(); // shows where the work is
        return window.findChild<QProgressBar*>()->value();
    }
};

} // namespace

TEST_P(BarOf, MovesThroughSmallFilesAndThroughTheLargeOne)
{
    const Batch& batch = GetParam();
    const int full = window.findChild<QProgressBar*>()->maximum();
    events.begun(files::Step::Wipe, batch.small + 1,
                 static_cast<std::int64_t>(batch.small) * batch.smallSize + batch.large);
    int before = bar();
    EXPECT_EQ(before, 0);
    for (std::size_t i = 0; i < batch.small; ++i) {
        events.started(files::Step::Wipe, "/tmp/small/" + std::to_string(i), i, batch.small + 1, batch.smallSize);
        events.finished(files::Step::Wipe, batch.smallSize);
        // Every tenth of the small files moves the bar by a visible step.
        if ((i + 1) % (batch.small / 10) == 0) {
            const int now = bar();
            EXPECT_GE(now - before, full / 50) << i + 1 << " small files";
            before = now;
        }
    }
    EXPECT_GE(bar(), full * 45 / 100);

    events.started(files::Step::Wipe, "/tmp/large", batch.small, batch.small + 1, batch.large);
    for (int tenth = 1; tenth <= 10; ++tenth) {
        events.progressed(batch.large * tenth / 10);
        const int now = bar();
        EXPECT_GE(now - before, full / 50) << tenth << " tenths of the large file";
        before = now;
    }
    events.finished(files::Step::Wipe, batch.large);
    EXPECT_EQ(bar(), full);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Batches, BarOf, ::testing::Values(
    Batch{"small_files_beside_2_GiB", 2000, 4096, 2 * kGiB},
    Batch{"empty_files_beside_2_GiB", 2000, 0, 2 * kGiB},
    Batch{"ten_thousand_beside_40_GiB", 10000, 100, 40 * kGiB},
    Batch{"ten_beside_1_MiB", 10, 1000, 1 << 20}),
    [](const ::testing::TestParamInfo<Batch>& batch) { return std::string(batch.param.name); });
// clang-format on
