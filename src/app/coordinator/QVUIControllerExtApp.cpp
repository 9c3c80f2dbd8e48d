// Extension applications that register their main window with the coordinator: the
// registration, its release (at once, or after the running scan) and the application's
// wish that the scanner's button be ignored meanwhile. Main thread.
#include "app/coordinator/QVUIController.h"

#include <syslog.h>

#include "app/coordinator/ScanJobPort.h"
#include "core/util/TextCompare.h"
#include "platform/syslog/SysLog.h"
#include "scan/extapp/ExtAppLookup.h"
#include "scan/extapp/QVAssociatedAPPParam.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::app {
namespace {

constexpr int kLatestUsedDeviceKey = 102;

} // namespace

// Each check returns its own code, and the registration fields are filled at the end, once the
// checks have passed. A refused application therefore never leaves m_bRegisterByExtApp set.
uint32_t QVUIController::registerMainWindowWithSettings(const std::string& bundleId)
{
    if (bundleId.empty())
        return kExtAppUnknownSender;
    settings::AddExtAppList(false);
    // The identifier read from the registered location comes first and the stored one is the
    // fallback. A repeat by the same application, compared without regard to case, answers
    // kExtAppAlreadyRegistered, and a different one gets kExtAppNoEScan.
    if (m_bRegisterByExtApp) {
        std::optional<std::string> registered =
            m_strExtAppLocation ? settings::BundleIdentifierOfApp(*m_strExtAppLocation) : std::nullopt;
        if (!registered)
            registered = m_strRegisteredBundleID.empty() ? std::nullopt : std::optional(m_strRegisteredBundleID);
        if (!registered)
            return kExtAppUnknownSender;
        return EqualNoCase(*registered, bundleId) ? kExtAppAlreadyRegistered : kExtAppNoEScan;
    }
    if (getMonitorStatus() != 0 || m_scan.extAppScan())
        return kExtAppBusy;
    std::optional<ExtAppEntry> app = FindExtApp(bundleId);
    if (!app)
        return kExtAppNotListed;
    // The configuration is closed below only if it was opened here, so a caller that already holds
    // it open keeps it.
    const bool openedHere = !settings::NConfigMethods::IsOpen();
    if (openedHere)
        if (QVResult rc = settings::NConfigMethods::OpenConfig(uint8_t(getCurrentDeviceType()), false))
            return rc;
    m_iRegisterExtAppID = int(app->commandId);
    if (openedHere)
        settings::NConfigMethods::CloseConfig();
    std::optional<std::string> infoFile = app->infoFile();
    if (!infoFile)
        return kExtAppBadParameter;
    m_strExtAppPlistPath = *infoFile;
    m_strExtAppLocation = app->location;
    m_strRegisteredBundleID = bundleId;
    m_bRegisterByExtApp = true;
    m_bQuickMenu = 0;
    setExtAppIgnoreScannerBtn(*infoFile);
    return kExtAppDone;
}

// The flag becomes true only when the file opens, key 61 can be read and its value is exactly 1. A
// failure at one of these steps clears it.
void QVUIController::setExtAppIgnoreScannerBtn(const std::string& infoFile)
{
    constexpr int kIgnoreScanButton = 61;
    settings::QVExtAppConfigController info;
    int ignore = -1;
    m_bIgnoreScannerBtnByExtApp =
        info.openConfig(infoFile) == 0 && info.getIntConfig(kIgnoreScanButton, &ignore) == 0 && ignore == 1;
}

uint32_t QVUIController::releaseMainWindowWithSettings(const std::string& bundleId)
{
    if (bundleId.empty())
        return kExtAppUnknownSender;
    // Unlike the repeat check in registration, the identifier comparison that follows is
    // case-sensitive: the caller must spell it as it did when registering.
    const int status = getMonitorStatus();
    if (status != 0 && status != 6 && status != 7 && status != 12)
        return kExtAppBusy;
    // Only the application that registered may release.
    if (!m_bRegisterByExtApp || m_strRegisteredBundleID != bundleId)
        return kExtAppNotRegistered;
    // In states 6, 7 and 12 the caller is told the release is done, but the registration stands
    // until updateRegisterStatusAfterScan carries it out.
    if (status != 0) {
        m_bNeedDoExtAppRelease = true;
        return kExtAppDone;
    }
    releaseExtAppRegistration(readIntValueFromMainConfigWithKey(kLatestUsedDeviceKey));
    return kExtAppDone;
}

void QVUIController::updateRegisterStatusAfterScan()
{
    if (m_bNeedDoExtAppRelease)
        releaseExtAppRegistration(m_scan.hardWareType()); // the scanner that just scanned
}

void QVUIController::releaseExtAppRegistration(int quickMenuDeviceType)
{
    m_bRegisterByExtApp = false;
    m_bIgnoreScannerBtnByExtApp = false;
    m_bNeedDoExtAppRelease = false;
    long mode = 0, preset = 0;
    // Registration forced m_bQuickMenu to 0, and here it comes back from the settings of the given
    // device type. If they cannot be read, both quick-menu fields stay as they are.
    if (settings::GetQuickMenuModeWithDeviceType(&mode, &preset, quickMenuDeviceType) == 0) {
        m_bQuickMenu = mode ? 1 : 0;
        m_iQuickMenu = int(preset);
    }
    m_strExtAppPlistPath.reset();
    m_strExtAppLocation.reset();
    m_strRegisteredBundleID.clear();
}

} // namespace qv::app
