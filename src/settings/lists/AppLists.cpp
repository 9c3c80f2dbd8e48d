/*
 * Reads, edits and checks three arrays of record dictionaries, each addressed by a 1-based record
 * number. The getters bound the field number, turn it into a key string and read one record, while
 * the setters copy the array, put one record in it and store the whole array back. The popup
 * functions lay the three arrays end to end, so a position moves whenever an array ahead of it
 * grows or shrinks, whereas a command id stays with its record.
 */
#include "settings/lists/AppLists.h"

#include "core/log/Log.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using namespace lists;
using platform::PlistArray;
using platform::PlistValue;

namespace {

// The index is the AppListField value, so the order must match that enum: kAppFieldCommand is 2
// and picks "Application Command".
const char* const kAppFields[] = {"Application Name", "Application Location", "Application Command", "Support Format",
                                  "Application Description"};
// Indexed by ExtAppListField. The numbering differs from the list above: "Application Location" is
// 3 here and 1 there, so the two enums cannot be interchanged.
const char* const kExtFields[] = {"Application Bundle",  "Application Plist Location",
                                  "Application Plist Install Location", "Application Location",
                                  "Application Command", "Application Type"};

uint32_t ListKey(bool predefined) { return predefined ? kPredefineAppList : kApplicationList; }

const std::string& AppField(short f)
{
    // Built once on first use, so the returned reference stays valid after the call. The index is
    // not checked here: a caller passes a constant or tests the number with ValidField first.
    static const std::string names[] = {kAppFields[0], kAppFields[1], kAppFields[2], kAppFields[3], kAppFields[4]};
    return names[f];
}

const std::string& ExtField(short f)
{
    static const std::string names[] = {kExtFields[0], kExtFields[1], kExtFields[2],
                                        kExtFields[3], kExtFields[4], kExtFields[5]};
    return names[f];
}

// The upper limit is inclusive: 4 for the application lists, 5 for the extension registry.
bool ValidField(short f, short last) { return f >= 0 && f <= last; }

} // namespace

std::optional<std::string> GetAppListKeyString(short field)
{
    return ValidField(field, 4) ? std::optional<std::string>(kAppFields[field]) : std::nullopt;
}

std::optional<std::string> GetExAppListKeyString(short field)
{
    return ValidField(field, 5) ? std::optional<std::string>(kExtFields[field]) : std::nullopt;
}

int GetAppListCount(bool predefined)
{
    // A missing list and an empty one both count as 0.
    PlistArray* a = SheetFedArray(ListKey(predefined));
    return a ? static_cast<int>(a->size()) : 0;
}

void GetAppListConfig(long n, short field, long* out, bool predefined)
{
    if (!out || !ValidField(field, 4))
        return;
    // When the record or its number is missing, *out keeps the caller's value.
    // GetAppListPopupButtonIndex relies on this by presetting -1.
    if (auto v = Int32Field(SheetFedRecord(ListKey(predefined), n), AppField(field)))
        *out = *v;
}

std::optional<std::string> GetAppListConfigString(long n, short field, bool predefined)
{
    if (!ValidField(field, 4))
        return std::nullopt;
    return StringField(SheetFedRecord(ListKey(predefined), n), AppField(field));
}

void DeleteAppListItem(long n, bool predefined)
{
    // Erases in place. Each later record moves down by one, so record numbers held by a caller are
    // stale afterwards; a number outside the list is ignored.
    PlistArray* a = SheetFedArray(ListKey(predefined));
    if (a && n >= 1 && n <= static_cast<long>(a->size()))
        a->erase(a->begin() + (n - 1));
}

