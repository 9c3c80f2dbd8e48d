/*
 * Keeps the registry of extension applications in the preferences and derives filtered lists and
 * labels from it. AddExternAppByID fills in a missing information path or location and hands over
 * to SetExtensionAppList, which checks the application through CreateExtAppURL, takes a free
 * command id from NextCommandId for a new record and writes the whole list back. The list and the
 * last id given out are shared state: both live in the preferences and are copied to the open
 * property lists when those exist. Throughout, absolutePath tells whether the information path
 * stands alone or is appended to the application's location.
 */
#include "settings/extapp/ExtAppRegistry.h"

#include <strings.h>
#include <unistd.h>

#include "core/apps/Applications.h"
#include "core/services/ScanControllerServices.h"
#include "settings/extapp/ExtAppConstants.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppLabel.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using namespace lists;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

const std::string kList = "Extension App List";
const std::string kIndex = "Extern App Index";
const std::string kBundle = "Application Bundle", kRel = "Application Plist Location",
                  kAbs = "Application Plist Install Location", kLoc = "Application Location",
                  kCmd = "Application Command", kType = "Application Type";

bool IsDirectory(const std::string& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The identifier a stored record stands for: its old identifier's successor, if any.
std::string CurrentIdentifier(const std::string& id)
{
    // Old identifiers match whatever their letter case. The successor is returned as it is,
    // without being looked up in the table again.
    for (const OldBundleId& o : kOldBundleIds)
        if (strcasecmp(id.c_str(), o.oldId) == 0)
            return o.currentId;
    return id;
}

bool UsesId(const PlistArray& list, long id)
{
    // A record without a command id matches no id.
    for (const PlistValue& r : list)
        if (Int32Field(&r, kCmd) == id)
            return true;
    return false;
}

} // namespace

// Searches upward from previous and wraps to the first id. If the range were 100 to 103, previous
// 102 would try 103 first, while 103, or a value outside the range such as 0, would start at 100.
// The loop makes one try more than there are ids, so each is examined before 0 is returned.
long NextCommandId(const PlistArray& list, long previous)
{
    long candidate = previous;
    for (int tries = 0; tries <= kExtAppIdLast - kExtAppIdFirst + 1; ++tries) {
        candidate = candidate >= kExtAppIdFirst - 1 && candidate <= kExtAppIdLast - 1 ? candidate + 1 : kExtAppIdFirst;
        if (!UsesId(list, candidate))
            return candidate;
    }
    return 0;
}

bool CreateExtAppURL(const std::string& bundleId, const std::string& location, const std::string& infoPath,
                     fs::path* out, bool absolutePath)
{
    (void)bundleId;
    if (!IsDirectory(location))
        return false;
    // The two parts are joined without a separator, so a relative information path must begin with
    // a slash, as "/Contents/Quorvane.plist" does.
    const std::string file = absolutePath ? infoPath : location + infoPath;
    QVExtAppConfigController reader;
    reader.setApplicationType(absolutePath ? 1 : 0);
    if (reader.openConfig(file) != kQVSuccess) {
        QV_CONSOLE(("OpenConfig in NConfigMethods::CreateExtAppURL of QVMonitorConfig failed \n " + file).c_str());
        return false;
    }
    // n stays 0 when the file gives no count, and then no launch bundle is required.
    int n = 0;
    reader.getIntConfig(kExtLaunchBundle, &n);
    if (n > 0) {
        bool satisfied = false;
        const PlistDictionary& d = *reader.getConfigDictionary();
        // The count comes from the file: never more keys than it holds.
        n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), d.size()));
        // One installed launch bundle is enough. The keys are tried from the highest number down,
        // and the first has no number: a count of 3 tries "LaunchBundleID3", "LaunchBundleID2" and
        // then "LaunchBundleID".
        for (int i = n; i >= 1 && !satisfied; --i) {
            std::string key = i >= 2 ? "LaunchBundleID" + std::to_string(i) : "LaunchBundleID";
            auto it = d.find(key);
            if (it != d.end() && it->second.isString() && !it->second.string()->empty() &&
                ExtAppServices().findApplication(*it->second.string(), nullptr))
                satisfied = true;
        }
        if (!satisfied)
            return false;
    }
    if (out)
        *out = location;
    return true;
}

