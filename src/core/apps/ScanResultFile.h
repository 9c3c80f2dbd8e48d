// The scan-result file handed to the quick menu and to extension applications: an XML
// property list in the extension applications' temporary folder that lists the result
// files ("FILES"), the crop-information files ("CROPFILES") and describes the scan
// ("INFO", "SCAN"). The caller gathers the scan's values into a ScanResultFileInput; the
// receivers read the file by its keys and the manager never reads it back. Main thread
// (the failure question is a message box).
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv {

// The result when the dictionary, the name or the file cannot be made.
inline constexpr int kScanResultFileFailed = 4097;

// Key kinds: each names one key and the kind of the dictionary that holds it (0 the root).
enum ScanResultKeyKind : int {
    kSRKindInfo = 1,
    kSRKindFileDesc = 2,
    kSRKindVersion = 3,
    kSRKindApplication = 4,
    kSRKindAppSetting = 5,
    kSRKindLaunchMode = 6,
    kSRKindScannerName = 7,
    kSRKindScan = 8,
    kSRKindDuplex = 9,
    kSRKindScanMode = 10,
    kSRKindColorMode = 11,
    kSRKindPaperSize = 12,
    kSRKindFiles = 13,
    kSRKindFileCount = 14, // never written: "FILES" is an array
    kSRKindFileN = 15,     // never written
    kSRKindFileNameFormat = 17,
    kSRKindFileName = 18,
    kSRKindFileCounterDigits = 19,
};
// The key of a kind; nullptr for 0, 16 and kinds above 19.
const char* ScanResultKeyString(int kind);
// The kind of the dictionary holding the kind's key; 0 for the root (and unknown kinds).
int ScanResultParentKind(int kind);
// Stores value under the kind's key, inside its parent's dictionary (made when missing);
// false for a kind without key or a root that is no dictionary.
bool SetScanResultValue(platform::PlistValue& root, int kind, platform::PlistValue value);

// The "SCAN" value mappings from the extension applications' scan-setting values.
int ScanResultDuplex(int scanSide);      // both sides (3) -> 1, else 0
int ScanResultScanMode(int quality);     // 1..4 unchanged, else 99
int ScanResultColorMode(int colorMode);  // 2 -> 2, 3 -> 3, 4 -> 5, else 1
int ScanResultPaperSize(int paperCode);  // the receivers' paper numbers; 0 for sizes they do not know

struct ScanResultFileInput {
    std::vector<std::filesystem::path> files;               // result files, in result order
    std::optional<std::string> appSettingFile;              // the receiver's own settings file
    bool quickMenuMode = false;                             // the UI coordinator's quick-menu mode
    std::optional<std::string> scannerName;                 // device name of the active scanner
    int colorMode = 0;                                      // scan-setting value 11
    int quality = 0;                                        // 10
    int scanSide = 0;                                       // 9
    int paperSize = 0;                                      // 12
    int fileNamingMethod = 0;                               // 17
    std::string fileName;                                   // 18
    std::optional<std::string> userFileName;                // a name of the user's own given by a rename after the scan
    int fileCounterDigits = 0;                              // 19
    std::vector<std::filesystem::path> cropInfoFiles;       // sorted
    std::time_t when = 0;                                   // names the file (local time); 0: now
    // The question after a failure, answered true to keep the scanned files; without one
    // they are kept.
    std::function<bool(const std::string& title, const std::string& text, const std::string& helpKey)>
        keepFilesAfterFailure;
};

// The root dictionary for the input.
platform::PlistValue BuildScanResultDictionary(const ScanResultFileInput& input);
// Writes root as a new file "ScanResult_<yyyymmddhhmmss>[_<n>].plist" (mode 0600, never
// over an existing file or link) in the extension applications' temporary folder. 0 and
// *url; or the temporary folder's or the file's result, kScanResultFileFailed for a root
// that is no dictionary or no free name; *url is cleared then.
int SaveScanResultFile(const platform::PlistValue& root, std::time_t when, std::filesystem::path* url);
// Builds and saves the file; on failure asks keepFilesAfterFailure and deletes every
// result file when the answer is No. The result of SaveScanResultFile.
int CreateScanResultFile(const ScanResultFileInput& input, std::filesystem::path* url);
// Removes the scan-result files that a run ended by a crash or a kill left in the folder
// (only regular files of ours, of that name); the count removed. At start-up only: a
// receiver of this run may still be reading its file.
int RemoveScanResultLeftovers();

} // namespace qv
