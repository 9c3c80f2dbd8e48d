/*
 * Turns the information dictionary into a RunTimeSwitches record and copies that record into the
 * globals. Reading and publishing are separate steps: the read functions touch no global, so
 * nothing changes for the readers of the globals until PublishRunTimeSwitches runs. Values go
 * through Take, which leaves the record's initial value alone when a key is absent or of another
 * type. Keys that need a rule of their own are read into a local first.
 */
#include "app/shell/RunTimeSwitches.h"

#include <optional>
#include <string_view>

#include "core/files/DeleteFileMode.h"
#include "core/services/ShellGlobals.h"
#include "scan/controller/QVScanController.h"

namespace qv::app {
namespace {

std::optional<int64_t> IntOf(const platform::PlistValue& dict, std::string_view key)
{
    const platform::PlistValue* v = dict.find(key);
    if (!v)
        return std::nullopt;
    // A boolean serves as a number too, true as 1 and false as 0; a value of another type counts
    // as absent.
    if (auto i = v->integer())
        return i;
    if (auto b = v->boolean())
        return *b ? 1 : 0;
    return std::nullopt;
}

// Reads a key into an int32 only when present (a value out of range reads as 0, as a
// truncating read of a number would not be meant).
void Take(const platform::PlistValue& dict, std::string_view key, int32_t& out)
{
    if (auto v = IntOf(dict, key))
        out = (*v >= INT32_MIN && *v <= INT32_MAX) ? int32_t(*v) : 0;
}

} // namespace

int32_t covertSettingCodeToKeyCode(int32_t code)
{
    if (code >= '0' && code <= '9')
        return code; // XK_0..XK_9
    // Setting codes use the capital letters, so 'S' (83) becomes 115. Lower-case codes are not
    // letters here: 97 gives -1, and 112, the code of 'p', is F1.
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a'; // XK_a..XK_z: the key, not the shifted letter
    if (code >= 112 && code <= 123)
        return 0xFFBE + (code - 112); // XK_F1..XK_F12
    return -1;
}

HotKeySettings HotKeysFromDictionary(const platform::PlistValue& hotKey)
{
    HotKeySettings k;
    Take(hotKey, "ExternKey", k.externKey);
    Take(hotKey, "Scan", k.scan);
    Take(hotKey, "Stop", k.stop);
    Take(hotKey, "LongScan", k.longScan);
    // The keysyms serve only for this comparison; the record keeps the setting codes. Scan 83,
    // stop 83 and long scan 114 clash, so the three become 112, 113 and 114. The extern key is
    // neither checked nor reset.
    const int32_t a = covertSettingCodeToKeyCode(k.scan), b = covertSettingCodeToKeyCode(k.stop),
                  c = covertSettingCodeToKeyCode(k.longScan);
    if (a < 0 || b < 0 || c < 0 || a == b || a == c || b == c) {
        k.scan = 112;
        k.stop = 113;
        k.longScan = 114;
    }
    return k;
}

RunTimeSwitches ReadRunTimeSwitches(const platform::PlistValue& info)
{
    RunTimeSwitches s;
    // Without this dictionary the record's hot keys stay 0. An empty dictionary differs: it starts
    // from the HotKeySettings defaults and gives 112, 113 and 114.
    if (const platform::PlistValue* hk = info.find("HOTKEY"); hk && hk->isDictionary())
        s.hotKeys = HotKeysFromDictionary(*hk);
    Take(info, "DeleteFileMode", s.deleteFileMode);
    Take(info, "HW400_AGC_DEBUG_LOG", s.hw400AgcDebugLog);
    Take(info, "HW400_REFLECTION_DEBUG_LOG", s.hw400ReflectionDebugLog);
    Take(info, "HW400_SIMILAR_DEBUG_LOG", s.hw400SimilarDebugLog);
    Take(info, "HW400_CLASSTIME0", s.hw400ClassTime0);
    Take(info, "HW400_CLASSTIME1", s.hw400ClassTime1);
    Take(info, "LogImageMode", s.logImageMode);
    Take(info, "OCRCostTimesLogMode", s.ocrCostTimesLogMode);
    // Starting from 0 makes an absent key, a stored 0 and an out-of-range value all end as 180.
    int32_t interval = 0;
    Take(info, "WifiConnectTimeInterval", interval);
    s.wifiConnectTimeInterval = interval == 0 ? 180 : interval;
    Take(info, "MiddleImageFileOut", s.middleImageFileOut);
    Take(info, "MiddleImageProcessTime", s.middleImageProcessTime);
    int32_t crop = 0;
    Take(info, "LongPaperCrop", crop);
    // Only exactly 1 turns this on; another number, such as 2, reads as 0.
    s.longPaperCrop = crop == 1 ? 1 : 0;
    Take(info, "USBErrorTimes", s.usbErrorTimes);
    int32_t depth = 0;
    Take(info, "DepthFunction", depth);
    s.depthFunction = uint8_t(depth);
    return s;
}

uint8_t CheckedDefaultDeviceType(int64_t stored)
{
    // The full 64-bit value is compared before it is narrowed: 270 becomes 32, where its low byte
    // alone would have passed as 14.
    switch (stored) {
    case 14: case 16: case 22: case 23: case 30: case 31: case 32: case 40:
        return uint8_t(stored);
    default:
        return 32;
    }
}

void PublishRunTimeSwitches(const RunTimeSwitches& s)
{
    EXTERN_KEY = s.hotKeys.externKey;
    SCAN_KEY = s.hotKeys.scan;
    STOP_KEY = s.hotKeys.stop;
    LONG_CLICK_KEY = s.hotKeys.longScan;
    DELETE_FILE_MODE = s.deleteFileMode;
    HW400_AGC_DEBUG_LOG = s.hw400AgcDebugLog;
    HW400_REFLECTION_DEBUG_LOG = s.hw400ReflectionDebugLog;
    HW400_SIMILAR_DEBUG_LOG = s.hw400SimilarDebugLog;
    HW400_CLASSTIME0 = s.hw400ClassTime0;
    HW400_CLASSTIME1 = s.hw400ClassTime1;
    LOG_IMAGE_MODE = s.logImageMode;
    OCR_COST_TIMES_LOG_MODE = s.ocrCostTimesLogMode;
    g_WifiTimerSendBroadcastTimeInterval = s.wifiConnectTimeInterval;
    MIDDLE_IMAGE_FILE_OUT = s.middleImageFileOut;
    MIDDLE_IMAGE_PROCESS_TIME = s.middleImageProcessTime;
    LONG_PAPER_CROP = s.longPaperCrop;
    USB_ERROR_TIMES = s.usbErrorTimes;
    g_nBestDepthFunction = s.depthFunction;
}

} // namespace qv::app