// Adds the application's record or updates the existing one, and writes the list to the
// preferences. position is the wanted index and must not be negative; a value past the end
// appends.
QVResult SetExtensionAppList(const std::string* bundleId, const std::string* infoPath, const std::string* location,
                             int position, bool absolutePath)
{
    if (!NConfigMethods::IsPreferenceFolderAccessible()) {
        detail::PreferencesFailure();
        QVTerminateAppWithEngine();
        return kExtAppRegisterFailed;
    }
    // The identifier also names files of the application (its settings in the profile
    // folders): a plain name only.
    if (!bundleId || !infoPath || !location || !IsPlainFileName(*bundleId) || bundleId->size() > 255)
        return kExtAppRegisterFailed;
    // An empty location is a plain registration failure; a path that is not a directory has its
    // own result code.
    if (!IsDirectory(*location))
        return location->empty() ? kExtAppRegisterFailed : kExtAppLocationMissing;
    const std::string file = absolutePath ? *infoPath : *location + *infoPath;
    // With an absolute information path the application folder is tested for reading, otherwise
    // the information file inside it.
    const std::string& readable = absolutePath ? *location : file;
    if (access(readable.c_str(), R_OK) != 0) {
        QV_CONSOLE((readable + " has no access!").c_str());
        return kExtAppRegisterFailed;
    }
    if (!CreateExtAppURL(*bundleId, *location, *infoPath, nullptr, absolutePath))
        return kExtAppRegisterFailed;
    if (!PathExists(file))
        return kExtAppInfoFileMissing;

    Prefs().Synchronize();
    std::optional<PlistValue> stored = Prefs().Copy(kList);
    PlistArray list = stored && stored->isArray() ? *stored->array() : PlistArray{};
    long i = -1;
    for (size_t k = 0; k < list.size(); ++k) {
        std::optional<std::string> id = StringField(&list[k], kBundle);
        // A record stored under an old identifier matches its successor. It is then rewritten
        // under the current identifier and keeps its command id.
        if (id && CurrentIdentifier(*id) == *bundleId) {
            i = static_cast<long>(k);
            break;
        }
    }
    // A full registry takes no new application, and says so.
    if (i < 0 && list.size() >= static_cast<size_t>(kMaxExtApps))
        return kExtAppRegisterFailed;
    // Working on a copy of the stored record keeps the keys that are not set below.
    PlistValue record = i >= 0 ? list[i] : PlistValue::MakeDictionary();
    if (!record.isDictionary())
        record = PlistValue::MakeDictionary();
    record.set(kBundle, PlistValue(*bundleId));
    // An existing command id is kept. A new one is remembered as the last given, so the next
    // search goes on from there and an id freed by a removed record is not handed out again at
    // once.
    if (!Int32Field(&record, kCmd)) {
        std::optional<PlistValue> index = Prefs().Copy(kIndex);
        long id = NextCommandId(list, index && index->isNumber() ? index->integer().value_or(0) : 0);
        if (id == 0)
            return kExtAppRegisterFailed;
        record.set(kCmd, PlistValue(static_cast<int>(id)));
        Prefs().Set(kIndex, PlistValue(static_cast<int>(id)));
        if (gPropertyList)
            NConfigMethods::SetConfigObject(kExternAppIndex, PlistValue(static_cast<int>(id)), gPropertyList);
    }
    // A record holds one form of the information path. The other key is erased because
    // VerifyValidateExAppList and ExtAppRecordLabel look at the relative one first.
    record.erase(absolutePath ? kRel : kAbs);
    record.set(absolutePath ? kAbs : kRel, PlistValue(*infoPath));
    record.set(kLoc, PlistValue(*location));
    record.set(kType, PlistValue(absolutePath ? 1 : 0));

    const long count = static_cast<long>(list.size());
    const long at = i >= 0 ? i : count;
    // A record at or before position is replaced where it stands, and a new one past the end is
    // appended. A later one moves forward: in A B C D, placing D at 1 gives A D B C D, and erasing
    // index 4 leaves A D B C.
    if (at <= position) {
        if (at < count)
            list[at] = std::move(record);
        else
            list.push_back(std::move(record));
    } else {
        list.insert(list.begin() + position, std::move(record));
        if (i >= 0)
            list.erase(list.begin() + i + 1);
    }
    if (gPropertyListJ2XXX)
        NConfigMethods::SetConfigObject(kExtensionAppList, PlistValue(list), gPropertyListJ2XXX);
    Prefs().Set(kList, PlistValue(list));
    if (!Prefs().Synchronize())
        return kExtAppRegisterFailed;

    if (absolutePath && gPropertyListJ2XXX && !detail::RegisteredByExtApp() &&
        !(g_pScanControllerServices && g_pScanControllerServices->isActiveScan())) {
        QVExtAppConfigController reader;
        reader.setApplicationType(1);
        int hide = 0;
        if (reader.openConfig(*infoPath) == kQVSuccess && reader.getIntConfig(kExtHideAppList, &hide) == kQVSuccess &&
            hide == 1) {
            PlistArray* open = SheetFedArray(kExtensionAppList);
            // The record now stands at the smaller of the two indexes: at when it was replaced or
            // appended, position when it was inserted. A hidden application leaves the open list
            // but stays in the preferences.
            long drop = std::min<long>(at, position);
            if (open && drop >= 0 && drop < static_cast<long>(open->size()))
                open->erase(open->begin() + drop);
        }
    }
    return kQVSuccess;
}

