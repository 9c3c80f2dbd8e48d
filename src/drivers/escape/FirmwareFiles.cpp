// Firmware file choice; see FirmwareFiles.h.
#include "drivers/escape/FirmwareFiles.h"

#include <algorithm>
#include <mutex>
#include <strings.h>

#include "platform/folders/Folders.h"

namespace qv::escape {

namespace {

// Maps a product id to the names its firmware files may have and picks the file with the highest
// revision from a list of names. The pattern and the choice both rest on one table, so an id
// absent there yields an empty pattern and no choice. The search folder is the only shared mutable
// state, read and replaced under a mutex.
struct Prefix {
    uint16_t productId;
    const char* prefix;
    // Length of the whole name: prefix, four revision characters and ".nal", so "620M_" gives 5 +
    // 4 + 4 = 13.
    size_t nameLength;
};
constexpr Prefix kPrefixes[] = {
    {0x1156, "620MJ_", 14},
    {0x117F, "620M_", 13},
    {0x11ED, "2460_", 13},
    {0x128D, "2460i_", 14},
    {0x1200, "2180_", 13},
    {0x1447, "2180i_", 14},
};

std::mutex g_folderMutex;
std::filesystem::path g_folder; // guarded by g_folderMutex; empty: the resources folder

bool EqualNoCase(const std::string& s, size_t at, const char* text)
{
    const size_t n = std::char_traits<char>::length(text);
    return s.size() >= at + n && strncasecmp(s.c_str() + at, text, n) == 0;
}

} // namespace

std::filesystem::path FirmwareFolder()
{
    std::lock_guard lock(g_folderMutex);
    return g_folder.empty() ? platform::ResourcesFolder() / "Firmware" : g_folder;
}

void SetFirmwareFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
}

std::string FirmwareFileNamePattern(uint16_t productId)
{
    for (const Prefix& row : kPrefixes)
        if (row.productId == productId)
            return std::string(row.prefix) + "????.nal";
    return {};
}

int CompareRevision(const char* a, const char* b) { return strncasecmp(a, b, 4); }

std::optional<FirmwareChoice> ChooseFirmwareFile(uint16_t productId, std::vector<std::string> names)
{
    const Prefix* p = nullptr;
    for (const Prefix& row : kPrefixes)
        if (row.productId == productId)
            p = &row;
    if (!p)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    const size_t prefixLength = std::char_traits<char>::length(p->prefix);
    // Starting at "0000" drops revisions that sort below it, while "0000" itself is still
    // accepted.
    std::string best = kDefaultRevision;
    std::optional<FirmwareChoice> chosen;
    for (const std::string& name : names) {
        // The length test comes first, so size() - 4 cannot wrap and substr below finds four
        // characters.
        if (name.size() != p->nameLength || !EqualNoCase(name, 0, p->prefix) ||
            !EqualNoCase(name, name.size() - 4, ".nal"))
            continue;
        const std::string revision = name.substr(prefixLength, 4);
        // An equal revision replaces the choice, so "010a" wins over "010A", which sorts earlier.
        if (CompareRevision(revision.c_str(), best.c_str()) < 0)
            continue;
        best = revision;
        chosen = FirmwareChoice{name, revision};
    }
    return chosen;
}

uint8_t ByteSum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return uint8_t(sum);
}

} // namespace qv::escape
