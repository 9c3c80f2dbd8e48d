/*
 * Collects the end-of-scan settings into one record. Each value goes through Read, which asks the
 * extension application's settings first and then the profile, except the start index, which comes
 * from the profile alone.
 */
#include "scan/output/FinishSettings.h"

#include "scan/controller/QVScanController.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"

namespace qv {
namespace {

using settings::NConfigMethods;

// Profile keys and the extension application's keys of the same settings.
enum ProfileKey : uint32_t {
    kProfileIndexStart = 6,
    kProfileFileFormat = 18,
    kProfileSearchable = 23,
    kProfileContinueScan = 37,
    kProfileContinueScanPortable = 38,
    kProfileRename = 45,
};
enum ExtKey : int {
    kExtFormat = 3,
    kExtCardMode = 17,
    kExtSearchable = 18,
    kExtMarkerOCR = 21,
    kExtContinueScan = 26,
    kExtRename = 40,
};

long Profile(uint32_t key, long fallback)
{
    // The fallback is already in v, and GetConfig's result is not looked at: whatever v holds
    // after the call is used.
    long v = fallback;
    NConfigMethods::GetConfig(key, &v);
    return v;
}

// A profileKey of UINT32_MAX means the profile has no such setting, so the fallback is returned
// when the application gives no value.
int Read(QVScanController& c, bool extApp, uint32_t profileKey, int extKey, long fallback)
{
    int v = 0;
    if (extApp && extKey >= 0 && c.m_ctrlExtAppConfig.getIntConfig(extKey, &v) == kQVSuccess)
        return v;
    return profileKey == UINT32_MAX ? int(fallback) : int(Profile(profileKey, fallback));
}

} // namespace

QVFinishSettings ReadFinishSettings(QVScanController& c)
{
    QVFinishSettings s;
    s.extApp = c.isExtAppJob();
    const uint8_t hw = c.m_ucHardWareType;
    // Models 30 to 39 and from 170 up count as portable; 40 or 169 do not.
    const bool portable = (hw >= 30 && hw <= 39) || hw >= 170;
    s.continueScan =
        Read(c, s.extApp, portable ? kProfileContinueScanPortable : kProfileContinueScan, kExtContinueScan, 0);
    s.cardMode = Read(c, s.extApp, UINT32_MAX, kExtCardMode, 0);
    s.fileFormat = Read(c, s.extApp, kProfileFileFormat, kExtFormat, kFileFormatPdf);
    // Needs fileFormat, so that must be read first.
    s.searchable = s.fileFormat == kFileFormatPdf ? Read(c, s.extApp, kProfileSearchable, kExtSearchable, 0) : 0;
    s.markerOCR = s.extApp ? Read(c, true, UINT32_MAX, kExtMarkerOCR, 0) : 0;
    s.rename = Read(c, s.extApp, kProfileRename, kExtRename, 0);
    s.fileIndexStart = int(Profile(kProfileIndexStart, 1));
    return s;
}

} // namespace qv
