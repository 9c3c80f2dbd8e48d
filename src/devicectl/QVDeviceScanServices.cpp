/*
 * Reaches the scan job controller through the published services pointer and passes device changes
 * on to it.
 */
#include "devicectl/QVDeviceScanServices.h"

#include "devicectl/ProductTable.h"
#include "devicectl/QVUSBDriver.h"

namespace qv {

QVDeviceScanServices* GetDeviceScanServices()
{
    return dynamic_cast<QVDeviceScanServices*>(g_pScanControllerServices);
}

int HardwareTypeOfProductId(int productId)
{
    // The range is checked before the cast, because 0x11200 would otherwise narrow to 0x1200 and
    // could match another product.
    const QVProductRow* row = productId >= 0 && productId <= 0xFFFF ? FindProduct(uint16_t(productId)) : nullptr;
    return row ? row->hardwareType : -1;
}

void QVDeviceConnectCallback(bool added, void* driver)
{
    if (QVDeviceScanServices* services = GetDeviceScanServices())
        services->deviceChange(added, static_cast<QVUSBDriver*>(driver));
}

} // namespace qv