void SetPredefAppListConfig(long n, long commandId, const std::string* name, const std::string* location)
{
    if (!gPropertyListJ2XXX)
        return;
    // The change is made on a copy and stored at the end, so a rejected record number leaves the
    // stored list as it was.
    PlistArray* current = SheetFedArray(kPredefineAppList);
    PlistArray list = current ? *current : PlistArray{};
    long index = n - 1;
    // An index equal to the size is allowed and means the next free place: with three records, n
    // may be 1 to 4, and 5 is refused. The 9 holds the list to ten records.
    if (index < 0 || index > 9 || index > static_cast<long>(list.size())) {
        ListsTextLog("NConfigMethods::SetPredefAppListConfig", "Out of app list array range");
        return;
    }
    PlistValue record = PlistValue::MakeDictionary();
    record.set(AppField(kAppFieldName), PlistValue(name ? *name : std::string()));
    record.set(AppField(kAppFieldLocation), PlistValue(location ? *location : std::string()));
    record.set(AppField(kAppFieldCommand), PlistValue(static_cast<int>(commandId)));
    PutAt(list, index, std::move(record));
    NConfigMethods::SetConfigObject(kPredefineAppList, PlistValue(std::move(list)), gPropertyListJ2XXX);
}

void SetAppListConfig(long n, const std::string* name, const std::string* location, long supportFormat,
                      const std::string* description, long commandId, bool predefined)
{
    // Without the sheet-fed dictionary there is nowhere to store the list, so the call does
    // nothing.
    if (!gPropertyListJ2XXX)
        return;
    const uint32_t key = ListKey(predefined);
    PlistArray* current = SheetFedArray(key);
    PlistArray list = current ? *current : PlistArray{};
    long index = n - 1;
    if (index < 0 || index > kMaxListedApps - 1 || index > static_cast<long>(list.size())) {
        ListsTextLog("NConfigMethods::SetAppListConfig", "Out of app list array range");
        return;
    }
    // The record is built anew, not merged with the one already at this place. What must survive
    // from the old record has to be copied over explicitly, as the command id is below.
    PlistValue record = PlistValue::MakeDictionary();
    record.set(AppField(kAppFieldName), PlistValue(name ? *name : std::string()));
    record.set(AppField(kAppFieldLocation), PlistValue(location ? *location : std::string()));
    // For the viewer list only the name and location are written; the other arguments are ignored.
    if (!predefined) {
        record.set(AppField(kAppFieldDescription), PlistValue(description ? *description : std::string()));
        record.set(AppField(kAppFieldSupportFormat), PlistValue(static_cast<int>(supportFormat)));
        // Replacing a listed application keeps its old command id and ignores the commandId
        // argument, so a setting that refers to the application by id still finds it after an
        // edit.
        if (index < static_cast<long>(list.size())) {
            if (auto old = Int32Field(&list[index], AppField(kAppFieldCommand)))
                record.set(AppField(kAppFieldCommand), PlistValue(static_cast<int>(*old)));
        } else {
            // Only an appended record takes the caller's id.
            record.set(AppField(kAppFieldCommand), PlistValue(static_cast<int>(commandId)));
            // The index is reset and saved at once, while the list itself is only placed in the
            // dictionary by the last line of this function.
            NConfigMethods::SetConfigObject(kCustomAppIndex, PlistValue(0), gPropertyListJ2XXX);
            NConfigMethods::SaveConfig(kCustomAppIndex);
        }
    }
    PutAt(list, index, std::move(record));
    NConfigMethods::SetConfigObject(key, PlistValue(std::move(list)), gPropertyListJ2XXX);
}

int GetPreAppCountWithoutPhoto()
{
    PlistArray* a = SheetFedArray(kPredefineAppList);
    if (!a)
        return 0;
    int n = 0;
    for (const PlistValue& r : *a) {
        std::optional<int32_t> id = Int32Field(&r, AppField(kAppFieldCommand));
        // A record without a readable command id is counted too. Ids 50, 56 and 57 give 2.
        if (!id || (*id != 56 && *id != 58))
            ++n;
    }
    return n;
}

long ListedAppSupportFormat(long commandId)
{
    PlistArray* a = SheetFedArray(kApplicationList);
    if (!a)
        return 0;
    // An empty optional never equals a number, so a record without a command id is passed over.
    // The first match decides the result.
    for (const PlistValue& r : *a)
        if (Int32Field(&r, AppField(kAppFieldCommand)) == commandId) {
            long f = Int32Field(&r, AppField(kAppFieldSupportFormat)).value_or(0);
            return f == 1 || f == 2 ? f : 0;
        }
    return 0;
}

