/*
 * Resolves the job controller afresh on each lookup, a dynamic_cast of the published object
 * winning over the installed pointer. The release store pairs with the acquire load, so a reader
 * sees a fully built object.
 */
#include "devicectl/scanjob/QVScanJobServices.h"

#include <atomic>

#include "core/services/ScanControllerServices.h"

namespace qv {

namespace {
std::atomic<QVScanJobServices*> g_installed{nullptr};
}

QVScanJobServices* GetScanJobServices()
{
    if (auto* s = dynamic_cast<QVScanJobServices*>(g_pScanControllerServices))
        return s;
    return g_installed.load(std::memory_order_acquire);
}

void SetScanJobServices(QVScanJobServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

void ReportJobError(QVResult code)
{
    if (QVScanJobServices* job = GetScanJobServices())
        job->occurScanError(code);
}

} // namespace qv
