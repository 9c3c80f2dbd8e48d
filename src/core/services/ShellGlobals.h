// Values the application delegate settles at start-up and the lower layers read. Set on
// the main thread before the scan job controller starts its threads; the atomics are the
// ones a device thread or a hot key changes later.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qv {

// False when the bundle's "version.plist" says "InstallType" "JP"; true otherwise.
extern bool g_bIsEnglishLanguageVersion;
// This computer's host id (getHostId), kept by the delegate; sent with every Wi-Fi reservation.
extern uint64_t g_uiHostID;

// Whether the processor has SSE2.
extern bool gHasSSE2;
// The hot keys of the "HOTKEY" dictionary: modifier set and the three key settings.
extern int32_t EXTERN_KEY;
extern int32_t SCAN_KEY;
extern int32_t STOP_KEY;
extern int32_t LONG_CLICK_KEY;
// A hot key's press for the overhead scanner: 1 scan, 2 stop, 3 long press; the scanner's
// button detector and book-scan loop read it and reset it to 0.
extern std::atomic<int32_t> g_iScanButtonMode;

// Run-time switches of the application's information file.
extern int32_t HW400_AGC_DEBUG_LOG;
extern int32_t HW400_REFLECTION_DEBUG_LOG;
extern int32_t HW400_SIMILAR_DEBUG_LOG;
extern int32_t HW400_CLASSTIME0;
extern int32_t HW400_CLASSTIME1;
extern int32_t LOG_IMAGE_MODE;
extern int32_t OCR_COST_TIMES_LOG_MODE;
// Wi-Fi broadcast period in seconds ("WifiConnectTimeInterval"; 0 or absent gives 180).
extern int32_t g_WifiTimerSendBroadcastTimeInterval;
extern int32_t MIDDLE_IMAGE_FILE_OUT;
extern int32_t MIDDLE_IMAGE_PROCESS_TIME;
extern int32_t LONG_PAPER_CROP;
extern uint8_t g_nBestDepthFunction;

// The device types of the local defaults file.
extern uint8_t DEFAULT_DEVICE_TYPE;
extern uint8_t DEFAULT_DEVICE_TYPE2;
// The language of the system (getCurrentOSLanguageID).
extern int32_t g_iLanguageIDOfCurrentOS;
// The image plug-in library's handle (dlopen); null when it is not installed, and the
// scanner classes that need it then refuse to scan.
extern void* gIPPDylib_MiniDriver;
// Whether the JPEG compressor may run on several threads at once; each scan preparation
// sets it. While it is false the strip encoders of the two imaging threads take turns
// through gCriticalSectionRegist.
extern std::atomic<uint8_t> gQTThreadSafe;
extern std::mutex gCriticalSectionRegist;

} // namespace qv