// Each path returns kQVSuccess, so the result does not tell a caller whether records were dropped
// or repaired.
QVResult VerifyValidateAppList(bool predefined)
{
    const uint32_t key = ListKey(predefined);
    PlistArray* list = SheetFedArray(key);
    if (!list) {
        // Something other than an array is no list at all.
        if (gPropertyListJ2XXX && NConfigMethods::GetConfigObject(key, gPropertyListJ2XXX))
            NConfigMethods::RemoveConfig(key, gPropertyListJ2XXX);
        return kQVSuccess;
    }
    // The two lists use separate id ranges, 50 to 99 for viewers and 100 to 199 for listed
    // applications, because the popup code tells them apart by id alone.
    const long lo = predefined ? kViewerIdFirst : kListedIdFirst;
    const long hi = predefined ? kViewerIdLast : kListedIdLast;
    // A damaged record costs only that record; the user's other applications stay.
    for (size_t i = 0; i < list->size();) {
        PlistValue& r = (*list)[i];
        // The limit applies to the position after earlier erasures. With twelve records of which
        // only the third is damaged, the old eleventh slides to index 9 and stays, and the twelfth
        // reaches index 10 and goes. Two entries are the least a record can have, as name and
        // location are both required.
        bool ok = i < static_cast<size_t>(kMaxListedApps) && r.isDictionary() && r.dictionary()->size() >= 2;
        if (ok) {
            const PlistValue* name = r.find(AppField(kAppFieldName));
            ok = name && name->isString() && Utf8Length(*name->string()) <= 62;
            const PlistValue* loc = r.find(AppField(kAppFieldLocation));
            ok = ok && loc && loc->isString();
            const PlistValue* cmd = r.find(AppField(kAppFieldCommand));
            // The command id may be absent, but one that is present must be a number in range. A
            // number without an integer value fails both comparisons and so fails the record.
            ok = ok && (!cmd || (cmd->isNumber() && cmd->integer() >= lo && cmd->integer() <= hi));
            if (!predefined) {
                const PlistValue* fmt = r.find(AppField(kAppFieldSupportFormat));
                const PlistValue* desc = r.find(AppField(kAppFieldDescription));
                ok = ok && (!fmt || fmt->isNumber()) && (!desc || desc->isString());
            }
        }
        if (!ok) {
            // The index is not advanced, because the next record has just moved into this slot.
            // The reference r no longer means the checked record, so the loop must go on at once.
            list->erase(list->begin() + static_cast<long>(i));
            continue;
        }
        if (!predefined) {
            bool repaired = false;
            if (!r.find(AppField(kAppFieldSupportFormat))) {
                r.set(AppField(kAppFieldSupportFormat), PlistValue(0));
                repaired = true;
            }
            if (!r.find(AppField(kAppFieldCommand))) {
                long index = Int32Field(gPropertyListJ2XXX, "Custom App Index").value_or(0);
                // Counts on from the last index: 150 gives 151. A missing index, 0, or 199 falls
                // outside 99 to 198 and starts again at 100.
                long next = index >= 99 && index <= 198 ? index + 1 : kListedIdFirst;
                r.set(AppField(kAppFieldCommand), PlistValue(static_cast<int>(next)));
                // Stored before the loop goes on, since the next record without an id reads it
                // back: the first gets 100, the second 101.
                NConfigMethods::SetConfigObject(kCustomAppIndex, PlistValue(static_cast<int>(next)),
                                                gPropertyListJ2XXX);
                NConfigMethods::SaveConfig(kCustomAppIndex);
                repaired = true;
            }
            // Only a filled-in field leads to a save here; erasing a record changes just the list
            // in memory.
            if (repaired)
                NConfigMethods::SaveConfig(key);
        }
        ++i;
    }
    return kQVSuccess;
}

// ---- extension-application registry in the open store

