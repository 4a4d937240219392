#include "shell/AssociatedProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

namespace veltrim::shell {

using platform::ProgramRun;

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// A D-Bus-activatable application would be started by the session bus, and no process id would
// come back to wait for. The same entry loaded without its file name cannot be activated that way,
// so GLib spawns it.
GObjectPtr<GAppInfo> spawnableCopy(GObjectPtr<GAppInfo> app)
{
    auto* desktop = G_IS_DESKTOP_APP_INFO(app.get()) ? G_DESKTOP_APP_INFO(app.get()) : nullptr;
    if (desktop == nullptr || !g_desktop_app_info_get_boolean(desktop, "DBusActivatable")) {
        return app;
    }
    const char* file = g_desktop_app_info_get_filename(desktop);
    GKeyFile* keys = g_key_file_new();
    GObjectPtr<GAppInfo> copy;
    if (file != nullptr && g_key_file_load_from_file(keys, file, G_KEY_FILE_NONE, nullptr)) {
        copy.reset(G_APP_INFO(g_desktop_app_info_new_from_keyfile(keys)));
    }
    g_key_file_unref(keys);
    return copy ? std::move(copy) : std::move(app);
}

// This process ignores SIGPIPE and SIGXFSZ (see PrepareProcessForFileWork); a program it starts gets
// their usual actions back, as if the desktop had started it.
void restoreSignals(gpointer)
{
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
}

void rememberPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<GPid*>(data) = pid;
}

} // namespace

ProgramRun RunAssociatedProgramAndWait(const std::string& path)
{
    ProgramRun run;
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, nullptr));
    if (!app) {
        return run;
    }
    app = spawnableCopy(std::move(app));
    if (!G_IS_DESKTOP_APP_INFO(app.get())) {
        return run;
    }

    // Where the session has no bus, the windows keep off one with an address of none
    // (ui::StayOffAMissingSessionBus). The program the user works in starts as the desktop would start
    // it, and finds or starts a bus by itself.
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus != nullptr && std::string_view(bus) == kNoSessionBus) {
        g_app_launch_context_unsetenv(context.get(), "DBUS_SESSION_BUS_ADDRESS");
    }

    const auto start = std::chrono::steady_clock::now();
    char* uri = g_file_get_uri(file.get());
    GList* uris = g_list_append(nullptr, uri);
    GPid pid = 0;
    run.started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), uris, context.get(),
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), restoreSignals, nullptr, rememberPid,
        &pid, nullptr);
    g_list_free(uris);
    g_free(uri);
    if (!run.started || pid <= 0) {
        return run;
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    g_spawn_close_pid(pid);
    run.waited = true;
    run.exitCode = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 1u;
    run.ran = std::chrono::steady_clock::now() - start;
    return run;
}

} // namespace veltrim::shell
