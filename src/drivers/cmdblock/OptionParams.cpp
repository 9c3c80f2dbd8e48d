// The option block inside a page's image parameters; see OptionParams.h.
#include "drivers/cmdblock/OptionParams.h"

#include "devicectl/scanjob/ScanJobImaging.h"

namespace qv {

const QV7342_OPTION_PARAMS* OptionOfParams(const QV_IMAGE_PARAMS* params)
{
    return params ? static_cast<const QV7342_OPTION_PARAMS*>(params->pOptionParams) : nullptr;
}

} // namespace qv
