// What the notice windows' tests stand in for: the coordinator's state that the windows
// read and report (window type, settings), and the main thread's command bridge.
#pragma once

#include <algorithm>
#include <vector>

#include "core/services/MonitorBridge.h"
#include "core/support/FakeCoreServices.h"

namespace qv::test {

class NoticeServices : public FakeUIController {
public:
    int getScanIntValueWithType(int kind) override { return kind == 11 ? windowType : kind == 0 ? deviceType : -1; }
    void setWindowTypeWhenWindowOpen(int type) override
    {
        windowType = type;
        types.push_back(type);
    }

    int windowType = 0;
    int deviceType = 0;
    std::vector<int> types; // every type reported, in order
};

class PostedCodes : public QVMonitorBridge {
public:
    PostedCodes() { SetMonitorBridge(this); }
    ~PostedCodes() override { SetMonitorBridge(nullptr); }
    int SendNotificationQueueToMonitor(uint32_t code, int) override
    {
        codes.push_back(code);
        return 0;
    }
    int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int, const UserInfo&) override
    {
        codes.push_back(code);
        return 0;
    }
    int SendCommondToMonitor(uint32_t, int) override { return 0; }
    int SetPreview2Monitor(const void*, long, int) override { return 0; }
    long Count(uint32_t code) const { return std::count(codes.begin(), codes.end(), code); }
    std::vector<uint32_t> codes;
};

} // namespace qv::test