int GetExtensionAppListCount()
{
    PlistArray* a = SheetFedArray(kExtensionAppList);
    return a ? static_cast<int>(a->size()) : 0;
}

void GetExtensionAppListConfig(long n, short field, long* out)
{
    if (!out || !ValidField(field, 5))
        return;
    if (auto v = Int32Field(SheetFedRecord(kExtensionAppList, n), ExtField(field)))
        *out = *v;
}

std::optional<std::string> GetExtensionAppListConfigString(long n, short field)
{
    if (!ValidField(field, 5))
        return std::nullopt;
    return StringField(SheetFedRecord(kExtensionAppList, n), ExtField(field));
}

void DeleteExAppListItem(long n)
{
    // Removing a record also moves every listed application one popup position up, as those come
    // after the extension records.
    PlistArray* a = SheetFedArray(kExtensionAppList);
    if (a && n >= 1 && n <= static_cast<long>(a->size()))
        a->erase(a->begin() + (n - 1));
}

int GetExtAppCountWithout3rd()
{
    PlistArray* a = SheetFedArray(kExtensionAppList);
    if (!a)
        return 0;
    int n = 0;
    // Counts the records whose type is exactly 0; one with no type does not match.
    for (const PlistValue& r : *a)
        if (Int32Field(&r, ExtField(kExtAppFieldType)) == 0)
            ++n;
    return n;
}

void GetExtensionAppListConfigByCommandId(long commandId, short field, std::optional<std::string>* out)
{
    if (commandId < kExtAppIdFirst || commandId > kExtAppIdLast) {
        QV_CONSOLE("GetExtensionAppListConfigByCommandId:pra is not correct.");
        return;
    }
    if (!out || !ValidField(field, 5))
        return;
    // Searches a copy taken from the preferences, not the open dictionary, so it does not follow
    // changes made only in memory.
    std::optional<PlistValue> stored = Prefs().Copy("Extension App List");
    if (!stored || !stored->isArray())
        return;
    for (const PlistValue& r : *stored->array()) {
        if (Int32Field(&r, ExtField(kExtAppFieldCommand)) == commandId) {
            // The search ends at the first record with this id. If its field is not a string, *out
            // is left alone.
            if (auto s = StringField(&r, ExtField(field)))
                *out = *s;
            return;
        }
    }
}

std::optional<std::string> ExtAppInfoFilePath(const PlistValue& record)
{
    std::optional<std::string> location = StringField(&record, ExtField(kExtAppFieldLocation));
    if (!location)
        return std::nullopt;
    // The two parts are joined as they stand, with no separator added, so the second must bring
    // its own slash: "/A/B.app" and "/C/D.plist" give "/A/B.app/C/D.plist". Without a relative
    // part, the install location is taken as the whole path.
    if (auto rel = StringField(&record, ExtField(kExtAppFieldPlistLocation)))
        return *location + *rel;
    return StringField(&record, ExtField(kExtAppFieldPlistInstallLocation));
}

QVResult checkExtAppQuorvaneInfoPlist(long n)
{
    const PlistValue* r = SheetFedRecord(kExtensionAppList, n);
    std::optional<std::string> path = r ? ExtAppInfoFilePath(*r) : std::nullopt;
    if (!path)
        return kQVErrGeneral;
    QVExtAppConfigController reader;
    // The type is set before opening, and a record without one is read as type 0.
    reader.setApplicationType(Int32Field(r, ExtField(kExtAppFieldType)).value_or(0));
    QVResult result = reader.openConfig(*path);
    // Closed whether or not opening succeeded; the result is held first.
    reader.closeConfig();
    return result;
}

// ---- popup positions

