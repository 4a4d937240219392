#include "support/PrivateDesktop.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

namespace veltrim::test {

namespace fs = std::filesystem;

std::string InstallPrivateDesktop()
{
    // Lives until the process ends; the folder is small.
    static TempDir root;
    const fs::path base = root.path();
    const fs::path data = base / "data";
    const fs::path config = base / "config";
    // The tests need nothing of the system's data, not even its MIME database: the one type they open
    // is their own.
    const fs::path systemData = base / "system data";
    const fs::path systemConfig = base / "system config";
    fs::create_directories(data / "mime" / "packages");
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    fs::create_directories(systemData);
    fs::create_directories(systemConfig);

    writeFile((data / "mime/packages/veltrim-test.xml").string(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-veltrim-test\">\n"
              "    <comment>Test document</comment>\n"
              "    <glob pattern=\"*.vtest\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    const std::string handler = (base / "handler.sh").string();
    // What the handler does depends on its file's name, as programs differ: one that hands the file to
    // an instance already running and returns at once, which saves later ("late"); one that returns
    // while a process of it keeps the file open ("open"); one that the user works in for a while
    // ("slow", longer than the tests' quick-return limit); one that writes down the session bus it was
    // given ("bus"); and one that edits and returns.
    writeFile(handler, std::string("#!/bin/sh\nedit() { printf '") + "edited by the associated program\\n"
                           + "' >> \"$1\"; }\n"
                             "case \"$1\" in\n"
                             "*late*) (sleep 1; edit \"$1\") >/dev/null 2>&1 & ;;\n"
                             "*open*) edit \"$1\"; (exec 3<\"$1\"; sleep 4) >/dev/null 2>&1 & sleep 1.5 ;;\n"
                             "*slow*) edit \"$1\"; sleep 1.5 ;;\n"
                             "*bus*) printf '%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-none}\" > \"$1\" ;;\n"
                             "*) edit \"$1\" ;;\n"
                             "esac\n");
    ::chmod(handler.c_str(), 0755);
    writeFile((data / "applications/veltrim-test-handler.desktop").string(),
              "[Desktop Entry]\nType=Application\nName=Test handler\nExec=\"" + handler
                  + "\" %f\nMimeType=application/x-veltrim-test;\nTerminal=false\n");
    writeFile((config / "mimeapps.list").string(),
              "[Default Applications]\napplication/x-veltrim-test=veltrim-test-handler.desktop\n"
              "[Added Associations]\napplication/x-veltrim-test=veltrim-test-handler.desktop;\n");

    fs::create_directories(base / "home");
    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
    const std::string update = "update-mime-database '" + (data / "mime").string() + "' >/dev/null 2>&1";
    if (std::system(update.c_str()) != 0) {
        throw std::runtime_error("update-mime-database failed");
    }
    return base.string();
}

} // namespace veltrim::test
