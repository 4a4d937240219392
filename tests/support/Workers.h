// A worker count fixed for one test, so that what it sees does not depend on the machine's cores:
// four threads run on one core as well.
#pragma once

#include "platform/Workers.h"

#include <cstddef>

namespace veltrim::test {

class FixedWorkers {
public:
    explicit FixedWorkers(std::size_t count) { platform::SetWorkerCount(count); }
    ~FixedWorkers() { platform::SetWorkerCount(0); }
    FixedWorkers(const FixedWorkers&) = delete;
    FixedWorkers& operator=(const FixedWorkers&) = delete;
};

} // namespace veltrim::test