long GetAppListPopupButtonIndex(long commandId)
{
    // With three viewers and two extension applications, the viewers take positions 1 to 3, the
    // extensions 4 and 5, and the first listed application 6.
    const long v = GetAppListCount(true), e = GetExtensionAppListCount(), l = GetAppListCount(false);
    if (commandId >= 1 && commandId <= 99) {
        // An id left out of the list as a duplicate resolves to the row that stands for it, so a
        // profile holding the left-out id still selects an entry.
        const long same = ListedViewerFor(commandId);
        for (long i = 1; i <= v; ++i) {
            // Reset on each pass, since the getter leaves it untouched for a record without an id
            // and the previous record's id would otherwise be compared again.
            long id = -1;
            GetAppListConfig(i, kAppFieldCommand, &id, true);
            if (id == commandId || (same != 0 && id == same))
                return i;
        }
    } else if (commandId >= kExtAppIdFirst && commandId <= kExtAppIdLast) {
        for (long j = 1; j <= e; ++j) {
            long id = -1;
            GetExtensionAppListConfig(j, kExtAppFieldCommand, &id);
            if (id != commandId)
                continue;
            // An extension application has a position only if its information file opens.
            // Otherwise the result is 0, the same as for an unknown id.
            if (checkExtAppQuorvaneInfoPlist(j) == kQVSuccess)
                return v + j;
            QV_CONSOLE(("There is some error occured when open QuorvaneInfo.plist file of the application, "
                        "application command = " + std::to_string(commandId)).c_str());
            return 0;
        }
    } else if (commandId >= kListedIdFirst && commandId <= kListedIdLast) {
        for (long k = 1; k <= l; ++k) {
            long id = -1;
            GetAppListConfig(k, kAppFieldCommand, &id, false);
            if (id == commandId)
                return v + e + k;
        }
    }
    return 0;
}

QVResult GetAppLocationByID(long position, std::optional<std::string>* out)
{
    if (!out)
        return kQVErrConfigGeneral;
    // Cleared first, so that an error never leaves an old location behind.
    out->reset();
    const long v = GetAppListCount(true), e = GetExtensionAppListCount(), l = GetAppListCount(false);
    if (position < 1)
        return kQVErrConfigGeneral;
    // With three viewers and two extensions, position 5 reads extension record 2 and position 6
    // listed record 1. A position past all three lists succeeds with *out empty, while an entry
    // without a stored location is an error.
    std::optional<std::string> loc;
    if (position <= v)
        loc = GetAppListConfigString(position, kAppFieldLocation, true);
    else if (position - v <= e)
        loc = GetExtensionAppListConfigString(position - v, kExtAppFieldLocation);
    else if (position - v - e <= l)
        loc = GetAppListConfigString(position - v - e, kAppFieldLocation, false);
    else
        return kQVSuccess;
    if (!loc)
        return kQVErrConfigGeneral;
    *out = std::move(loc);
    return kQVSuccess;
}

bool IsExtensionApp(int value)
{
    // From 50 up the value is taken as a command id; below that it is taken as a position.
    if (value >= 50)
        return value >= kExtAppIdFirst && value <= kExtAppIdLast;
    // One further entry is counted between the viewers and the extensions: with three viewers and
    // two extensions, the values 5 and 6 qualify.
    const long v = GetAppListCount(true), e = GetExtensionAppListCount();
    return value > v + 1 && value <= v + 1 + e;
}

// ---- array-valued settings

std::optional<PlistArray> GetArrayForKey(uint32_t key)
{
    // The caller gets a copy, so changing it does not alter the stored setting.
    const PlistValue* v = gPropertyList ? NConfigMethods::GetConfigObject(key, gPropertyList) : nullptr;
    return v && v->isArray() ? std::optional<PlistArray>(*v->array()) : std::nullopt;
}

QVResult AddConfigInArray(uint32_t key, const std::string* value)
{
    if (!gPropertyList || !value)
        return kQVErrGeneral;
    // A missing key starts a one-element array, an existing array grows in place, and any other
    // kind of value is left alone and reported as an error. Duplicates are not filtered.
    PlistValue* v = NConfigMethods::GetConfigObject(key, gPropertyList);
    if (!v) {
        NConfigMethods::SetConfigObject(key, PlistValue(PlistArray{PlistValue(*value)}), gPropertyList);
        return kQVSuccess;
    }
    if (!v->isArray())
        return kQVErrGeneral;
    v->array()->push_back(PlistValue(*value));
    return kQVSuccess;
}

} // namespace qv::settings
