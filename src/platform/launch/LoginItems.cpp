#include "platform/launch/LoginItems.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/folders/Folders.h"
#include "platform/launch/DesktopEntry.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// An Exec argument quoted as the desktop-entry rules read it back.
std::string QuoteExecArgument(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\') {
            out += "\\\\\\\\"; // the Exec escape of the backslash, each half escaped as a value
            continue;
        }
        if (c == '"' || c == '`' || c == '$')
            out += "\\\\"; // the value escape of the backslash, then the Exec escape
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
    if (!fs::exists(folder, ec))
        return true;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".desktop")
            continue;
        auto entry = DesktopEntry::Load(it->path());
        if (!entry || entry->boolean("Hidden"))
            continue;
        auto exec = entry->execArguments();
        if (!exec)
            continue;
        out.push_back({it->path(), UnquotePercent((*exec)[0]), entry->boolean("X-Hide")});
    }
    std::sort(out.begin(), out.end(), [](const LoginItem& a, const LoginItem& b) { return a.file < b.file; });
    return !ec;
}

bool AddLoginItem(const std::string& path, const std::string& name, bool hide)
{
    std::string fileName;
    for (char c : name)
        fileName.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_');
    if (fileName.empty() || fileName.find_first_not_of('.') == std::string::npos
        || path.find('\n') != std::string::npos)
        return false;
    fs::path folder = AutostartFolder();
    if (!EnsureFolder(folder))
        return false;
    fs::path file = folder / (fileName + ".desktop");
    std::string label = name;
    std::replace(label.begin(), label.end(), '\n', ' ');
    std::ofstream f(file, std::ios::trunc);
    f << "[Desktop Entry]\nType=Application\nName=" << label << "\nExec=" << QuoteExecArgument(path)
      << "\nX-Hide=" << (hide ? "true" : "false") << "\n";
    f.close();
    return static_cast<bool>(f);
}

bool RemoveLoginItem(const LoginItem& item)
{
    std::error_code ec;
    return fs::remove(item.file, ec) && !ec;
}

} // namespace qv::platform
