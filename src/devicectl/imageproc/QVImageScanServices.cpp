#include "devicectl/imageproc/QVImageScanServices.h"

#include <atomic>

namespace qv {
namespace {
std::atomic<QVImageScanServices*> g_installed{nullptr};
}

QVImageScanServices* GetImageScanServices()
{
    if (auto* s = dynamic_cast<QVImageScanServices*>(g_pScanControllerServices))
        return s;
    return g_installed.load(std::memory_order_acquire);
}

void SetImageScanServices(QVImageScanServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

// A controller that keeps no halves still owns what it is given.
void QVImageScanServices::setA3Image(QVIMG* image, ImageDescriptionHandle desc)
{
    (void)desc;
    QvSvcDisposeQVIMG(image);
}

} // namespace qv
