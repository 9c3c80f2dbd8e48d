// The scanner-information file an extension application asks for: one dictionary per
// connected scanner ("SCANNER1", "SCANNER2") and "INFO". The path comes from the asking
// program, so the file is written only as a new file, or over an earlier
// scanner-information file, in a folder that the caller owns and may write; never through
// a link and never over any other file. Main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv {

// What the file says of one scanner; counters and texts that could not be read are absent.
struct ScannerInfoDevice {
    int hardwareType = 0;
    std::string deviceName;          // the model's device name
    std::string iconPath;            // the model's picture in the resources
    bool connectedOverWifi = false;
    bool supportsEScan = false;
    std::optional<uint32_t> pageCount;   // property 33
    std::optional<uint32_t> rollerCount; // property 34
    std::optional<uint32_t> padCount;    // property 35
    std::optional<std::string> serialNumber;    // property 52
    std::optional<std::string> firmwareVersion; // property 31
};

// dictionaryForExtAppScannerInfoPlist: the dictionary of one scanner.
platform::PlistValue ScannerInfoDictionary(const ScannerInfoDevice& device);
// The whole file: SCANNER<n> per device from 1, and "INFO" (count, and the manager's
// version when known).
platform::PlistValue ScannerInfoRoot(const std::vector<ScannerInfoDevice>& devices,
                                     const std::optional<std::string>& managerVersion);
// The text of a device property as the file carries it: up to 30 printable characters,
// ending at the first zero byte.
std::string ScannerInfoText(const uint8_t* bytes, size_t size);

// The result codes the requests answer with.
inline constexpr uint32_t kScannerInfoWritten = 0;
inline constexpr uint32_t kScannerInfoRefused = 5;

// Checks the path for a caller of uid and writes root there: 0, or 5 when the path is
// not absolute, its folder is missing, not the caller's, not writable, or the name is
// taken by a link or by a file that is not a scanner-information file (then nothing is
// written), or the write fails.
uint32_t WriteScannerInfoFile(const std::string& path, uid_t callerUid, const platform::PlistValue& root);

} // namespace qv
