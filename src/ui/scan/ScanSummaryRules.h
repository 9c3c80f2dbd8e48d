// The settings summary of the scan window: which values the running scan uses (the
// profile's, or an extension application's with the profile's as fallback), the texts
// they show, the paper-size names by language and the rotation table. Plain functions;
// the window's host gathers the inputs from the settings store.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace qv::ui {

// Extension-application setting numbers the summary reads.
enum ExtSummaryKey {
    kExtScanMode = 1,
    kExtColorMode = 2,
    kExtFormat = 3,
    kExtBlankPageSkip = 5,
    kExtRotation = 7,
    kExtPaperSize = 9,
    kExtPaperSizeW730 = 10,
    kExtPaperType = 11,
    kExtCompression = 16,
    kExtCardMode = 17,
    kExtContinueScan = 26,
    kExtContinueScanMode = 42,
};

struct SummaryInputs {
    int hardwareType = 0;
    int scanType = 0;            // 1 duplex
    int langId = 0;
    bool rotationTextAllowed = true; // false: language 11 without the OCR rotation capability
    // profile settings by number
    int resolution = 0;          // 7
    int colour = 0;              // 8
    int blankSkip = 0;           // 12
    int fileFormat = 0;          // 18
    int compression = 0;         // 36
    int rotation = 0;            // 14
    int paperType = 0;           // 30
    int continueScan = 0;        // 37
    int continue4J2180 = 0;      // 38
    int hw400ContinueMode = 0;   // 49
    int hw400ContinueSetting = 0;// 50
    int pageSizeSheetFed = 0;    // 26
    int pageSizeOverhead = 0;    // 27
    std::string customSheetFed;  // name of the custom size of setting 28
    std::string customOverhead;  // of setting 29
    // the extension application's own settings, when the scan goes to one
    bool extensionPath = false;
    std::map<int, int> ext;      // found settings by number
    std::optional<int> resolutionWithoutRemovedModes; // "RemoveScanMode" applied to setting 7
    // the job
    int firstConnect = 0;        // main setting 100
    bool quickMenu = false;
    int quickMenuMode = 0;
    int extensionIndex = 0;
    bool bookMode = false;
    bool longPageScan = false;
    bool eScanMode = false;
    bool activeScan = false;
    std::string applicationName;
    std::string profileName;
    std::optional<std::string> extensionLabel; // shown after the profile name
};

struct Summary {
    std::string modeLine, application, quality, colour, side, format, paperSize, others;
    int paperType = 0;
    int continueScanModeSetting = 0;
    int continueScanMode = 0;
    int continue4J2180 = 0;
};

Summary BuildSummary(const SummaryInputs& in);

// The paper-size name key of a code ("" outside the tables); custom: the custom size's name.
std::string PaperSizeKey(int code, int cardMode, bool overhead, int langId);
// The rotation text key ("" for none).
std::string RotationKey(int rotation, bool duplex);
// "BlankSkip", the rotation, both joined by ", ", or "-".
std::string OthersText(const std::string& blank, const std::string& rotation);

} // namespace qv::ui
