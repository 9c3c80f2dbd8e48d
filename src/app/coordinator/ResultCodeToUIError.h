// The one conversion of a failed scan's result code (device, driver, output or helper code)
// into the UI error number that picks the error window's text, and the codes that reach the
// user even when no scan window is up. Plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv::app {

// activeHardwareType: the active device's hardware type (its low byte is read); applicationType:
// the current extension-application type (gIntApplicationType).
int ConvertErrcodeToUIError(uint32_t code, int activeHardwareType, int applicationType);

// True for a last result that is reported after a scan even when the monitor status is no
// longer "scanning": lost links, occupancy, helper and combine failures, camera faults.
bool IsReportedOutsideScan(uint32_t code);

// The localised-text key of a UI error: its number as eight hexadecimal digits.
std::string ErrorMessageKey(int uiError);

} // namespace qv::app
