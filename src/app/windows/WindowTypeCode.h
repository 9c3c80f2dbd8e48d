// The window types each window reports to the UI coordinator when it opens (0 when it
// closes); the coordinator holds the current one and answers it to query 11.
#pragma once

namespace qv::app {

enum WindowTypeCode : int {
    kWindowNone = 0,
    kWindowError = 1,
    kWindowCaution = 2,
    kWindowProfileManagement = 5,
    kWindowAbout = 6,
    kWindowConsumables = 7,
    kWindowPreferences = 8,
    kWindowSearchablePDFProgress = 9,
    kWindowSearchablePDFStopQuestion = 10,
    kWindowScanContinueLayout = 14,
    kWindowCropEditorRunning = 15,
    kWindowContinueScan = 16,
    kWindowScanScanning = 17,
    kWindowMultiFeedReview = 18,
    kWindowScanSettings = 19,
    kWindowMessageBox = 20,
    kWindowRenamePanel = 22,
    kWindowCropModeChoice = 23,
    kWindowImageConfirmation = 24,
    kWindowWifiScannerList = 25,
    kWindowVersionInformation = 26,
    kWindowEScanSettings = 27,
    kWindowEScanModeQuestion = 28,
    kWindowEScanNotice = 29,
};

} // namespace qv::app
