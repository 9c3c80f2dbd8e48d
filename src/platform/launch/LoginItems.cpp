/*
 * Keeps login items as one autostart file each, read and written through GLib key files.
 * AddLoginItem quotes the path into the Exec line and ReadLoginItems takes it back with
 * SplitExecLine and then UnquotePercent, so the quoting and unquoting steps must change together.
 * RemoveLoginItem deletes by the file recorded in the item that was read. No state is kept between
 * calls; the folder is the only record.
 */
#include "platform/launch/LoginItems.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/folders/Folders.h"
#include "platform/launch/ExecLine.h"
#include "platform/launch/GlibHandles.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// One Exec argument, quoted as the Exec rules read it back; the key file adds the escapes
// of a string value when it is stored.
std::string QuoteExecArgument(const std::string& s)
{
    // The path /opt/a$b 5% becomes "/opt/a\$b 5%%": the quotes keep the space in one argument, the
    // backslash guards the dollar sign, and the doubled percent isn't taken for a field code.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out.push_back('\\');
        if (c == '%')
            out.push_back('%');
        out.push_back(c);
    }
    return out + "\"";
}

// An Exec argument with its "%%" read back as the one percent sign it stands for.
std::string UnquotePercent(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        // Skips the second sign of a pair, so 5%% gives 5%; a single percent, as in %f, passes
        // unchanged.
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
            ++i;
    }
    return out;
}

} // namespace

fs::path AutostartFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return (config && *config ? fs::path(config) : HomeFolder() / ".config") / "autostart";
}

bool ReadLoginItems(std::vector<LoginItem>& out)
{
    out.clear();
    std::error_code ec;
    fs::path folder = AutostartFolder();
    // No folder means no login items, which is a success with an empty list.
    if (!fs::exists(folder, ec))
        return true;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".desktop")
            continue;
        GKeyFilePtr keys = LoadKeyFile(it->path().c_str());
        // A missing Hidden key reads as false, so only entries that set it are left out.
        if (!keys || g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
            continue;
        auto exec = SplitExecLine(
            TakeString(g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr)));
        if (!exec || exec->empty())
            continue;
        bool hide = g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "X-Hide", nullptr);
        // Only the program is kept; further arguments of the Exec line don't reach the item.
        out.push_back({it->path(), UnquotePercent(exec->front()), hide != FALSE});
    }
    std::sort(out.begin(), out.end(), [](const LoginItem& a, const LoginItem& b) { return a.file < b.file; });
    // A failed step ends the loop with ec set, so out may hold part of the items when this returns
    // false.
    return !ec;
}

bool AddLoginItem(const std::string& path, const std::string& name, bool hide)
{
    std::string fileName;
    // The cast matters: isalnum is undefined for negative values, which bytes beyond ASCII can
    // have as plain char. "My App" becomes "My_App".
    for (char c : name)
        fileName.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_');
    // Refuses names with nothing but dots, and paths with a newline.
    if (fileName.empty() || fileName.find_first_not_of('.') == std::string::npos
        || path.find('\n') != std::string::npos)
        return false;
    fs::path folder = AutostartFolder();
    if (!EnsureFolder(folder))
        return false;
    // Names that map to the same file name share one entry, and a later save replaces it: "a b"
    // and "a_b" both give a_b.desktop.
    fs::path file = folder / (fileName + ".desktop");
    GKeyFilePtr keys(g_key_file_new());
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, QuoteExecArgument(path).c_str());
    g_key_file_set_boolean(keys.get(), group, "X-Hide", hide);
    return g_key_file_save_to_file(keys.get(), file.c_str(), nullptr);
}

bool RemoveLoginItem(const LoginItem& item)
{
    std::error_code ec;
    // An entry that is already gone also gives false, since remove reports that nothing was
    // deleted.
    return fs::remove(item.file, ec) && !ec;
}

} // namespace qv::platform
