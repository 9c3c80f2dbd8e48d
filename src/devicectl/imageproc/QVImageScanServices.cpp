#include "devicectl/imageproc/QVImageScanServices.h"

namespace qv {

QVImageScanServices* GetImageScanServices()
{
    return dynamic_cast<QVImageScanServices*>(g_pScanControllerServices);
}

} // namespace qv
