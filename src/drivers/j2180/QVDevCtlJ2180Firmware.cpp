// The J2180's firmware check: the shared download of the escape-code classes (file choice,
// checks, download, the switch to the main firmware), then the factory-calibration set-up
// that must follow every creation.
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

QVResult QVDevCtlJ2180::DownloadFirmware()
{
    bool sent = false;
    if (QVResult r = Layer().DownloadFirmware(&sent))
        return r;
    // New firmware may come with other factory data: the copy is then read afresh.
    InitFactoryData(sent, true);
    return 0;
}

int16_t QVDevCtlJ2180::GetNalFileName(std::string* path, char* revision, bool* found)
{
    return Layer().GetNalFileName(path, revision, found);
}

int16_t QVDevCtlJ2180::ReadFirmwareFile(const std::string& path, escape::J620_FIRMWARE_TBL** table)
{
    return Layer().ReadFirmwareFile(path, table);
}

} // namespace qv
