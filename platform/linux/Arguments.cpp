/*
 * Copies the argc strings, stopping before argv's terminating null pointer.
 */
#include "platform/Arguments.h"

namespace veltrim::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace veltrim::platform
