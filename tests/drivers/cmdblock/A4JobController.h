// A scan job controller that knows one paper size: code 1, A4.
#pragma once

#include "devicectl/scanjob/ScanJobFakes.h"

namespace qv::test {

class A4JobController : public FakeScanJobController {
public:
    int paperSize(uint32_t code, uint32_t, double* width, double* height) override
    {
        if (code != 1)
            return -1;
        *width = 210;
        *height = 297;
        return 0;
    }
};

} // namespace qv::test
