// The small rules that decide whether the eScan mode, a resolution code or the cloud mode
// may be used: pure functions of their arguments (the settings are read by the callers).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::scan {

// Resolution codes 1..5 left by a removal mask (bit i stands for code i, bit 0 for code 5),
// in the order 5, 1, 2, 3, 4; empty for a mask outside 0..30.
std::vector<int> ResolutionCodesLeftByMask(long mask);
// The same, keeping only the codes the eScan mode offers.
std::vector<int> ResolutionCodesLeftByMaskForEScan(long mask);
// The code to use for a wished code under a removal mask: the code when it is left, else
// the first left; 5 (eScan: 2) for an invalid mask or when nothing is left.
int UseResolutionCode(long mask, long code);
int UseResolutionCodeForEScan(long mask, long code);
// Codes 2 and 3 only.
bool IsResolutionCodeSupportEScan(long code);

// The pre-installed viewers that work with the eScan mode.
bool IsPreAppSupportEScan(long appId);

// What an application id needs to be looked up for the eScan question.
struct QVEScanAppFacts {
    std::optional<std::string> bundleId; // 200..299: the registered application's bundle id
    long settingsEScanMode = 0;          // 200..299: "eScanMode" of its settings file (0: unread)
};
// checkAppWhetherSupportEScan: 0 yes; 1..99 the viewers above; 100..199 yes; 200..299 by
// bundle id (the maker's own applications yes, the card filing application no, any other
// by its settings' eScan mode 1 or 2); every other id no.
bool AppSupportsEScan(long appId, const QVEScanAppFacts& facts);

// The bundle identifiers that decide the eScan question for an extension application.
inline constexpr const char* kOwnEScanApps[] = {"com.kyr.QuorvaneOrganizer", "com.kyr.QuorvaneCloudLink",
                                                "com.kyr.QuorvaneReceipts"};
inline constexpr const char* kCardFilingApp = "com.kyr.Tallovex";

// Cloud mode from the stored "QvCloud Mode" (1 on, 0 off, -1 or anything else never set):
// 2 on, 1 off, 0 never set; and whether it is on.
int QvCloudModeForMenu(long stored);
bool QvCloudMode(long stored);

// Whether the eScan mode is on for what is connected: n devices, s the families that
// support it (0 none, 1 sheet-fed, 2 overhead, 3 both), t the connected device type,
// escanSheetFed / escanOverhead the settings "EScanMode" / "EScanModeForHW400".
bool IsEScanModeOnForConnected(int n, int s, int t, long escanSheetFed, long escanOverhead);

} // namespace qv::scan
