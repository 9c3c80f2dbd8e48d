// The application delegate's command dispatcher: every command notification that reaches the
// main thread is turned back into its four-character code and acted on by one table (a call of
// the UI coordinator or the scan job controller, under the row's condition), and every code
// ends with the tray menu and icon refresh. Beside it, the delegate's observers of the
// device-creation errors and of the quick menu's end. Main thread only: worker threads reach
// it through the bridge's queue alone.
#pragma once

#include <cstdint>
#include <span>

#include "app/bridge/MainThreadQueue.h"

namespace qv::app {

class CoordinatorCommands;
class ScanJobPort;

class CommandDispatcher {
public:
    CommandDispatcher(CoordinatorCommands& ui, ScanJobPort& scan, MainThreadQueue& queue);

    // QueueNotification:
    void QueueNotification(const QVNotification& n);
    // handleErrorQueue: "MultiDeviceConnect", "DeviceTimeOut", "DeviceIsUsed".
    void handleErrorQueue(const QVNotification& n);
    // QMNotification: "QMCLOSE".
    void QMNotification(const QVNotification& n);

    // The finish that waited for the searchable-PDF creation, again with the flags it kept.
    void doOCRNotificationForFinishScan();
    void doOCRNotificationForDoScanFinish();

    // Routes a notification to the observer registered for its name (start-up wiring).
    void Observe(const QVNotification& n);

    // The codes the table acts on (for the table's test).
    static std::span<const uint32_t> TableCodes();

private:
    void Act(uint32_t code, const QVNotification& n);
    void CancelOverhead();
    void EnqueueAddDevice();
    void OpenSettingsTab(int returnCode, bool eScanMode);

    CoordinatorCommands& m_ui;
    ScanJobPort& m_scan;
    MainThreadQueue& m_queue;
    bool m_bIsScanWndPreviewRefreshed = false;
};

} // namespace qv::app
