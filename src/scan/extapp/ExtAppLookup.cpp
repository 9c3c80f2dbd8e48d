/*
 * Answers questions about the stored list of extension applications: which record has a given
 * bundle identifier, whether that application is still on disk, and whether a program belongs to
 * it. The list is fetched from the preferences on each lookup and not cached here, so an answer
 * reflects what is stored at that moment. The check of a program against a location needs no list,
 * only the two paths.
 */
#include "scan/extapp/ExtAppLookup.h"

#include "settings/PreferencesDomain.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::PlistValue;

std::optional<std::string> Text(const PlistValue& record, const char* key)
{
    const PlistValue* v = record.find(key);
    if (!v || !v->string())
        return std::nullopt;
    return *v->string();
}

long Number(const PlistValue& record, const char* key)
{
    const PlistValue* v = record.find(key);
    return v && v->integer() ? long(*v->integer()) : 0;
}

} // namespace

std::optional<std::string> ExtAppEntry::infoFile() const
{
    if (plistPath && !location.empty())
        return location + *plistPath;
    return installPlistPath;
}

std::vector<ExtAppEntry> StoredExtAppList()
{
    std::vector<ExtAppEntry> out;
    std::optional<PlistValue> stored = settings::PreferencesDomain::Application().Copy("Extension App List");
    if (!stored || !stored->isArray())
        return out;
    for (const PlistValue& record : *stored->array()) {
        auto bundle = record.isDictionary() ? Text(record, "Application Bundle") : std::nullopt;
        // Stopping here instead of skipping keeps order equal to the position in the stored array.
        if (!bundle)
            break;
        ExtAppEntry e;
        e.bundleId = *bundle;
        e.location = Text(record, "Application Location").value_or("");
        e.plistPath = Text(record, "Application Plist Location");
        e.installPlistPath = Text(record, "Application Plist Install Location");
        e.commandId = Number(record, "Application Command");
        e.type = Number(record, "Application Type");
        e.order = int(out.size()) + 1;
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<ExtAppEntry> FindExtApp(const std::string& bundleId)
{
    for (ExtAppEntry& e : StoredExtAppList())
        if (e.bundleId == bundleId)
            return std::move(e);
    return std::nullopt;
}

bool CheckExtAppLocation(const std::string& bundleId, int* order)
{
    std::optional<ExtAppEntry> e = FindExtApp(bundleId);
    if (!e || e->location.empty())
        return false;
    std::optional<std::string> info = e->infoFile();
    // The error_code overloads do not throw, so a path that cannot be examined counts as missing.
    std::error_code ec;
    if (!info || !fs::is_directory(e->location, ec) || !fs::exists(*info, ec))
        return false;
    // Written only on success; after false the caller's value is unchanged.
    if (order)
        *order = e->order;
    return true;
}

bool ExecutableBelongsTo(const std::string& executable, const std::string& location)
{
    if (executable.empty() || location.empty())
        return false;
    std::error_code ec;
    fs::path exe = fs::canonical(executable, ec);
    if (ec)
        return false;
    fs::path app = fs::canonical(location, ec);
    if (ec)
        return false;
    if (exe == app)
        return true;
    // Compared by path component, not by characters: "/opt/App2/run" is not inside "/opt/App",
    // although the text begins the same.
    auto a = app.begin(), x = exe.begin();
    for (; a != app.end(); ++a, ++x)
        if (x == exe.end() || *a != *x)
            return false;
    return x != exe.end();
}

} // namespace qv
