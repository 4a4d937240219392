/*
 * Draws 48 random bits per name from a generator each thread seeds for itself, so concurrent
 * callers need no lock.
 */
#include "platform/TemporaryName.h"

#include <cstdio>
#include <random>

namespace veltrim::platform {

std::string TemporaryFileName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, "%s%012llx", kTemporaryPrefix,
                  static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
    return name;
}

} // namespace veltrim::platform
