/*
 * Gives storage and starting values to the process-wide settings that other layers read directly.
 * Most are plain variables, so writing one while another thread reads it is a data race; the
 * atomics allow that.
 */
#include "core/services/ShellGlobals.h"

namespace qv {
bool g_bIsEnglishLanguageVersion = true;
uint64_t g_uiHostID = 0;

bool gHasSSE2 = false;
int32_t EXTERN_KEY = 0;
int32_t SCAN_KEY = 112;
int32_t STOP_KEY = 113;
int32_t LONG_CLICK_KEY = 114;
std::atomic<int32_t> g_iScanButtonMode{0};

int32_t HW400_AGC_DEBUG_LOG = 0;
int32_t HW400_REFLECTION_DEBUG_LOG = 0;
int32_t HW400_SIMILAR_DEBUG_LOG = 0;
int32_t HW400_CLASSTIME0 = 0;
int32_t HW400_CLASSTIME1 = 0;
int32_t LOG_IMAGE_MODE = 0;
int32_t OCR_COST_TIMES_LOG_MODE = 0;
int32_t g_WifiTimerSendBroadcastTimeInterval = 180;
int32_t MIDDLE_IMAGE_FILE_OUT = 0;
int32_t MIDDLE_IMAGE_PROCESS_TIME = 0;
int32_t LONG_PAPER_CROP = 0;
uint8_t g_nBestDepthFunction = 0;

uint8_t DEFAULT_DEVICE_TYPE = 0;
uint8_t DEFAULT_DEVICE_TYPE2 = 0;
int32_t g_iLanguageIDOfCurrentOS = 0;
void* gIPPDylib_MiniDriver = nullptr;
// Starts at 1, the state in which strip encoders need not take turns.
std::atomic<uint8_t> gQTThreadSafe{1};
std::mutex gCriticalSectionRegist;
} // namespace qv
