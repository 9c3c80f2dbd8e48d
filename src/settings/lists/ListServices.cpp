/*
 * Fills the callback slots of the store core's environment with captureless lambdas that forward
 * to the list, Quick Menu and extension application functions. The core reaches those functions
 * through the slots, so they have to be installed before it opens, resets or verifies the store.
 * Several lambdas adapt the call on the way: output parameters become a returned struct or an
 * optional, and references become pointers.
 */
#include "settings/lists/ListServices.h"

#include "settings/ConfigEnvironment.h"
#include "settings/extapp/ExtAppLabel.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/CustomPages.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::settings {

void InstallSettingsListServices(NConfigEnvironment& e)
{
    // The result code travels with the viewer number, which stays 0 unless GetPredefApps writes
    // it.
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
    // The overhead family has only its custom paper sizes verified here; the application lists are
    // checked for the other family alone. The results are dropped.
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
    e.appLabel = [](const std::filesystem::path& app, const std::string& infoPath) -> std::optional<std::string> {
        std::string label;
        // A failed lookup becomes nullopt, so a partly written label never reaches the core.
        if (ExtAppGetLabel(app.string(), infoPath, &label, false) != kQVSuccess)
            return std::nullopt;
        return label;
    };
    e.bundleListEntries = [](const std::string& listFile) { return BundleListEntries(listFile); };
    e.addExtensionApp2Profile = [](uint8_t t, const std::string& bundleId) { return addExtensionApp2Profile(t, bundleId); };
    e.findApplication = [](const std::string& bundleId) { return ExtAppServices().findApplication(bundleId, nullptr); };
}

} // namespace qv::settings
