// The first-generation option block of a page as the page processing hands it to the
// device class, inside the page's image parameters.
#pragma once

#include "devicectl/QVDevCtlRecords.h"
#include "drivers/cmdblock/CmdBlockRecords.h"

namespace qv {

// The option block in params; null when the page carries none.
const QV7342_OPTION_PARAMS* OptionOfParams(const QV_IMAGE_PARAMS* params);

} // namespace qv
