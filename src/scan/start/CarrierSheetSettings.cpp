// Carrier-sheet settings of a scan and the A3 page-size record.
#include "scan/start/CarrierSheetSettings.h"

#include <cstring>
#include <memory>
#include <string>

#include "scan/start/ScanStartLog.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "settings/lists/MainBundleInfo.h"
#include "settings/unit/UnitConfig.h"

namespace qv::scan {
namespace {

using settings::UnitConfig;

// Null when the bundle has no such entry or an empty one; the read and write functions below then
// return 1.
std::unique_ptr<settings::PreferencesDomain> UniteDomain()
{
    std::optional<std::string> name = settings::MainBundleInfoString("CFBundleUniteID");
    if (!name || name->empty())
        return nullptr;
    return std::make_unique<settings::PreferencesDomain>(*name);
}

std::string Key(settings::Unite_ConfigKinds kind)
{
    return UnitConfig::GetKeyString(kind).value_or("");
}

} // namespace

// Starts from the profile and lets an external application replace single fields, each only if it
// was given. The separate size also needs extSeparateAccepted; otherwise the profile's size stays.
QVCarrierSheetSettings ChooseCarrierSheetSettings(const QVCarrierSheetSources& s)
{
    QVCarrierSheetSettings v = s.profile;
    if (s.extApp) {
        if (s.extMode)
            v.processMode = *s.extMode;
        if (s.extSpread)
            v.spreadSize = *s.extSpread;
        if (s.extSeparate && s.extSeparateAccepted)
            v.separateSize = *s.extSeparate;
    }
    // Judged after the overrides, so a custom code survives only if the final mode is 2 and the
    // final size 21. With a profile of mode 2, size 21 and code 7, an accepted external size of 4
    // turns the code into 0.
    v.customCode = v.processMode == 2 && v.separateSize == 21 ? s.profile.customCode : 0;
    return v;
}

// Mode 1 looks at spreadSize alone; mode 2 looks at customEntry first and then separateSize; other
// modes give 0. A size without a match gives 99.
int32_t CarrierOutputImageSize(long processMode, long spreadSize, long separateSize, int customEntry)
{
    if (processMode == 1) {
        switch (spreadSize) {
        case 18: return 3;
        case 19: return 6;
        case 20: return 8;
        default: return 99;
        }
    }
    if (processMode != 2)
        return 0;
    // A custom entry wins over separateSize: entries 1 to 5 become 20 to 24, and 6 or more becomes
    // 99.
    if (customEntry >= 1)
        return customEntry <= 5 ? 19 + customEntry : 99;
    // The first element belongs to size 2, hence the subtraction: size 4 reads index 2 and gives
    // 1, size 17 reads index 15 and gives 13. Size 21 without a custom entry is outside the table
    // and gives 99.
    static constexpr int32_t kSeparate[] = {/*2*/ 100, 2, 1, 0, 11, 5, 4, 7, 14, 15, 16, 17, 18, 19, 12, /*17*/ 13};
    return separateSize >= 2 && separateSize <= 17 ? kSeparate[separateSize - 2] : 99;
}

QVResult WriteCurrentCarrierSheetSettings(const QVCarrierSheetSettings& in, const platform::PlistValue* customPages,
                                          bool fromProfile)
{
    std::unique_ptr<settings::PreferencesDomain> domain = UniteDomain();
    if (!domain)
        return 1;
    QVCarrierSheetSettings v = in;
    // The numbers are read into the copy, so the caller's struct is not changed.
    if (fromProfile) {
        using settings::NConfigMethods;
        NConfigMethods::GetConfig(settings::kCSProcessMode, &v.processMode);
        NConfigMethods::GetConfig(settings::kCSPageSizeCode, &v.spreadSize);
        NConfigMethods::GetConfig(settings::kCSSepaPageSizeCode, &v.separateSize);
        NConfigMethods::GetConfig(settings::kCSCustomPagesizeCode, &v.customCode);
    }
    const std::pair<settings::Unite_ConfigKinds, long> values[] = {
        {settings::kUniteProcessMode, v.processMode},
        {settings::kUnitePageSizeCode, v.spreadSize},
        {settings::kUniteSepaPageSizeCode, v.separateSize},
        {settings::kUniteCustomPagesizeCode, v.customCode},
    };
    // A kind without a key ends the call before Synchronize, though the values ahead of it have
    // already been Set.
    for (const auto& [kind, value] : values) {
        const std::string key = Key(kind);
        if (key.empty())
            return 1;
        domain->Set(key, platform::PlistValue(static_cast<int32_t>(value)));
    }
    // Null leaves the stored custom sizes as they are.
    if (customPages)
        domain->Set(Key(settings::kUniteCustomPagesizes), *customPages);
    return domain->Synchronize() ? 0 : 1;
}

QVResult ReadCurrentCarrierSheetSettings(QVCarrierSheetSettings* out)
{
    std::unique_ptr<settings::PreferencesDomain> domain = UniteDomain();
    if (!domain)
        return 1;
    if (!domain->Synchronize()) {
        QV_SCAN_START_LOG(0, "readCurrentCarrierSheetSettings CFPreferencesAppSynchronize(pstrBundleId) faild");
        return 0;
    }
    // A value that is missing or not a number leaves its target alone, so the caller should fill
    // out with defaults beforehand.
    auto read = [&](settings::Unite_ConfigKinds kind, long* target) {
        std::optional<platform::PlistValue> v = domain->Copy(Key(kind));
        if (v && v->isNumber() && target)
            *target = static_cast<long>(*v->integer());
    };
    if (out) {
        read(settings::kUniteProcessMode, &out->processMode);
        read(settings::kUnitePageSizeCode, &out->spreadSize);
        read(settings::kUniteSepaPageSizeCode, &out->separateSize);
        read(settings::kUniteCustomPagesizeCode, &out->customCode);
    }
    return 0;
}

// Fills the record from the unit configuration and returns the result of opening it. The record is
// written even when opening fails: mode 1 with spread 0 then gives procType 1, outputImageSize 99
// and zero custom sizes.
QVResult ChangeLocalPaperSizeParam(QV_A3_PAGESIZE_PROPERTY* record)
{
    if (!record)
        return kQVErrGeneral;
    std::memset(record, 0, sizeof *record);
    const QVResult opened = UnitConfig::OpenConfig();
    long mode = 1, spread = 0, separate = 0, customCode = 0;
    if (opened == 0) {
        UnitConfig::GetConfig(settings::kUniteProcessMode, &mode);
        UnitConfig::GetConfig(settings::kUnitePageSizeCode, &spread);
        UnitConfig::GetConfig(settings::kUniteSepaPageSizeCode, &separate);
        UnitConfig::GetConfig(settings::kUniteCustomPagesizeCode, &customCode);
    }
    int customEntry = 0;
    // Code 3 means the third size, while code 12 is looked up by ID. A position past the number of
    // stored sizes becomes 0, so CarrierOutputImageSize falls back to separateSize.
    if (opened == 0 && customCode != 0) {
        // Codes 1..5 name a position; larger codes are the ids of the sizes.
        customEntry = customCode <= 5 ? static_cast<int>(customCode)
                                      : UnitConfig::GetCustomPageSizeIndexByID(customCode);
        if (customEntry > UnitConfig::GetCustomPagesCount())
            customEntry = 0;
    }
    record->procType = static_cast<int32_t>(mode);
    record->outputImageSize = CarrierOutputImageSize(mode, spread, separate, customEntry);
    // Positions count from 1 but the array from 0. The record has five slots, and those without a
    // stored size keep the zeros from memset.
    for (int n = 1; n <= 5 && opened == 0; ++n) {
        double h = 0, v = 0;
        int8_t unit = 0;
        if (n > UnitConfig::GetCustomPagesCount())
            break;
        UnitConfig::GetCustomPageConfig(n, nullptr, &h, &v, &unit);
        // Unit 1 is scaled by 25.4, the millimetres in an inch, so 8.5 becomes 215.9; other units
        // are copied unscaled.
        const double scale = unit == 1 ? 25.4 : 1.0;
        record->A3custPageSize[n - 1].dHorizontal = h * scale;
        record->A3custPageSize[n - 1].dVertical = v * scale;
    }
    UnitConfig::CloseConfig();
    return opened;
}

} // namespace qv::scan
