/*
 * Reduces the open windows and job flags to one status through an ordered chain of early returns,
 * then answers from that status whether a scan may start or continue. The order is the priority:
 * moving a test changes which status wins when several conditions hold at once.
 */
#include "app/coordinator/MonitorStatusRules.h"

#include "app/windows/WindowTypeCode.h"

namespace qv::app {

uint32_t DeriveMonitorStatus(const MonitorStatusInputs& in)
{
    if (in.absoluteErr)
        return kStatusError;
    if (in.scanSettingsOpen || in.clickMenuOpen || in.profileManagerOpen || in.eScanSettingsOpen) {
        // An open child counts only with one of the two settings windows; with just the menu or
        // profile manager open the status stays 1.
        const bool sheet = (in.scanSettingsOpen || in.eScanSettingsOpen) && in.settingsChildOpen;
        return sheet ? kStatusSettingsSheetOpen : kStatusSettingsOpen;
    }
    if (in.isScanning)
        return kStatusScanning;
    if (in.consumablesOpen)
        return kStatusConsumables;
    if (in.aboutOpen || in.versionOpen)
        return kStatusAbout;
    if (in.windowType == kWindowEScanModeQuestion)
        return kStatusEScanQuestion;
    // Reached only when no scan is running, so preferences open during a scan still report 6.
    if (in.preferencesOpen || in.windowType == kWindowWifiScannerList)
        return kStatusPreferences;
    if (in.errorOpen || in.continueScanOpen || in.alertOpen)
        return kStatusError;
    if (in.multiFeedOpen)
        return kStatusMultiFeed;
    if (in.cropMessageOpen)
        return kStatusCropMessage;
    if (in.eScanMessageOpen)
        return kStatusEScanMessage;
    if (in.extAppWaiting || in.scanOrProcessing || in.quickMenuLaunched)
        return kStatusBusyAfterScan;
    if (in.windowType == kWindowMessageBox)
        return kStatusError;
    return kStatusIdle;
}

bool CanScanInStatus(uint32_t status, const CanScanInputs& in)
{
    switch (status) {
    case kStatusIdle:
        return true;
    case kStatusSettingsOpen:
        return in.scanOrEScanSettingsOpen;
    case kStatusError:
        // Status 7 also arises from the absolute-error flag, an alert or a message box; without an
        // open error window those refuse the scan.
        return in.errorOpen && in.errorContinueEnabled && !in.errorSheetOpen;
    case kStatusMultiFeed:
        return !in.multiFeedSheetOpen;
    default:
        return false;
    }
}

} // namespace qv::app
