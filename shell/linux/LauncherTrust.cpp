/*
 * Stores two GIO metadata attributes on a launcher, a flag and the SHA-256 of its current bytes,
 * so it has to run after the launcher's last write.
 */
#include "shell/LauncherTrust.h"

#include <gio/gio.h>

namespace veltrim::shell {

bool MarkLauncherTrusted(const std::string& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    bool marked =
        g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    // Xfce trusts a launcher whose content still has the checksum recorded when it was trusted.
    gchar* content = nullptr;
    gsize length = 0;
    // If the read fails, no checksum is stored and the flag's result alone is returned.
    if (g_file_get_contents(path.c_str(), &content, &length, nullptr)) {
        gchar* checksum =
            g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(content), length);
        // The call comes before `&& marked`, so the checksum is stored even when setting the flag
        // failed.
        marked = g_file_set_attribute_string(file, "metadata::xfce-exe-checksum", checksum, G_FILE_QUERY_INFO_NONE,
                                             nullptr, nullptr)
                 && marked;
        g_free(checksum);
        g_free(content);
    }
    g_object_unref(file);
    return marked;
}

} // namespace veltrim::shell
