// A batch that goes on after failures and keeps their texts.
#pragma once

#include "files/Batch.h"

#include <string>
#include <vector>

namespace veltrim::test {

struct RecordedBatch {
    std::vector<std::string> failures;
    files::Batch batch{eventsRecordingFailures()};

    files::BatchEvents eventsRecordingFailures()
    {
        files::BatchEvents events;
        events.failed = [this](const std::string& message) { failures.push_back(message); };
        return events;
    }
};

} // namespace veltrim::test
