#include "devicectl/scanjob/QVScanJobServices.h"

#include "core/services/ScanControllerServices.h"

namespace qv {

QVScanJobServices* GetScanJobServices() { return dynamic_cast<QVScanJobServices*>(g_pScanControllerServices); }

} // namespace qv
