// The run-time switches of the application's information file, the hot-key settings of its
// "HOTKEY" dictionary and the defaults file's device types: read once by start-up into one
// record, then published to the globals the layers below read. Plain functions; main thread.
#pragma once

#include <cstdint>

#include "platform/plist/PlistValue.h"

namespace qv::app {

struct HotKeySettings {
    int32_t externKey = 0; // modifier set 1..6 (EXTERN_KEY)
    int32_t scan = 112;    // SCAN_KEY
    int32_t stop = 113;    // STOP_KEY
    int32_t longScan = 114; // LONG_CLICK_KEY
};

struct RunTimeSwitches {
    int32_t deleteFileMode = 0;
    int32_t hw400AgcDebugLog = 0;
    int32_t hw400ReflectionDebugLog = 0;
    int32_t hw400SimilarDebugLog = 0;
    int32_t hw400ClassTime0 = 0;
    int32_t hw400ClassTime1 = 0;
    int32_t logImageMode = 0;
    int32_t ocrCostTimesLogMode = 0;
    int32_t wifiConnectTimeInterval = 180;
    int32_t middleImageFileOut = 0;
    int32_t middleImageProcessTime = 0;
    int32_t longPaperCrop = 0;
    int32_t usbErrorTimes = 20;
    uint8_t depthFunction = 0;
    HotKeySettings hotKeys{0, 0, 0, 0}; // no "HOTKEY" dictionary: no usable hot key
};

// covertSettingCodeToKeyCode: '0'..'9', 'A'..'Z' and 112..123 (F1..F12) are keys; -1 else.
// The answer is the X11 keysym of that key.
int32_t covertSettingCodeToKeyCode(int32_t settingCode);

// The "HOTKEY" dictionary: each key taken only when present; when two of the three keys
// are the same key or one is no key, all three become 112, 113 and 114.
HotKeySettings HotKeysFromDictionary(const platform::PlistValue& hotKey);

// Every switch of the information dictionary (absent keys keep their initial values).
RunTimeSwitches ReadRunTimeSwitches(const platform::PlistValue& info);

// DEFAULT_DEVICE_TYPE outside {14, 16, 22, 23, 30, 31, 32, 40} becomes 32.
uint8_t CheckedDefaultDeviceType(int64_t stored);

// Publishes the record to the process-wide values.
void PublishRunTimeSwitches(const RunTimeSwitches& s);

} // namespace qv::app
