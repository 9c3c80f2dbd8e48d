// The continue-scan window as the coordinator drives it. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/windows/CoordinatedWindow.h"
#include "scan/start/QVScanningSetting.h"

namespace qv::app {

class ContinueScanWindowPort : public CoordinatedWindow {
public:
    // setErrorWindowMembers:lAllPages:siPgCnt:ssUnknowCd:imgThumbNai:
    virtual void setErrorWindowMembers(int code, long allPages, int sheets, uint32_t unknownCode,
                                       const std::string& thumbnail) = 0;
    virtual void setScanningSettings(const QV_SCANNING_SETTING& settings) { (void)settings; }
    virtual void updateLayout(bool forScanWindow) = 0;
    virtual void continueScan() = 0;
    // stopAction: ends the scan as finished.
    virtual void stopAction() = 0;
};

} // namespace qv::app