QVResult AddExternAppByID(const std::string* bundleId, const std::string* infoPath, const std::string* location,
                          int position, bool absolutePath)
{
    std::string info = infoPath ? *infoPath : "/Contents/Quorvane.plist";
    // The default path is relative to the application folder, so it cannot be used as an absolute
    // one.
    if (!infoPath)
        absolutePath = false;
    std::string loc;
    if (location) {
        loc = *location;
    } else {
        if (!bundleId)
            return static_cast<QVResult>(kParamErr);
        // The preset code is the result if the look-up fails without supplying its own.
        int code = kApplicationNotFound;
        std::optional<fs::path> found = ExtAppServices().findApplication(*bundleId, &code);
        if (!found)
            return static_cast<QVResult>(code);
        loc = found->string();
    }
    return SetExtensionAppList(bundleId, &info, &loc, position, absolutePath);
}

PlistValue createExtAppList(const PlistValue& list)
{
    if (!list.isArray())
        return list;
    PlistArray kept;
    for (const PlistValue& r : *list.array()) {
        // Records with a relative information path are kept unread. A registration file that
        // cannot be opened or has no hide setting keeps its record as well.
        if (std::optional<std::string> abs = StringField(&r, kAbs)) {
            QVExtAppConfigController reader;
            reader.setApplicationType(1);
            int hide = 0;
            if (reader.openConfig(*abs) == kQVSuccess && reader.getIntConfig(kExtHideAppList, &hide) == kQVSuccess &&
                hide == 1)
                continue;
        }
        kept.push_back(r);
    }
    return PlistValue(std::move(kept));
}

QVResult AddExtAppListForEscan()
{
    if (!Prefs().Synchronize())
        return kQVErrConfigGeneral;
    std::optional<PlistValue> stored = Prefs().Copy(kList);
    if (!stored || !stored->isArray())
        return kQVErrConfigGeneral;
    PlistArray kept;
    // A record without a command id is left out. When no record is accepted, an empty list is
    // still stored.
    for (const PlistValue& r : *stored->array())
        if (auto id = Int32Field(&r, kCmd); id && detail::EScanAppAccepted(*id))
            kept.push_back(r);
    if (!stored->array()->empty())
        Prefs().Set("Extension App List For Escan", PlistValue(std::move(kept)));
    return Prefs().Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

std::optional<std::string> ExtAppRecordLabel(const PlistValue& record)
{
    std::optional<std::string> loc = StringField(&record, kLoc);
    if (!loc)
        return std::nullopt;
    std::string label;
    // This value stands when the record has neither path key, and the result is then nullopt.
    QVResult r = kExtAppConfigFailed;
    if (auto rel = StringField(&record, kRel))
        r = ExtAppGetLabel(*loc, *rel, &label, false);
    else if (auto abs = StringField(&record, kAbs))
        r = ExtAppGetLabel(*loc, *abs, &label, true);
    return r == kQVSuccess ? std::optional<std::string>(label) : std::nullopt;
}

} // namespace qv::settings
