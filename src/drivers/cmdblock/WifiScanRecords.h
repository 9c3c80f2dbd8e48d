// The records the Wi-Fi class sends before a scan, as plain functions over the property
// block: the pre-read record, the scan parameter block and the window descriptor (with its
// JPEG quality from the application's switches).
#pragma once

#include <cstdint>

#include "devicectl/QVDevCtlRecords.h"
#include "drivers/cmdblock/CmdBlockRecords.h"
#include "platform/wifi/WifiRecords.h"

namespace qv::cmdblock {

// The five JPEG-quality switches of the application's information file (0 when missing).
struct WifiJpegSwitches {
    int64_t autoQuality = 0, q150 = 0, q200 = 0, q300 = 0, q600 = 0;
};
WifiJpegSwitches ReadWifiJpegSwitches();

// False for a page-size code the model does not take (nothing is to be sent).
bool MakeWifiPreRead(const QV_PROP_BLOCK& prop, uint8_t hardwareType, platform::QvWifiPreReadRecord* out);
// continueFeeding: the running scan's continued-feeding switch.
platform::QvWifiParamsBlock MakeWifiParams(const QV_PROP_BLOCK& prop, uint8_t hardwareType,
                                           const QV7342_WINDOW_INFO* front, int32_t continueFeeding,
                                           const WifiJpegSwitches& jpeg);
platform::_QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor MakeWifiWindowDescriptor(
    const QV7342_WINDOW_INFO& front, const QV_PROP_BLOCK& prop, uint8_t hardwareType, const WifiJpegSwitches& jpeg);

} // namespace qv::cmdblock
