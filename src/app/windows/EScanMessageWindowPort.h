// The eScan notice after a scan: made for a message type (0 to 2), opened with the scan's
// eScan settings ("Skip Blank Page", "Katamuki Hosei", "Muki Hosei", "Document Unite",
// "Contents Correction Type", "Device Type"). Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"
#include "core/services/MonitorBridge.h"

namespace qv::app {

class EScanMessageWindowPort : public CoordinatedWindow {
public:
    virtual int openWithMessage(const UserInfo& settings) = 0;
    int openWindow() override { return openWithMessage(UserInfo{}); }
};

} // namespace qv::app
