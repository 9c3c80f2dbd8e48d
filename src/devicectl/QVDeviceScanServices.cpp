#include "devicectl/QVDeviceScanServices.h"

#include "devicectl/QVUSBDriver.h"

namespace qv {

QVDeviceScanServices* GetDeviceScanServices()
{
    return dynamic_cast<QVDeviceScanServices*>(g_pScanControllerServices);
}

int HardwareTypeOfProductId(int productId)
{
    static constexpr struct {
        int productId;
        int type;
    } kTable[] = {{0x1096, 0},  {0x10E6, 1},  {0x10F2, 2},  {0x10FE, 10}, {0x1155, 11}, {0x1135, 12},
                  {0x116F, 13}, {0x11A2, 14}, {0x128C, 15}, {0x114F, 16}, {0x132B, 16}, {0x1156, 20},
                  {0x117F, 21}, {0x11ED, 22}, {0x128D, 23}, {0x1200, 30}, {0x1447, 31}, {0x13F4, 32},
                  {0x128E, 40}};
    for (const auto& e : kTable)
        if (e.productId == productId)
            return e.type;
    return -1;
}

void QVDeviceConnectCallback(bool added, void* driver)
{
    if (QVDeviceScanServices* services = GetDeviceScanServices())
        services->deviceChange(added, static_cast<QVUSBDriver*>(driver));
}

} // namespace qv
