// The texts of the error and caution window, chosen from the error code, the unknown driver
// code and the scanner family: the title, the message, the help key, and the number and
// device-name parts filled into them. Plain functions; the window shows what they answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::ui {

// What the choice reads of the scan and the coordinator.
struct ErrorTextFacts {
    int code = 0;             // the user-interface code, already mapped for the texts
    uint32_t unknownCode = 0; // the driver code beside it; 0 when none
    int hardwareType = 0;     // the scan job's hardware type
    int deviceType = 0;       // query 0: 150 and above for two devices
    int activeType = 0;       // query 1
    int firstType = 0;        // query 2
    int secondType = 0;       // query 3
    int disconnectedType = 0; // the device disconnected last
    bool longPageScan = false;
    // A save folder that went away or refuses files (22 with -43 or -5000 beside it), or
    // whose disk is full (38): the folder and where the pages scanned so far will be kept.
    std::string lostFolder;
    std::string keptIn;
};

// Where the names and separators come from (the coordinator and the locale in the window).
struct ErrorTextSources {
    std::function<std::optional<std::string>(int hardwareType)> deviceName;        // createDeviceName:
    std::function<std::optional<std::string>(int deviceType)> deviceNameByFormat;  // creatDeviceNameByNameFormat:
    std::function<std::optional<std::string>(bool decimal)> numberSeparator;
    std::function<std::string(const std::string& key)> text = nullptr; // the localised text of a key
    // Why the temporary folder cannot be used (empty when it can): a refused folder (152)
    // whose cause is the temporary folder says so instead of naming the combining.
    std::function<std::string()> tempFolderRefusal = nullptr;
};

// The key of a number n: eight lower-case hexadecimal digits.
std::string ErrorKey(long n);
// converErrCodeForCropCombine: the crop-combine codes shown with the texts of their kin.
int ErrorCodeForTexts(int code);
// The title's key number for the ordinary path (the family offsets of 2, 8 and 21; 25 for 54).
long ErrorTitleKeyNumber(const ErrorTextFacts& f);
// The message of 65 when the image-confirmation program is not installed ("00010041").
inline constexpr long kImageConfirmMissingMessage = 0x10041;
// The message key number (the family rule and the few exceptions).
long ErrorMessageKeyNumber(const ErrorTextFacts& f);
// "<message key>_ErrorHelpURL".
std::string ErrorHelpKey(long messageKey);
// The code's heading gets the scanner's name appended when two scanners are connected.
bool ErrorTitleNamesDevice(int code);

struct ErrorTexts {
    std::string title;   // as shown, the device-name part included
    std::string message;
    std::string helpKey;
    long titleKey = 0;   // 0 when the title came from the unknown-code texts
    long messageKey = 0;
};

// The window's texts; nullopt when a name or separator a text needs cannot be had.
std::optional<ErrorTexts> MakeErrorTexts(const ErrorTextFacts& f, const ErrorTextSources& s);

} // namespace qv::ui
