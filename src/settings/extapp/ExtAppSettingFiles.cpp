/*
 * Carries an extension application's settings between its own file in the Preferences folder and
 * the entry that a profile keeps for it in gPropertyList. Reading and writing both start with
 * FindPlace, which picks the dictionary to work on, and both go through EnsurePlaceFolder, which
 * makes sure that this dictionary names a numbered settings folder. Free numbers are found by
 * comparing the names already used in the property list with the folders on disk. Names and paths
 * that come from stored files are checked before they are joined to a root or deleted.
 */
#include "settings/extapp/ExtAppSettingFiles.h"

#include <cstdio>

#include "platform/folders/Folders.h"
#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::settings {

using namespace lists;
using detail::KeyName;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

enum class PlaceKind { EScan, QuickMenu, TopLevel, Profile };

// The dictionary that holds the settings in question, and how a change to it has to be saved. dict
// points into gPropertyList and is not owned, so a Place must not outlive a change that replaces
// that part of the list.
struct Place {
    PlistValue* dict = nullptr;
    PlaceKind kind = PlaceKind::TopLevel;
    long profile = 0;
};

// The eScan mode is tested first and wins over everything else. The quick menu counts only for
// writing; a read goes to the selected profile even while the quick menu is on. A missing or
// non-dictionary target gives nullopt, and there is no fallback to another place.
std::optional<Place> FindPlace(bool forWriting)
{
    if (!gPropertyList)
        return std::nullopt;
    if (gIsEScanMode) {
        PlistValue* e = NConfigMethods::GetConfigObject(kEScanSettings, gPropertyList);
        return e && e->isDictionary() ? std::optional<Place>(Place{e, PlaceKind::EScan, 0}) : std::nullopt;
    }
    if (forWriting && detail::QuickMenuOn()) {
        PlistValue* q = NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList);
        return q && q->isDictionary() ? std::optional<Place>(Place{q, PlaceKind::QuickMenu, 0}) : std::nullopt;
    }
    long profile = 0;
    if (NConfigMethods::GetConfigSettingIndex(&profile) != kQVSuccess)
        return std::nullopt; // a selected profile the list does not hold
    PlistValue* d = detail::ProfileDict(gPropertyList, profile);
    if (!d)
        return std::nullopt;
    return Place{d, profile == 0 ? PlaceKind::TopLevel : PlaceKind::Profile, profile};
}

// Each kind of place has its own save call. The top-level call passes the key without the name, so
// the dictionary must already hold the new name when this runs.
void SaveFolderName(const Place& place, const std::string& name)
{
    const PlistValue value(name);
    switch (place.kind) {
    case PlaceKind::EScan:
        SaveConfigForEScan(NConfigMethods::IsOverheadCurrent() ? 1 : 0, false, kAppSettingsFolder, name);
        break;
    case PlaceKind::QuickMenu:
        NConfigMethods::SaveConfigSettingWithDevice(KeyName(kAppSettingsFolder), KeyName(kQuickmenuSettings), value);
        break;
    case PlaceKind::Profile:
        // Profile numbers start at 1 here because 0 is the top level, while the array starts at 0:
        // profile 3 is saved at index 2.
        NConfigMethods::SaveConfigSettingWithDevice(KeyName(kAppSettingsFolder), KeyName(kScanningSettings),
                                                    static_cast<int>(place.profile - 1), value);
        break;
    case PlaceKind::TopLevel:
        NConfigMethods::SaveConfig(kAppSettingsFolder);
        break;
    }
}

// A place that already names a folder keeps that name, and the folder is created again if it has
// gone from disk. A place without a string under the key gets a new numbered folder, and the name
// is stored and saved. Failures are not reported to the caller; a name that is not plain is left
// as it is, with no folder made for it.
void EnsurePlaceFolder(const Place& place, const char* failureLine)
{
    const std::string key = KeyName(kAppSettingsFolder);
    const PlistValue* name = place.dict->find(key);
    if (name && name->isString()) {
        std::optional<fs::path> prefix = getAppSettingsFolderPrefix();
        if (!prefix || !IsPlainFileName(*name->string()))
            return;
        fs::path folder = *prefix / *name->string();
        std::error_code ec;
        if (!fs::exists(folder, ec) && !platform::EnsureFolder(folder))
            QV_CONSOLE((std::string(failureLine) + " " + folder.string() + ".").c_str());
        return;
    }
    std::optional<fs::path> created = getAppSettingsFolder();
    if (!created)
        return;
    // The last path component alone is stored, such as "00003"; the root is worked out afresh on
    // each use.
    const std::string folderName = created->filename().string();
    // The dictionary is changed before the save, because SaveFolderName does not pass the name on
    // for the top level.
    place.dict->set(key, PlistValue(folderName));
    SaveFolderName(place, folderName);
}

