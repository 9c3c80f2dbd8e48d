// The application lists of the settings domain ("Predefine App List", "Application
// List", "Extension App List" and the popup built from them) as a damaged or foreign
// domain file holds them: the store opens it, verifies the lists and every record and
// field is read back. Nothing may crash.
#include <cstdint>

#include "SettingsFuzzSetup.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/AppLists.h"

using namespace qv::settings;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::SetUpSettingsStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qv::fuzz::StoreDomain(data, size);
    if (NConfigMethods::OpenConfig(32, size % 2 == 1) != 0)
        return 0;
    for (bool predefined : {true, false}) {
        VerifyValidateAppList(predefined);
        const int count = GetAppListCount(predefined);
        for (long n = 0; n <= count + 1; ++n)
            for (short field = kAppFieldName; field <= kAppFieldDescription; ++field) {
                long v = 0;
                GetAppListConfig(n, field, &v, predefined);
                GetAppListConfigString(n, field, predefined);
            }
    }
    const int extCount = GetExtensionAppListCount();
    for (long n = 0; n <= extCount + 1; ++n) {
        checkExtAppQuorvaneInfoPlist(n);
        for (short field = kExtAppFieldBundle; field <= kExtAppFieldType; ++field) {
            long v = 0;
            GetExtensionAppListConfig(n, field, &v);
            GetExtensionAppListConfigString(n, field);
        }
    }
    GetExtAppCountWithout3rd();
    GetPreAppCountWithoutPhoto();
    for (long position = -1; position < 120; ++position) {
        std::optional<std::string> location;
        GetAppLocationByID(position, &location);
    }
    for (long id : {0L, 1L, 50L, 99L, 100L, 150L, 199L, 200L, 250L, 299L}) {
        GetAppListPopupButtonIndex(id);
        ListedAppSupportFormat(id);
        std::optional<std::string> s;
        GetExtensionAppListConfigByCommandId(id, kExtAppFieldLocation, &s);
    }
    for (uint32_t key : {77u, 78u, 79u, 80u, 81u})
        GetArrayForKey(key);
    NConfigMethods::CloseConfig();
    return 0;
}
