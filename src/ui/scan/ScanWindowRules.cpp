/*
 * Turns plain scan facts into text keys, picture names and window frames. It touches no widget and
 * keeps no state, so the functions can be called in any order, and a text result is a key for the
 * caller to look up. Outside a timer scan a height that does not fit falls back to one fixed
 * value; in a timer scan it becomes the minimum plus one page view.
 */
#include "ui/scan/ScanWindowRules.h"

#include <cmath>
#include <cstdio>

namespace qv::ui {

StatusText ScanningStatusText(const StatusFacts& f)
{
    StatusText out;
    if (OverheadType(f.hardwareType)) {
        if (f.paperType == 1)
            out.key = f.eScanMode ? "StatusEScanningDocument" : "StatusScanningDocument";
        else if (f.paperType == 2)
            out.key = f.eScanMode ? "StatusEScanningBook" : "StatusScanningBook";
        else
            out.key = f.eScanMode ? "StatusScanningEScan" : "StatusScanningImage";
        // An engaged but empty suffix differs from nullopt: mode 1 with camera detection gives "",
        // while a setting other than 1 leaves the optional unset.
        if (f.continueScanModeSetting == 1) {
            if (f.continueScanMode == 1)
                out.suffixKey = f.cameraDetection ? std::string() : std::string("ContinueScanMode_TurnPageMode");
            else
                out.suffixKey = "ContinueScanMode_TimeMode";
        }
        return out;
    }
    if (LongPageCapable(f.hardwareType) && f.longPageScan)
        out.key = f.eScanMode ? "StatusEScanningLong" : "StatusScanningLong";
    else
        out.key = f.eScanMode ? "StatusScanningEScan" : "StatusScanningImage";
    return out;
}

std::string CancelTitleKey(int hardwareType, bool timerScan)
{
    if (hardwareType < 40)
        return "ScanCancelBtn";
    return timerScan ? "ContinueScanBtn" : "ScanCancelBtnHW400";
}

ScanIcons ScanningIcons(int hardwareType, bool eScanMode, bool longPageScan)
{
    const bool longPage = LongPageCapable(hardwareType) && longPageScan;
    // E-scan is tested first, so a long-page e-scan keeps the e-scan line and differs in its icon
    // alone.
    if (eScanMode)
        return {longPage ? "ScanWndEScanLongIcon" : "ScanWndEScanIcon", "ContinueScanWndEScanLine"};
    if (longPage)
        return {"ScanWndLongIcon", "ContinueLScanWndLine"};
    return {"ScanWndIcon", "ContinueScanWndLine"};
}

WindowSize RestoredSize(int storedWidth, int storedHeight, double minWidth, double minHeight)
{
    WindowSize s;
    s.width = storedWidth;
    if (int(minWidth) > storedWidth)
        s.width = int(minWidth);
    // An absent height (-1) is below every minimum and also gives the fixed height.
    s.height = minHeight > double(storedHeight) ? kContinueWindowHeight : storedHeight;
    return s;
}

WindowSize RestoredTimerScanSize(int storedWidth, int storedHeight, double minWidth, double minHeight,
                                 WindowSize pageView)
{
    WindowSize s{storedWidth, storedHeight};
    // With a minimum of 600 and a page view of 150, a stored 500 becomes 750, while a stored 600
    // stays as it is.
    if (minWidth > double(storedWidth))
        s.width = int(minWidth + pageView.width);
    if (minHeight > double(storedHeight))
        s.height = int(minHeight + pageView.height);
    return s;
}

WindowFrame KeepOnScreen(double x, double y, int width, int height, std::optional<WindowSize> screen,
                         bool timerScan, int minWidth, int minHeight, WindowSize pageView)
{
    const int ix = int(x), iy = int(y);
    if (!screen)
        return {ix, iy, width, height, false};
    // Touching an edge still counts as on screen: x 1000 and width 600 fit a screen 1600 wide.
    const bool off = ix < 0 || ix + width > screen->width || iy < 0 || iy + height > screen->height;
    if (!off)
        return {ix, iy, width, height, false};
    if (timerScan)
        return {0, 0, minWidth + pageView.width, minHeight + pageView.height, true};
    return {0, 0, minWidth, kContinueWindowHeight, true};
}

std::optional<std::string> CountdownPictureName(double remaining)
{
    const double t = remaining + 1.0;
    if (t < 1.0)
        return std::nullopt;
    const int s = int(t);
    // Tenths above 3 share picture 3: 2.25 seconds left gives t 3.25 and "Roll_Cnt2-3_2", 2.75
    // gives t 3.75 and "Roll_Cnt2-3_3".
    int q = int(std::floor(t * 10.0)) % 10;
    if (q > 3)
        q = 3;
    char name[48];
    std::snprintf(name, sizeof name, "Roll_Cnt2-%d_%d", s, q);
    return std::string(name);
}

} // namespace qv::ui
