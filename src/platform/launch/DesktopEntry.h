// A parsed XDG desktop entry: the [Desktop Entry] group's keys, and its Exec line split
// into an argument array the way the desktop-entry rules quote it (never through a shell).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class DesktopEntry {
public:
    // Reads the file; nullopt when it cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> Load(const std::filesystem::path& file);
    // Parses the text of a desktop entry.
    static std::optional<DesktopEntry> Parse(std::string_view text);

    // The unlocalised value of key, unescaped; empty when absent.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const { return m_keys.count(key) != 0; }
    bool boolean(const std::string& key) const { return value(key) == "true"; }

    // Exec split into arguments, field codes (%f %F %u %U ...) kept as they stand;
    // nullopt for an empty or badly quoted line.
    std::optional<std::vector<std::string>> execArguments() const;

private:
    std::map<std::string, std::string> m_keys;
};

// Splits an Exec value into arguments: blanks separate them; double quotes group, with
// \" \` \$ \\ escapes inside. nullopt for an unterminated quote.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

} // namespace qv::platform
