// The monitor status: the one number that says what the application is busy with, derived
// from which windows are open and the scan job's flags, and whether a scanner button may
// start or continue a scan in it. Plain functions over a plain record, any thread.
#pragma once

#include <cstdint>

namespace qv::app {

enum MonitorStatus : uint32_t {
    kStatusIdle = 0,
    kStatusSettingsOpen = 1,
    kStatusSettingsSheetOpen = 2,
    kStatusConsumables = 3,
    kStatusAbout = 4,
    kStatusPreferences = 5,
    kStatusScanning = 6,
    kStatusError = 7,
    kStatusCropMessage = 8,
    kStatusEScanMessage = 9,
    kStatusMultiFeed = 11,
    kStatusBusyAfterScan = 12,
    kStatusEScanQuestion = 13,
};

struct MonitorStatusInputs {
    bool absoluteErr = false;        // the scan job controller's absolute-error flag
    bool scanSettingsOpen = false;   // the scan-settings window
    bool eScanSettingsOpen = false;  // the eScan settings window
    bool settingsChildOpen = false;  // one of those two has a sheet open
    bool clickMenuOpen = false;
    bool profileManagerOpen = false;
    bool isScanning = false; // the coordinator opened the scan window
    bool consumablesOpen = false;
    bool aboutOpen = false;
    bool versionOpen = false;
    bool preferencesOpen = false;
    bool errorOpen = false;
    bool continueScanOpen = false;
    bool alertOpen = false;
    bool multiFeedOpen = false;
    bool cropMessageOpen = false;
    bool eScanMessageOpen = false;
    bool extAppWaiting = false;    // an extension application launched with the files
    bool scanOrProcessing = false; // result processing still running
    bool quickMenuLaunched = false;
    int windowType = 0;
};

// The first rule that holds gives the status.
uint32_t DeriveMonitorStatus(const MonitorStatusInputs& in);

struct CanScanInputs {
    bool scanOrEScanSettingsOpen = false; // status 1 with a settings window, not only a menu
    bool errorOpen = false;
    bool errorContinueEnabled = false;
    bool errorSheetOpen = false;
    bool multiFeedSheetOpen = false;
};

// Whether a button press may start or continue a scan in status.
bool CanScanInStatus(uint32_t status, const CanScanInputs& in);

} // namespace qv::app