void AddNames(const PlistValue* d, std::vector<std::string>& out)
{
    const PlistValue* v = d ? d->find(KeyName(kAppSettingsFolder)) : nullptr;
    if (v && v->isString())
        out.push_back(*v->string());
}

} // namespace

// The plain-name test comes first, then links are resolved and the parent compared with the
// resolved Preferences folder. A file there that is a link to another folder is therefore refused.
// The path returned is the unresolved one, and the file need not exist yet.
std::optional<fs::path> ExtAppSettingFilePath(const std::string& fileName)
{
    const fs::path folder = platform::PreferencesFolder();
    if (folder.empty() || !IsPlainFileName(fileName))
        return std::nullopt;
    std::error_code ec;
    fs::path file = fs::weakly_canonical(folder / fileName, ec);
    if (ec || fs::weakly_canonical(folder, ec).lexically_normal() != file.parent_path().lexically_normal())
        return std::nullopt;
    return folder / fileName;
}

std::optional<fs::path> getAppSettingsFolderPrefix()
{
    fs::path support = platform::ApplicationSupportFolder();
    if (support.empty()) {
        QV_CONSOLE("getAppSettingsFolder_Failed to get strUserFullPath.");
        return std::nullopt;
    }
    return support / "KYR/Quorvane/Quorvane Manager/AppSettings";
}

// Builds the path without looking at the disk, so a result does not mean that the folder exists.
std::optional<fs::path> AppSettingsFolderOf(const std::string& name)
{
    if (!IsPlainFileName(name))
        return std::nullopt;
    std::optional<fs::path> prefix = getAppSettingsFolderPrefix();
    if (!prefix)
        return std::nullopt;
    return *prefix / name;
}

bool DeleteAppSettingsFolder(const std::string& path)
{
    std::optional<fs::path> prefix = getAppSettingsFolderPrefix();
    std::error_code ec;
    if (!prefix || path.empty())
        return false;
    // Both sides are resolved before they are compared, so ".." parts and links are judged by
    // where they lead and not by how the path is spelled.
    const fs::path root = fs::weakly_canonical(*prefix, ec).lexically_normal();
    const fs::path target = fs::weakly_canonical(path, ec).lexically_normal();
    // Only a path below the root; the root itself and anything beside it stay.
    const fs::path relative = target.lexically_relative(root);
    if (ec || relative.empty() || relative == "." || *relative.begin() == "..") {
        QV_CONSOLE(("DeleteAppSettingsFolder_" + path + " is not inside the settings folder.").c_str());
        return false;
    }
    // symlink_status looks at the entry itself and does not follow a link in the last component.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        QV_CONSOLE(("deleteAppSettingsFile_" + path + " does not exist.").c_str());
        return false;
    }
    const auto removed = fs::remove_all(target, ec);
    if (ec) {
        QV_CONSOLE("deleteAppSettingsFile_Failed to delete path.");
        return false;
    }
    return removed > 0;
}

// Gathers the folder names from the top level, the quick menu, each scanning profile, the eScan
// settings and the quick menu nested in those. Duplicates are kept, since the list serves for
// membership tests. An empty list means that no name is in use, nullopt that there is no property
// list. A new place that stores folder names has to be added here, or its number could be given
// out twice.
std::optional<std::vector<std::string>> createAppSettingsFolderListInProperty()
{
    if (!gPropertyList)
        return std::nullopt;
    std::vector<std::string> names;
    AddNames(gPropertyList, names);
    AddNames(NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList), names);
    if (const PlistValue* list = NConfigMethods::GetConfigObject(kScanningSettings, gPropertyList); list && list->isArray())
        for (const PlistValue& p : *list->array())
            AddNames(&p, names);
    const PlistValue* escan = NConfigMethods::GetConfigObject(kEScanSettings, gPropertyList);
    AddNames(escan, names);
    if (escan)
        AddNames(NConfigMethods::GetConfigObject(kQuickmenuSettings, escan), names);
    return names;
}

std::optional<fs::path> getAppSettingsFolder()
{
    std::optional<fs::path> prefix = getAppSettingsFolderPrefix();
    if (!prefix)
        return std::nullopt;
    std::vector<std::string> used = createAppSettingsFolderListInProperty().value_or(std::vector<std::string>{});
    // Takes the lowest number that is free in both the property list and on disk. If "00001" is
    // named by a profile and "00002" exists as a folder, the result is "00003". A name in use is
    // skipped even when its folder is missing, because EnsurePlaceFolder may create that folder
    // again for its profile.
    for (int i = 1; i <= 99999; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "%05d", i);
        if (std::find(used.begin(), used.end(), name) != used.end())
            continue;
        fs::path folder = *prefix / name;
        std::error_code ec;
        if (fs::exists(folder, ec))
            continue;
        if (!platform::EnsureFolder(folder)) {
            QV_CONSOLE(("getAppSettingsFolder_Failed to create GenerateFolderAsPath err = " + std::to_string(errno) + ".").c_str());
            return std::nullopt;
        }
        return folder;
    }
    return std::nullopt;
}

