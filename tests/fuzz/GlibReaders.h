// GLib's own readers of what the desktop integration writes: key files, Exec lines and markup. The
// launchers and file managers read these files through them.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::fuzz {

// A string value of a key file as g_key_file_get_string gives it, escapes undone.
inline std::optional<std::string> KeyFileString(std::string_view file, const char* group, const char* key)
{
    GKeyFile* keys = g_key_file_new();
    std::optional<std::string> value;
    if (g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* text = g_key_file_get_string(keys, group, key, nullptr)) {
            value = text;
            g_free(text);
        }
    }
    g_key_file_free(keys);
    return value;
}

// The arguments a launcher runs for an Exec value and one chosen file: the field codes expanded as
// GLib expands them (%% a percent sign, %f and %F the file, shell-quoted), then the line split by
// g_shell_parse_argv. Nothing when GLib cannot split it.
inline std::optional<std::vector<std::string>> LaunchArguments(std::string_view exec, const std::string& file)
{
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        const char code = exec[++i];
        if (code == '%') {
            line += '%';
        } else if (code == 'f' || code == 'F') {
            gchar* quoted = g_shell_quote(file.c_str());
            line += quoted;
            g_free(quoted);
        }
    }
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    return arguments;
}

// The text of every element named `element` in a markup document, as GMarkup reads it; nothing when
// GMarkup refuses the document.
inline std::optional<std::vector<std::string>> MarkupTexts(std::string_view document, const char* element)
{
    struct State {
        const char* element;
        bool inside = false;
        std::vector<std::string> texts;
        State(const char* name)
            : element(name)
        {
        }
    } state(element);
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data,
                              GError**) {
        auto* s = static_cast<State*>(data);
        if (std::string_view(name) == s->element) {
            s->inside = true;
            s->texts.emplace_back();
        }
    };
    parser.end_element = [](GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
        auto* s = static_cast<State*>(data);
        if (std::string_view(name) == s->element) {
            s->inside = false;
        }
    };
    parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        auto* s = static_cast<State*>(data);
        if (s->inside) {
            s->texts.back().append(text, length);
        }
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &state, nullptr);
    const bool parsed =
        g_markup_parse_context_parse(context, document.data(), static_cast<gssize>(document.size()), nullptr)
        && g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    if (!parsed) {
        return std::nullopt;
    }
    return state.texts;
}

} // namespace veltrim::fuzz
