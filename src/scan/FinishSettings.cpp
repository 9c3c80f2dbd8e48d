/*
 * Collects the settings that decide how a finished scan is named, formatted and stored. They come
 * from the extension application's own configuration when the job belongs to one, and otherwise
 * from the profile. FinishIsExtAppJob makes that choice, and Read applies it value by value, going
 * on to the profile or a fixed default when the application gives nothing. JobSaveFolder follows
 * the same order, with the choice passed in by its caller.
 */
#include "scan/FinishSettings.h"

#include "scan/QVScanController.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv {
namespace {

using settings::NConfigMethods;

// Profile keys and the extension application's keys of the same settings.
enum ProfileKey : uint32_t {
    kProfileNamingMethod = 3,
    kProfileNameHead = 4,
    kProfileIndexDigits = 5,
    kProfileIndexStart = 6,
    kProfileFileFormat = 18,
    kProfileSearchable = 23,
    kProfileContinueScan = 37,
    kProfileContinueScanPortable = 38,
    kProfileRename = 45,
};
enum ExtKey : int {
    kExtSaveFolder = 0,
    kExtFormat = 3,
    kExtCardMode = 17,
    kExtSearchable = 18,
    kExtMarkerOCR = 21,
    kExtContinueScan = 26,
    kExtNamingFormat = 27,
    kExtFileName = 28,
    kExtCounterDigits = 29,
    kExtRename = 40,
};

long Profile(uint32_t key, long fallback)
{
    // The result of GetConfig is not looked at; the fallback stands if the call leaves v alone.
    long v = fallback;
    NConfigMethods::GetConfig(key, &v);
    return v;
}

// A profileKey of UINT32_MAX marks a setting the profile does not have, which goes straight to the
// fallback; a negative extKey skips the application's configuration.
int Read(QVScanController& c, bool extApp, uint32_t profileKey, int extKey, long fallback)
{
    int v = 0;
    if (extApp && extKey >= 0 && c.m_ctrlExtAppConfig.getIntConfig(extKey, &v) == kQVSuccess)
        return v;
    return profileKey == UINT32_MAX ? int(fallback) : int(Profile(profileKey, fallback));
}

} // namespace

bool FinishIsExtAppJob(const QVScanController& c)
{
    if (c.m_bExtAppScan)
        return settings::IsExtensionApp(c.m_siExtAppOrder + 1);
    const long id = Profile(settings::kApplicationID, 0);
    return id >= 200 && id <= 299;
}

QVFinishSettings ReadFinishSettings(QVScanController& c)
{
    QVFinishSettings s;
    s.extApp = FinishIsExtAppJob(c);
    const uint8_t hw = c.m_ucHardWareType;
    // Hardware types 30 to 39 and from 170 up keep their continue-scan setting under a profile key
    // of their own.
    const bool portable = (hw >= 30 && hw <= 39) || hw >= 170;
    s.continueScan =
        Read(c, s.extApp, portable ? kProfileContinueScanPortable : kProfileContinueScan, kExtContinueScan, 0);
    s.cardMode = Read(c, s.extApp, UINT32_MAX, kExtCardMode, 0);
    s.fileFormat = Read(c, s.extApp, kProfileFileFormat, kExtFormat, kFileFormatPdf);
    // Depends on fileFormat being read first: any format but PDF forces 0.
    s.searchable = s.fileFormat == kFileFormatPdf ? Read(c, s.extApp, kProfileSearchable, kExtSearchable, 0) : 0;
    s.markerOCR = s.extApp ? Read(c, true, UINT32_MAX, kExtMarkerOCR, 0) : 0;
    s.rename = Read(c, s.extApp, kProfileRename, kExtRename, 0);
    s.fileIndexStart = int(Profile(kProfileIndexStart, 1));
    s.naming.fileFormat = s.fileFormat;
    s.naming.method = Read(c, s.extApp, kProfileNamingMethod, kExtNamingFormat, kNamingStamp);
    s.naming.digits = Read(c, s.extApp, kProfileIndexDigits, kExtCounterDigits, 3);
    std::optional<std::string> head;
    if (s.extApp)
        head = c.m_ctrlExtAppConfig.getStringConfig(kExtFileName);
    // Only a missing name falls back to the profile. An empty one from the application is kept,
    // whereas JobSaveFolder treats an empty folder as missing.
    if (!head)
        NConfigMethods::GetConfig(kProfileNameHead, &head);
    s.naming.baseName = head.value_or("");
    return s;
}

std::optional<std::filesystem::path> JobSaveFolder(QVScanController& c, bool extApp)
{
    std::optional<std::string> folder;
    if (extApp)
        folder = c.m_ctrlExtAppConfig.getStringConfig(kExtSaveFolder);
    if (!folder || folder->empty())
        NConfigMethods::GetConfig(settings::kSaveFolder, &folder);
    if (!folder || folder->empty())
        return std::nullopt;
    return std::filesystem::path(*folder);
}

} // namespace qv
