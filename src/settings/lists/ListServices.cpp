#include "settings/lists/ListServices.h"

#include "settings/ConfigEnvironment.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/CustomPages.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::settings {

void InstallSettingsListServices(NConfigEnvironment& e)
{
    e.getPredefApps = [] {
        short viewer = 0;
        QVResult r = GetPredefApps(&viewer);
        return QVPredefApps{r, viewer};
    };
    e.setPredefQMListConfig = [](uint8_t t) { SetPredefQMListConfig(t); };
    e.createExtAppList = [](const platform::PlistValue& stored) -> std::optional<platform::PlistValue> {
        return createExtAppList(stored);
    };
    e.getQuickMenuModeWithSelectDevice = [](long* mode, long* index, int family) {
        return GetQuickMenuModeWithSelectDevice(mode, index, family);
    };
    e.getEScanQuickMenuModeWithSelectDevice = [](long* mode, int family) {
        return GetEScanQuickMenuModeWithSelectDevice(mode, family);
    };
    e.verifyFamilyLists = [](bool overhead) {
        if (overhead) {
            VerifyValidateCustomPagesW730();
            return;
        }
        VerifyValidateCustomPages();
        VerifyValidateAppList(true);
        VerifyValidateAppList(false);
        VerifyValidateExAppList();
    };
    e.saveQMConfig = [](uint32_t key, const platform::PlistValue& d) { return SaveQMConfig(key, &d); };
    e.listedAppSupportFormat = [](long id) { return ListedAppSupportFormat(id); };
    e.extAppLabel = [](const platform::PlistValue& record) { return ExtAppRecordLabel(record); };
}

} // namespace qv::settings
