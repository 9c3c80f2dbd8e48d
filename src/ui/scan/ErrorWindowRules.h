// How the error window's buttons end the interrupted scan, by code: whether Continue is
// offered, whether Stop asks the delete question, how Stop finishes, and what Continue does
// when the scanner cannot go on. Plain functions; the window acts on what they answer.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qv::ui {

// code is one of codes.
bool ErrorCodeIn(int code, std::initializer_list<int> codes);

// Continue is offered for the code (54 only when the error is not that of two scanners).
bool ErrorContinueAllowed(int code, bool multiDevError);
// The stop button takes the continue-scan texts and the finish icon (the job can be kept).
bool ErrorStopKeepsScan(int code);
// The sheet-count texts are hidden.
bool ErrorHidesSheetCount(int code);
// Stop asks "DeleteConfirmMsg" first: pages in the job and a code whose pages may be lost.
bool ErrorStopAsksDelete(int code, uint32_t pages);
// Codes after which Wi-Fi reading of the kT300 is cancelled when the window opens.
bool ErrorCancelsWifiRead(int code);

// What Stop (without the question, or answered) does with the job.
struct StopOutcome {
    bool toCrop = false; // hand over to the crop handling instead of finishing
    bool discard = false;
    bool validate = false;
    bool launch = false;
    bool markSheetsForContinue = false; // code 39 marks the sheets first
    bool operator==(const StopOutcome&) const = default;
};
StopOutcome ErrorStopOutcome(int code, bool cropOpenedBefore);
// The question's answers: Yes deletes, No keeps (as Stop would with the crop handling;
// after 65, the crop handling that failed, the pages are kept as they were scanned).
StopOutcome ErrorDeleteAnswerYes();
StopOutcome ErrorDeleteAnswerNo(int code, bool cropOpenedBefore);

// What the Continue button finds about the scanner.
struct ContinueFacts {
    bool multiDevError = false;
    bool connecting = false; // the current device type is connected
    bool eScanMode = false;
    bool supportsEScan = false;
    bool ocrWanted = false; // marker OCR or a searchable PDF
    bool languagePackage = true;
    bool languageErrorShown = false;
    bool mobileOccupied = false;
    int occupyStatus = 0;
    bool cloudOccupied = false;
    bool lostInSleep = false;
    bool wifiDisconnected = false;
    bool batteryRanOut = false;
};
// Continue goes on (code 0) or opens another error window with code and unknownCode.
struct ContinueStep {
    int errorCode = 0;
    uint32_t unknownCode = 0;
    bool languageErrorNowShown = false; // 12295: remember that it was shown
    bool clearWifiDisconnected = false;
    bool operator==(const ContinueStep&) const = default;
};
ContinueStep ErrorContinueStep(const ContinueFacts& f);

} // namespace qv::ui
