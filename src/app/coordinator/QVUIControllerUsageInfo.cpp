// The usage record after a hand-off: the scan's record, the receiving application and the
// launcher flag, handed to the usage-information plug-in. Main thread.
#include "app/coordinator/QVUIController.h"

#include "app/shell/CollectToolBundleCtrl.h"

namespace qv::app {

void QVUIController::writeUsageRecord(const std::optional<std::string>& appName)
{
    if (!m_makeUsageRecord)
        return;
    std::optional<platform::PlistValue> record = m_makeUsageRecord();
    if (!record || !record->isDictionary())
        return;
    record->set("ExtAppName", appName.value_or("Non"));
    record->set("Launcher", int64_t(1));
    CollectToolBundleCtrl::shareBundleController().writeExtAppInfoWithDevice(*record);
}

} // namespace qv::app
