// The page-combining (carrier-sheet) settings: process mode, output page sizes and up to
// five custom output sizes, in a preferences domain of their own named by the bundle's
// "CFBundleUniteID". Static operations over one process-wide dictionary.
//
// Threads: no lock. Callers (the carrier-sheet windows and the scan job controller) use
// the store from one thread at a time; opening it again discards the dictionary in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

enum Unite_ConfigKinds : short {
    kUniteProcessMode = 0,
    kUnitePositionX = 1,
    kUnitePositionY = 2,
    kUnitePageSizeCode = 3,
    kUniteSepaPageSizeCode = 4,
    kUniteCustomPagesizes = 5,
    kUniteCustomPagesizeCode = 6,
};

class UnitConfig {
public:
    // Opens the store: defaults overlaid with the stored values. 0, kUnitPrefsNotAccessible
    // or kQVErrConfigGeneral (no domain name).
    static QVResult OpenConfig();
    static void CloseConfig();
    static bool IsOpen();
    static QVResult ReadConfig();
    static QVResult VerifyValidateConfig();
    static QVResult VerifyValidateCustomPages();
    static QVResult ResetConfig();
    // Writes every kind, or one kind, to the domain and synchronises it.
    static QVResult SaveConfig();
    static QVResult SaveConfig(Unite_ConfigKinds kind);

    // *out = the value (0 when absent); nothing with a null out or a closed store.
    static void GetConfig(Unite_ConfigKinds kind, long* out);
    static void GetConfig(Unite_ConfigKinds kind, int* out, int defaultValue);
    // Memory only; nothing when the store is closed.
    static void SetConfig(Unite_ConfigKinds kind, long value);
    static std::optional<platform::PlistArray> copyArrayForKey(Unite_ConfigKinds kind);

    // Custom sizes; positions are 1-based.
    static int GetCustomPagesCount();
    static int GetCustomPageSizeIndexByID(long id);
    static int GetCustomPageSizeIDByIndex(long n);
    static void DeleteCustomPage(long n);
    static void SetCustomPageConfig(long n, const std::string* name, double width, double height, int8_t unit);
    static void GetCustomPageConfig(long n, std::string* name, double* width, double* height, int8_t* unit);

    static bool IsPreferenceFolderAccessible();
    static std::optional<std::string> GetKeyString(short kind);
    static std::optional<std::string> GetCustomPageKeyString(short kind);

    // The highest custom-size id handed out or seen since the program started; the A3
    // custom-size window raises it when it lists the sizes. Never lowered.
    static int32_t LastestCustomPageID();
    static void RaiseLastestCustomPageID(int32_t id);
};

// OpenConfig and SaveConfig when the Preferences folder is not readable and writable.
inline constexpr QVResult kUnitPrefsNotAccessible = static_cast<QVResult>(kParamErr);

} // namespace qv::settings
