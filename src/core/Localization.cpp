/*
 * Loads the key tables into one map shared by the process and answers look-ups from it. The first
 * look-up fills the map and ReloadLocalizedStrings fills it afresh, both through LoadLocked with
 * the mutex held. ParseStringsTable does the reading and passes each entry to a callback, so it
 * does not depend on the map. FillFormat is separate and puts arguments into a text that was
 * already looked up.
 */
#include "core/Localization.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/folders/Folders.h"

namespace qv {
namespace {

struct Tables {
    std::mutex mutex;
    bool loaded = false;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> strings;
};

Tables& TheTables()
{
    static Tables t;
    return t;
}

void SkipSpaceAndComments(std::string_view s, size_t& i)
{
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else {
            break;
        }
    }
}

bool ReadQuoted(std::string_view s, size_t& i, std::string& out)
{
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c == '\\' && i < s.size()) {
            char e = s[i++];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        out.push_back(c);
    }
    if (i >= s.size())
        return false;
    ++i;
    return true;
}

// The caller holds t.mutex, which is not recursive, so nothing called from here may look up a
// text.
void LoadLocked(Tables& t)
{
    t.strings.clear();
    // Set before the files are read: with the folder missing, the table stays empty and later
    // look-ups do not search the disk again.
    t.loaded = true;
    std::error_code ec;
    std::filesystem::path dir = platform::ResourcesFolder() / "strings";
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".strings")
            files.push_back(e.path());
    // Directory order is unspecified and emplace keeps the first value of a key, so sorting fixes
    // the winner: a key in both a.strings and b.strings takes its value from a.strings.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        ParseStringsTable(
            ss.str(),
            [](void* ctx, std::string k, std::string v) {
                static_cast<Tables*>(ctx)->strings.emplace(std::move(k), std::move(v));
            },
            &t);
    }
}

} // namespace

// Returns false when at least one entry was malformed, but the good entries before and after it
// are still passed to add. An entry is passed on only once its closing semicolon is seen.
bool ParseStringsTable(std::string_view s, void (*add)(void*, std::string, std::string), void* ctx)
{
    bool clean = true;
    size_t i = 0;
    std::string key, value;
    for (;;) {
        SkipSpaceAndComments(s, i);
        if (i >= s.size())
            break;
        size_t start = i;
        bool ok = ReadQuoted(s, i, key);
        SkipSpaceAndComments(s, i);
        ok = ok && i < s.size() && s[i] == '=';
        if (ok) {
            ++i;
            SkipSpaceAndComments(s, i);
            ok = ReadQuoted(s, i, value);
            SkipSpaceAndComments(s, i);
            ok = ok && i < s.size() && s[i] == ';';
        }
        if (ok) {
            ++i;
            add(ctx, key, value);
        } else {
            clean = false;
            // Skip the malformed entry up to the end of its line.
            size_t nl = s.find('\n', std::max(start + 1, i));
            i = nl == std::string_view::npos ? s.size() : nl + 1;
        }
    }
    return clean;
}

std::optional<std::string> FindLocalizedString(std::string_view key)
{
    Tables& t = TheTables();
    std::lock_guard lock(t.mutex);
    if (!t.loaded)
        LoadLocked(t);
    auto it = t.strings.find(key);
    if (it == t.strings.end())
        return std::nullopt;
    // Returned as a copy, because a reload may clear the map as soon as the lock is released.
    return it->second;
}

std::string LocalizedString(std::string_view key)
{
    auto v = FindLocalizedString(key);
    return v ? *v : std::string(key);
}

void ReloadLocalizedStrings()
{
    Tables& t = TheTables();
    std::lock_guard lock(t.mutex);
    LoadLocked(t);
}

// Arguments are inserted as they are, so a percent sign inside one is not expanded. A numbered
// place does not move the counter for "%@": "%2$@ of %@" with {"a", "b"} gives "b of a". An
// argument that is not there adds nothing.
std::string FillFormat(const std::string& format, const std::vector<std::string>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (format[i + 1] == '@') {
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else if (format[i + 1] >= '1' && format[i + 1] <= '9' && i + 3 < format.size() &&
                   format[i + 2] == '$' && format[i + 3] == '@') {
            size_t n = static_cast<size_t>(format[i + 1] - '1');
            if (n < args.size())
                out += args[n];
            i += 3;
        } else {
            // An unknown sequence is kept: for "%d" the percent sign is copied here and the d on
            // the next round.
            out += c;
        }
    }
    return out;
}

} // namespace qv
