// The usage-information record of a scan: the scanner, its connection, the quick-menu
// mode, the main scan settings mapped to the record's numbers, the sheet count and the
// scan's error. The hand-off adds the receiving application. Any thread (plain data).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"
#include "scan/start/QVScanningSetting.h"

namespace qv::app {

struct UsageContext {
    QV_SCANNING_SETTING settings{};     // the last scan's snapshot
    int hardwareType = 0;               // T, the active device's type
    std::string deviceName;
    std::optional<std::string> serialNumber; // property 52, when it could be read
    bool overWifi = false;
    int wifiMode = 0;                   // the scanner's Wi-Fi mode
    bool quickMenuOn = false;
    int quickMenuPreset = 0;
    int ocrSdkLanguage = 0;             // the engine's id of iOCRLanguageID
    uint32_t scannedSheets = 0;
    int lastScanError = 0;
    int namingMethod = 0;               // "FileNameFormat" / "File naming method"
    int counterDigits = 0;              // "FileCounterDigits" / "File index digits"
    bool usbPowered = false;            // device property 36 reads 1
};

// createInfoForCollectTool: the record's 45 or 46 entries.
platform::PlistValue CreateInfoForCollectTool(const UsageContext& context);

} // namespace qv::app
