// Writes the desktop entry and the MIME package that the package installs, from the same texts that
// the per-user integration writes: the entry starts the installed program by its name.
// Usage: veltrim_desktop_files DESKTOP-ENTRY MIME-PACKAGE
#include "shell/linux/MimeType.h"
#include "startup/Startup.h"

#include <cstdio>
#include <fstream>

namespace {

bool write(const char* path, const QByteArray& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.constData(), content.size());
    file.close();
    if (!file) {
        std::fprintf(stderr, "veltrim_desktop_files: cannot write %s\n", path);
    }
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace veltrim;
    if (argc != 3) {
        std::fputs("usage: veltrim_desktop_files DESKTOP-ENTRY MIME-PACKAGE\n", stderr);
        return 2;
    }
    const std::string program(startup::kProgramFileName);
    const bool ok = write(argv[1], shell::ApplicationEntry(program + " %F", program, "ciphered"))
                    && write(argv[2], shell::MimePackage("ciphered", true));
    return ok ? 0 : 1;
}
