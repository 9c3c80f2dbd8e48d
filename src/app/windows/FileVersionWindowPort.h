// The version window, opened with the device-information list the coordinator builds. Main
// thread.
#pragma once

#include <vector>

#include "app/windows/CoordinatedWindow.h"
#include "core/services/MonitorBridge.h"

namespace qv::app {

class FileVersionWindowPort : public CoordinatedWindow {
public:
    // openWindowWithDeviceList:parentWindow: 0 when shown; null list: no device.
    virtual int openWindowWithDeviceList(const std::vector<UserInfo>* devices) = 0;
    int openWindow() override { return openWindowWithDeviceList(nullptr); }
};

} // namespace qv::app
