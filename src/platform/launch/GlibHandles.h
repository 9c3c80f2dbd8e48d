// Owning handles for the GLib and GIO objects the launch layer uses. Included only by the
// layer's own sources: nothing above the layer sees GLib.
#pragma once

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string>

namespace qv::platform {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
struct GStrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct GKeyFileFree {
    void operator()(GKeyFile* p) const { g_key_file_free(p); }
};
struct GErrorFree {
    void operator()(GError* p) const { g_error_free(p); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The text of a GLib string that the caller owns; empty for null.
inline std::string TakeString(gchar* s)
{
    GCharPtr owned(s);
    return s ? std::string(s) : std::string();
}

// A key file read from disk; null when it cannot be read or parsed.
inline GKeyFilePtr LoadKeyFile(const char* file, GKeyFileFlags flags = G_KEY_FILE_NONE)
{
    GKeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), file, flags, nullptr))
        return nullptr;
    return keys;
}

} // namespace qv::platform
