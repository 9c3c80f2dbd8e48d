// The name of the application that receives a scan's files, whether that is a given
// extension application, the label of the extension application registered with the
// settings window, and the document type the scan found (told to the quick menu). Main thread.
#include "app/coordinator/QVUIController.h"

#include "app/coordinator/ScanJobPort.h"
#include "app/events/QuickMenuSettingFile.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "core/util/TextCompare.h"
#include "scan/controller/QVScanController.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv::app {
namespace {

void Log(const char* function, const char* text) { ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, 0, text); }

// A viewer's listed name without its file extension ("Viewer.app" → "Viewer").
std::string WithoutExtension(std::string name)
{
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

std::string QVUIController::getApplicationNameWithIndex(long position)
{
    m_strApplicationName.reset();
    const long P = settings::GetAppListCount(true);
    const long E = settings::GetExtensionAppListCount();
    const long L = settings::GetAppListCount(false);
    if (position == 0) {
        m_strApplicationName = m_bQuickMenu != 0 ? std::string("-") : LocalizedString("NoViewerDescription");
    } else if (position >= 1 && position <= P) {
        if (std::optional<std::string> name = settings::GetAppListConfigString(position, settings::kAppFieldName, true))
            m_strApplicationName = WithoutExtension(*name);
    } else if (position > P && position <= P + E) {
        const long e = position - P;
        const std::optional<std::string> location =
            settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldLocation);
        const std::optional<std::string> plist =
            settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldPlistLocation);
        const std::optional<std::string> installed =
            plist ? std::nullopt
                  : settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldPlistInstallLocation);
        std::string label;
        if ((plist || installed) &&
            settings::NExtAppConfigMethods::GetLabel(location.value_or(""), plist ? *plist : *installed, &label,
                                                     !plist) == 0)
            m_strApplicationName = label;
    } else if (position > P + E && position <= P + E + L) {
        m_strApplicationName = settings::GetAppListConfigString(position - P - E, settings::kAppFieldName, false);
    }
    return m_strApplicationName.value_or("");
}

std::optional<std::string> QVUIController::getRegisterApplicationName()
{
    if (!m_strExtAppPlistPath || !m_strExtAppLocation)
        return std::nullopt;
    // The one information file the process reads at a time may belong to a running scan:
    // it is opened here only when none is.
    const bool openHere = settings::NExtAppConfigMethods::Loaded() == nullptr;
    if (openHere)
        settings::NExtAppConfigMethods::OpenConfig(*m_strExtAppPlistPath, false);
    std::string label;
    const bool found = settings::NExtAppConfigMethods::GetLabel(*m_strExtAppLocation, *m_strExtAppPlistPath, &label,
                                                                true) == 0;
    if (openHere)
        settings::NExtAppConfigMethods::CloseConfig();
    return found ? std::optional<std::string>(label) : std::nullopt;
}

bool QVUIController::checkIsCurrentExtApp(const std::string& bundleId)
{
    using settings::NConfigMethods;
    if (bundleId.empty()) {
        Log(__func__, "checkIsCurrentExtApp:strBundleID is nil");
        return false;
    }
    long appId = 0;
    const bool profileTarget = !m_scan.extAppScan() && !m_scan.isActiveScan();
    if (m_scan.extAppScan()) {
        appId = m_iRegisterExtAppID;
    } else if (m_scan.isActiveScan()) {
        appId = m_scan.activeAppID();
    } else if (m_bQuickMenu != 0) {
        // The quick menu receives the files, never an extension application.
        return false;
    }
    // The finish may have closed the store already; one the job still holds stays open.
    const bool openedHere = !NConfigMethods::IsOpen();
    if (openedHere && NConfigMethods::OpenConfig(uint8_t(m_scan.hardWareType()), m_scan.eScanModeScan()) != 0)
        return false;
    if (profileTarget)
        NConfigMethods::GetConfig(settings::kApplicationID, &appId);
    const long position = settings::GetAppListPopupButtonIndex(appId);
    const long P = settings::GetAppListCount(true), E = settings::GetExtensionAppListCount();
    bool same = false;
    if (position > P && position <= P + E) {
        const std::optional<std::string> bundle =
            settings::GetExtensionAppListConfigString(position - P, settings::kExtAppFieldBundle);
        same = bundle && EqualNoCase(*bundle, bundleId);
    }
    if (openedHere)
        NConfigMethods::CloseConfig();
    return same;
}

void QVUIController::getDetectDocTypeInfoValue()
{
    QVScanController* c = g_pScanController.load();
    if (!c) {
        Log(__func__, "m_arrSheetImage is null");
        return;
    }
    if (std::optional<int32_t> value = DetectDocTypeInfo(c->m_arrSheetImage, int(c->m_ucHardWareType)))
        m_iDetectDocTypeInfo = *value;
}

} // namespace qv::app
