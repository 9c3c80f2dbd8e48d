// The windows the UI coordinator owns, by kind, and the two notifier bridges. A null member
// is a window not made yet, or a kind this build has no window for. Main thread.
#pragma once

#include <memory>

#include "app/windows/AboutWindowPort.h"
#include "app/windows/AlertWindowPort.h"
#include "app/windows/ContinueScanWindowPort.h"
#include "app/windows/EScanMessageWindowPort.h"
#include "app/windows/ErrorWindowPort.h"
#include "app/windows/FileVersionWindowPort.h"
#include "app/windows/MessageNotifierPort.h"
#include "app/windows/MultiFeedWindowPort.h"
#include "app/windows/PreferencesWindowPort.h"
#include "app/windows/ScanWindowPort.h"
#include "app/windows/SearchablePDFWindowPort.h"
#include "app/windows/SettingsWindowPort.h"
#include "app/windows/WaitWindowPort.h"
#include "app/windows/WifiListWindowPort.h"

namespace qv::app {

struct CoordinatorWindows {
    std::unique_ptr<MessageNotifierPort> devChangeMessage;   // m_pDevChangeMessageController
    std::unique_ptr<MessageNotifierPort> checkScanMessage;   // m_pCheckScanMessageController
    std::unique_ptr<ScanWindowPort> scan;                    // m_pScanWindow
    std::unique_ptr<CoordinatedWindow> cropMessage;          // m_pCropMsgWnd
    std::unique_ptr<CoordinatedWindow> clickMenu;            // m_pClickMenuWindow
    std::unique_ptr<CoordinatedWindow> profileManager;       // m_pManageSettingWindow
    std::unique_ptr<AboutWindowPort> about;                  // m_pAboutWindow
    std::unique_ptr<CoordinatedWindow> consumables;          // m_pManipWindow
    std::unique_ptr<PreferencesWindowPort> preferences;      // m_pPrefWindow
    std::unique_ptr<WaitWindowPort> wait;                    // m_pWaitForCombineImageWnd
    std::unique_ptr<CoordinatedWindow> quickMenuPop;         // m_pQMPopWnd
    std::unique_ptr<AlertWindowPort> alert;                  // m_pAlertWnd
    std::unique_ptr<WifiListWindowPort> wifiList;            // m_pPCWifiWndController
    std::unique_ptr<FileVersionWindowPort> fileVersion;      // m_pFileVerWndController
    std::unique_ptr<SettingsWindowPort> scanSettings;        // m_MainWindow
    std::unique_ptr<SettingsWindowPort> eScanSettings;       // m_EscanMainWindowController
    std::unique_ptr<MultiFeedWindowPort> multiFeed;          // m_pMultiFeedWindow
    std::unique_ptr<ErrorWindowPort> error;                  // m_pErrMsgWnd
    std::unique_ptr<EScanMessageWindowPort> eScanMessage;    // m_pEScanMsgWnd
    std::unique_ptr<SearchablePDFWindowPort> searchablePDF;  // m_pSearchablePDFWnd
    ContinueScanWindowPort* continueScan = nullptr;          // m_pContinueScanMsgWnd, the scan window's
    // --- image confirmation ---
    std::unique_ptr<CoordinatedWindow> cropModeChoice;       // m_ssScanCropWndController
    // --- end image confirmation ---

    static bool Open(const CoordinatedWindow* w) { return w && w->isWindowOpenning(); }
};

} // namespace qv::app
