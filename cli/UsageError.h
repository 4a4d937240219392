// A command line the program cannot act on: reported with a pointer to --help, exit status 2.
#pragma once

#include <stdexcept>

namespace veltrim::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace veltrim::cli
