// Scan services that record which device reported a scan-button press, and what the
// kT900 and kT300 poll asks of the controller besides (auto-feed clicks, the connection
// flag, the cloud hand-off).
#pragma once

#include <string>
#include <vector>

#include "devicectl/FakeScanServices.h"

namespace qv::test {

class ButtonRecordingServices : public FakeScanServices {
public:
    uint32_t scanClick(QVDevCtl* device) override
    {
        clicks.push_back(device);
        return 0;
    }
    uint32_t scanClickForAutoFeed(QVDevCtl* device) override
    {
        autoFeedClicks.push_back(device);
        return 0;
    }
    uint32_t scanClickFromPageMekuri(QVDevCtl* device) override
    {
        pageTurnClicks.push_back(device);
        return 0;
    }
    void setDeviceConnected(bool on) override { connectedFlags.push_back(on); }
    int continueScanWndOpenning() override { return continueScanWnd; }
    QVDevCtl* activeDeviceCtl() override { return active; }
    bool doBatchStarting() override { return batchStarting; }
    void deviceChangeForQvCloudOnMainThread(uint8_t type, bool connected) override
    {
        cloudHandOffs.push_back({connected, type});
    }
    std::string eepromFixupTable() override { return fixupTable; }

    std::vector<QVDevCtl*> clicks;
    std::vector<QVDevCtl*> autoFeedClicks;
    std::vector<QVDevCtl*> pageTurnClicks;
    std::vector<bool> connectedFlags;
    std::vector<std::pair<bool, uint8_t>> cloudHandOffs;
    int continueScanWnd = 0;
    QVDevCtl* active = nullptr;
    bool batchStarting = false;
    std::string fixupTable;
};

} // namespace qv::test
