#include "devicectl/imageproc/QVImageScanServices.h"

namespace qv {

QVImageScanServices* GetImageScanServices()
{
    return dynamic_cast<QVImageScanServices*>(g_pScanControllerServices);
}

// A controller that keeps no halves still owns what it is given.
void QVImageScanServices::setA3Image(QVIMG* image, ImageDescriptionHandle desc)
{
    (void)desc;
    QvSvcDisposeQVIMG(image);
}

} // namespace qv
