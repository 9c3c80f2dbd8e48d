// The scan window's rules that need no window: which status text, Cancel title and icons a
// scan shows, the size a stored frame restores to, where a window off the screen goes, and
// the countdown picture of a timer-scan page view. Plain functions over plain values, so
// the tests check them as tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ui {

// Device families by the active hardware type, as the scan windows test them.
inline bool SheetFedType(int t) { return t < 40; }
inline bool OverheadType(int t) { return t >= 40 && t <= 149; }
inline bool PortableFamily(int t) { return (t >= 30 && t <= 39) || t >= 170; }
inline bool LongPageCapable(int t) { return (t >= 14 && t <= 19) || (t >= 22 && t <= 30); }
// Page numbering that skips blank pages.
inline bool GapAwareNumbering(int t) { return (t >= 31 && t <= 39) || t >= 150; }

struct StatusFacts {
    int hardwareType = 0;
    int paperType = 0;             // 1 document, 2 book
    bool eScanMode = false;
    bool longPageScan = false;
    int continueScanModeSetting = 0;
    int continueScanMode = 0;      // 1 page turn, else timed
    bool cameraDetection = false;
};

// The status line's text for the scanning codes: the key and, for the overhead scanner's
// continue modes, a suffix key appended without separator ("" for an empty suffix).
struct StatusText {
    std::string key;
    std::optional<std::string> suffixKey;
};
StatusText ScanningStatusText(const StatusFacts& f);

// The Cancel button's title key while scanning.
std::string CancelTitleKey(int hardwareType, bool timerScan);

// The window icon and the line picture of the scanning layout.
struct ScanIcons {
    std::string icon;
    std::string line;
};
ScanIcons ScanningIcons(int hardwareType, bool eScanMode, bool longPageScan);

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};
struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
    bool centre = false; // the window is then centred on the screen
    bool operator==(const WindowFrame&) const = default;
};

// The fixed height a too small continue window gets (not its minimum).
constexpr int kContinueWindowHeight = 404;

// The size restored from the stored width and height (-1 when absent).
WindowSize RestoredSize(int storedWidth, int storedHeight, double minWidth, double minHeight);
// The timer-scan size: below the minimum, the minimum plus one page view.
WindowSize RestoredTimerScanSize(int storedWidth, int storedHeight, double minWidth, double minHeight,
                                 WindowSize pageView);
// Where a window goes when it may lie off the main display (screen nullopt: none known).
WindowFrame KeepOnScreen(double x, double y, int width, int height, std::optional<WindowSize> screen,
                         bool timerScan, int minWidth, int minHeight, WindowSize pageView);

// The countdown picture for r seconds remaining ("Roll_Cnt2-s_q"), nullopt below 0.
std::optional<std::string> CountdownPictureName(double remaining);

} // namespace qv::ui
