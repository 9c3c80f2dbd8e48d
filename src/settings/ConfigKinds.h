// The numbered settings of the store: one table maps every key number 0..119 to its stored
// name, type, family class, default and accepted range. The store, its readers, verifiers
// and resets, and the tests all read this table.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace qv::settings {

// Key numbers the code names; every other number is addressed by value.
enum QV_ConfigKinds : uint32_t {
    kNonViewer = 0,
    kApplicationID = 1,
    kSaveFolder = 2,
    kFileNameHead = 4,
    kResolutions = 7,
    kColorMode = 8,
    kMMR2 = 10,
    kBWBrightness = 17,
    kFileFormat = 18,
    kPDFLagOcr = 25,
    kPageSizeCode = 26,
    kPageSizeCodeW730 = 27,
    kCustomPagesizeCode = 28,
    kCustomPagesizeCodeW730 = 29,
    kMixedPaperSizeScan = 34,
    kMixedPaperSizeScanMultifeed = 35,
    kCSProcessMode = 39,
    kCSPageSizeCode = 40,
    kCSSepaPageSizeCode = 41,
    kCSCustomPagesizeCode = 42,
    kSettingName = 43,
    kExtensionAppSettings = 44,
    kAppSettingsFolder = 46,
    kLastProfileKey = 55,
    kSettingIndex = 58,
    kFirstLaunchNotevault2 = 59,
    kFirstLaunchNotevault1 = 60,
    kFirstLaunchPhotos = 61,
    kFirstLaunchList = 62,
    kStatusWindowLeft = 72,
    kStatusWindowTop = 73,
    kPredefineAppList = 77,
    kApplicationList = 78,
    kCustomPagesizes = 79,
    kCustomPagesizesW730 = 80,
    kExtensionAppList = 81,
    kQuickmenuSettings = 82,
    kEScanSettings = 83,
    kScanningSettings = 84,
    kExternAppIndex = 86,
    kQuickmenuMode = 87,
    kQuickmenuModeIndex = 88,
    kEScanQuickmenuMode = 89,
    kEScanQuickmenuModeIndex = 90,
    kQMPreSettings = 92,
    kCropReport = 93,
    kDeviceType = 94,
    kSettingsFor = 119,
    kLastConfigKind = 119,
};

enum class QVKeyType : uint8_t { None, Int, String, Array, Dictionary };

// Where a key lives: per profile (0..55), once per family, shared (sheet-fed dictionary),
// directly in the preferences, memory only, or named for the application-wide settings.
enum class QVKeyClass : uint8_t { None, Profile, Device, Shared, Preferences, Memory, NamedOnly };

// How verification judges a value beyond [min, max] (the special rules live in the verifier).
enum class QVKeyRule : uint8_t {
    Range,          // min..max, else replacement
    Any,            // any number
    Unchecked,      // not examined
    AppId,          // key 1
    LanguageId,     // key 25: 0 or more, else the program's language id
    CustomSize,     // keys 28, 29: 0 or an existing custom-size id
    CSPageSize,     // key 40: 1 or 18..20
    CSSepaPageSize, // key 41: not 18..20; not 10..15 unless Japanese
    CSCustomSize,   // key 42: 0..5 or 100 or more
    ShortString,    // key 4: a string of at most 50 characters
    Str,            // a string
    Dict,           // a dictionary (may be absent)
};

struct QVConfigKindInfo {
    const char* name = nullptr; // stored name; nullptr names nothing
    QVKeyType type = QVKeyType::None;
    QVKeyClass cls = QVKeyClass::None;
    bool device = false;   // kept once per family
    bool required = false; // must be present when its family dictionary is verified
    bool mayBeAbsent = false;
    QVKeyRule rule = QVKeyRule::Unchecked;
    int32_t defaultValue = 0; // int default (rule-based defaults are computed by the reset)
    int32_t min = std::numeric_limits<int32_t>::min();
    int32_t max = std::numeric_limits<int32_t>::max();
    int32_t replacement = 0;
};

inline constexpr int kConfigKindCount = 120;

// The table entry of a key; an empty entry (name nullptr) for numbers that name nothing.
const QVConfigKindInfo& ConfigKindInfo(uint32_t key);

// The stored name of a key, or nullopt for 56, 91, 99..108, 115..118 and numbers outside 0..119.
std::optional<std::string> GetKeyString(short key);
// The same with "HW400" appended when deviceType is exactly 40 ("Settings For HW400").
std::optional<std::string> GetKeyString(short key, unsigned char deviceType);

// 1 for a key kept once per device family (0..55, 58..62, 80, 82..84, 87..90), else 0.
int IsInDeviceSettingsDictionary(unsigned long key);

// The overhead scanner's device type.
inline constexpr uint8_t kDeviceTypeW730 = 40;
// The current format version of the stored settings.
inline constexpr int kCurrentPlistVersion = 6340;
// The most profiles a family holds (profile 0 and nineteen named ones).
inline constexpr long kMaxProfileCount = 20;

} // namespace qv::settings
