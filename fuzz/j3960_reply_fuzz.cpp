// The kT900 and kT300 replies the J3960 class decodes, each from the input: the first byte
// picks the parser (and its model and cloud switch), the rest is the reply as the device
// or the controller's fix-up table would hand it over.
//
// Input: a selector byte (bits 0-1 the parser: hardware status, USB page, serial-number
// answer, fix-up table; bit 2 the kT300; bits 3-4 the cloud switch; bit 5 a "DeviceOccupy"
// override), then the reply bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "drivers/cmdblock/J3960Codec.h"

namespace {

using namespace qv;
using namespace qv::cmdblock;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::span<const uint8_t> reply(data + 1, size - 1);
    switch (selector & 3) {
    case 0: {
        J3960StatusContext context;
        context.kT300 = (selector & 4) != 0;
        context.disableCloud = (selector >> 3) & 3;
        if (selector & 0x20)
            context.occupyOverride = (selector & 0x40) != 0;
        QV3960_HARDWARE_STATUS status;
        DecodeJ3960HardwareStatus(reply, context, &status);
        const uint32_t state = BatteryState(status);
        Check(state == 1 || state == 3 || state == 4, "battery state");
        if (!context.kT300)
            Check(!status.bPaperSet && status.slBatteryLevel == 0, "kT300 fields on another model");
        break;
    }
    case 1: {
        J3960_DEVICE_STATUS status;
        bool gmt = false;
        DecodeUsbInfoPage(reply, &status, &gmt);
        Check(status.usUSBVersion == 0 || status.usUSBVersion == 0x0300 || status.usUSBVersion == 0x0200 ||
                  status.usUSBVersion == 0x0101,
              "USB version");
        break;
    }
    case 2: {
        if (reply.size() < kDeviceIdReplySize)
            break;
        char text[11];
        SerialText(reply.first<kDeviceIdReplySize>(), text);
        Check(std::memchr(text, '\0', sizeof text) != nullptr, "serial text terminated");
        break;
    }
    default: {
        CSVDeviceInfo record;
        std::memcpy(record.szKey, "KT3A012345", 11);
        const int r = FixupTableLookup(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()),
                                       &record);
        Check(r == 0 || r == 1, "fix-up result");
        break;
    }
    }
    return 0;
}
