#include "devicectl/scanjob/QVScanJobServices.h"

#include "core/services/ScanControllerServices.h"

namespace qv {

QVScanJobServices* GetScanJobServices() { return dynamic_cast<QVScanJobServices*>(g_pScanControllerServices); }

void ReportJobError(QVResult code)
{
    if (QVScanJobServices* job = GetScanJobServices())
        job->occurScanError(code);
}

} // namespace qv
