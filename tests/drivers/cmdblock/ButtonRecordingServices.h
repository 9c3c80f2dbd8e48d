// Scan services that record which device reported a scan-button press.
#pragma once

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
    std::vector<QVDevCtl*> clicks;
};

} // namespace qv::test