// Copies the entries and leaves the source as it is. Both folders must exist already, files of the
// same name are overwritten, and an entry that fails is logged while the rest go on.
void moveFiles(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    if (!fs::is_directory(source, ec) || !fs::is_directory(destination, ec))
        return;
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        fs::path to = destination / entry.path().filename();
        std::error_code copyError;
        fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, copyError);
        if (copyError)
            QV_CONSOLE(("moveFiles_Failed to move file from " + entry.path().string() + " to " + to.string()).c_str());
    }
}

// Having nothing to import counts as success: null arguments, no property list, no file, or a file
// without a settings dictionary all leave the profile unchanged. A refused name or an unreadable
// file is a failure.
QVResult ReadExtAppSettingList(const std::string* fileName, const std::string* bundleId)
{
    if (!fileName || !bundleId || !gPropertyList)
        return kQVSuccess;
    std::optional<fs::path> file = ExtAppSettingFilePath(*fileName);
    if (!file)
        return kExtAppConfigFailed;
    std::error_code ec;
    if (!fs::exists(*file, ec))
        return kQVSuccess;
    PlistValue root;
    if (ReadOutsidePlist(*file, root) != kQVSuccess)
        return kExtAppConfigFailed;
    const PlistValue* settings = root.find("Quorvane Settings");
    if (!settings || !settings->isDictionary())
        return kQVSuccess;
    std::optional<Place> place = FindPlace(false);
    if (!place)
        return kQVErrConfigGeneral;
    const std::string key = KeyName(kExtensionAppSettings);
    PlistValue* all = place->dict->find(key);
    if (!all || !all->isDictionary()) {
        // The pointer is fetched again after set, because the earlier one was null or pointed at
        // the value just replaced.
        place->dict->set(key, PlistValue::MakeDictionary());
        all = place->dict->find(key);
    }
    // Replaces this application's whole entry without merging; the entries of other applications
    // stay.
    all->set(*bundleId, *settings);
    EnsurePlaceFolder(*place, "ReadExtAppSettingList_Failed to create");
    return kQVSuccess;
}

// With writeFile false the call does no more than make sure of the profile's settings folder, and
// fileName may then be null.
QVResult WriteExtAppSettingList(const std::string* fileName, const std::string* bundleId, const PlistValue* info,
                                bool writeFile)
{
    if (!bundleId || !gPropertyList || (writeFile && !fileName))
        return kQVSuccess;
    std::optional<Place> place = FindPlace(true);
    if (!place)
        return kQVErrConfigGeneral;
    // Taken by value before EnsurePlaceFolder, which may add a key to the same dictionary, so no
    // pointer into it is held across that change.
    std::optional<PlistValue> copy;
    if (const PlistValue* all = place->dict->find(KeyName(kExtensionAppSettings)))
        if (const PlistValue* mine = all->find(*bundleId); mine && mine->isDictionary())
            copy = *mine;
    EnsurePlaceFolder(*place, "WriteExtAppSettingList_Failed to create");
    if (!writeFile)
        return kQVSuccess;
    if (platform::HomeFolder().empty())
        return kQVErrConfigGeneral;
    std::optional<fs::path> file = ExtAppSettingFilePath(*fileName);
    if (!file)
        return kExtAppConfigFailed;
    PlistValue root;
    // An existing file is the starting point, so keys that are not set below survive the rewrite.
    // A missing or unreadable file, or one whose root is no dictionary, starts empty.
    if (ReadOutsidePlist(*file, root) != kQVSuccess || !root.isDictionary())
        root = PlistValue::MakeDictionary();
    const PlistValue* ocr = info ? info->find("OCRValidity") : nullptr;
    if (ocr && ocr->isNumber() && ocr->integer() == 1) {
        // The manager settings already in the file are the base that GetManagerSettings works on,
        // and they are put back only if it succeeds; otherwise the file's old entry stays.
        PlistValue manager = root.find("Manager Settings") && root.find("Manager Settings")->isDictionary()
                                 ? *root.find("Manager Settings")
                                 : PlistValue::MakeDictionary();
        if (GetManagerSettings(&manager, false) == kQVSuccess)
            root.set("Manager Settings", std::move(manager));
    }
    // Without a stored entry for the application an empty dictionary is written, which clears
    // settings left in the file from before.
    root.set("Quorvane Settings", copy ? std::move(*copy) : PlistValue::MakeDictionary());
    root.set("LaunchMode", PlistValue(1));
    if (!platform::EnsureFolder(file->parent_path()) ||
        platform::WritePlistFileAtomic(*file, root) != platform::PlistFileError::None)
        return kExtAppConfigFailed;
    return kQVSuccess;
}

} // namespace qv::settings
