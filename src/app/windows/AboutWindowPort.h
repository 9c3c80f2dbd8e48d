// The About window, opened with what the slot-1 scanner reports. Main thread.
#pragma once

#include <optional>
#include <string>

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

struct AboutWindowFacts {
    std::optional<std::string> firmwareRevision;
    int usbSpeed = 0;
    int usbPower = 0;
    long scanCount = 0;
    bool scannerConnected = false;
    int hardwareType = 0;
};

class AboutWindowPort : public CoordinatedWindow {
public:
    // openWnd:UsbVer:PowerVer:ScanNum:IsScannerConnected:HardwareType:
    virtual int openWithFacts(const AboutWindowFacts& facts) = 0;
    int openWindow() override { return openWithFacts(AboutWindowFacts{}); }
};

} // namespace qv::app
