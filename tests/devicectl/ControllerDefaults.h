// The scan job controller's answers about OCR and extension applications that no
// device-control test varies, for fakes of any of the controller's interfaces.
#pragma once

#include <cstdint>

#include "core/services/ScanControllerServices.h"

namespace qv::test {

template <class Services>
class ControllerDefaults : public Services {
public:
    bool finishSearchablePDF() override { return false; }
    QVExtAppManagerSettings extAppManagerSettings() override { return {}; }
    uint32_t ocrParamFlags() override { return 0; }
    bool isLanguagePackInstall(int) override { return false; }
    int getLanguageIDByLanguageSDKID(int) override { return 0; }
};

} // namespace qv::test
