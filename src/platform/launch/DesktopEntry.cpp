/*
 * Turns desktop entry text into a key map and its command into arguments. Parse walks the text
 * line by line and stores values raw; value() undoes the string escapes on each read.
 * execArguments() passes that unescaped text to SplitExecLine, so two layers of escaping come off
 * in a fixed order: string escapes first, then Exec quoting.
 */
#include "platform/launch/DesktopEntry.h"

#include <fstream>
#include <sstream>

namespace qv::platform {
namespace {

// The general escapes of a string value: \s \n \t \r \\.
std::string Unescape(std::string_view v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        switch (char e = v[++i]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default: // kept for the Exec rules, which have their own escapes
            out.push_back('\\');
            out.push_back(e);
        }
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Lines are cut at the newline only, so the carriage return of a CRLF file is dropped here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::Load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

std::optional<DesktopEntry> DesktopEntry::Parse(std::string_view text)
{
    DesktopEntry entry;
    bool inGroup = false, seenGroup = false;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // The last line may lack a newline; text then becomes empty, which ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches storing off, so the keys of an action group, say,
            // don't mix with the main ones.
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        size_t eq = line.find('=');
        if (!inGroup || eq == std::string_view::npos)
            continue;
        std::string key(Trim(line.substr(0, eq)));
        // The first value of a key holds; localised keys (Name[de]) are kept apart.
        entry.m_keys.emplace(std::move(key), std::string(Trim(line.substr(eq + 1))));
    }
    // An entry whose group is present but has no keys is still a valid, empty entry.
    if (!seenGroup)
        return std::nullopt;
    return entry;
}

std::string DesktopEntry::value(const std::string& key) const
{
    auto it = m_keys.find(key);
    return it == m_keys.end() ? std::string() : Unescape(it->second);
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments() const
{
    // Both "\\$x" and "\$x" in the file end as the argument $x: value() makes the first into "\$x"
    // and leaves the second alone, then the split removes the remaining backslash.
    auto args = SplitExecLine(value("Exec"));
    if (!args || args->empty())
        return std::nullopt;
    return args;
}

std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec)
{
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            // Inside quotes a backslash before any other character is plain text and stays.
            if (c == '\\' && i + 1 < exec.size()
                && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                cur.push_back(exec[++i]);
            else if (c == '"')
                quoted = false;
            else
                cur.push_back(c);
        } else if (c == ' ' || c == '\t') {
            if (inArg)
                args.push_back(std::move(cur));
            cur.clear();
            inArg = false;
        } else {
            // Set before the quote is looked at, so "" yields an empty argument. Closing a quote
            // doesn't end the argument: a "b c"d gives a and b cd.
            inArg = true;
            if (c == '"')
                quoted = true;
            else
                cur.push_back(c);
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args.push_back(std::move(cur));
    return args;
}

} // namespace qv::platform
