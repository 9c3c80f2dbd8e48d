// Every byte an escape-code scanner sends comes from the input, status bytes and replies
// alike: a device on the virtual bus answers each read of the host with the next piece of
// the input while the J620 class runs its exchanges, each chosen by a byte of the input.
//
// Input: a set-up byte (bit 0 a scan job runs, bit 1 the J620M's product id), then, as
// often as the input lasts, an exchange byte and the replies that exchange reads. A reply
// is a two-byte big-endian length and that many bytes; length 0xFFFF answers the read with
// a time-out, 0xFFFE with a stalled pipe. Once the input runs out every read times out.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "FuzzLog.h"
#include "core/log/TraceDump.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "platform/clock/VirtualClock.h"
#include "platform/syslog/SysLog.h"
#include "platform/usb/VirtualUsbBus.h"
#include "ReplyInput.h"

namespace {

using namespace qv;
using namespace qv::platform::usb;

using fuzz::InputReader;
using fuzz::ReplyDevice;

struct Bench {
    InputReader input;
    VirtualUsbBus bus;
    std::unique_ptr<QVUSBDriver> driver[2];
};
Bench* g_bench = nullptr;

// A broken promise of the driver: stop, so that libFuzzer keeps the input.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

using Exchange = void (*)(QVDevCtlJ620&);
const Exchange kExchanges[] = {
    [](QVDevCtlJ620& d) { J620_DEVICE_STATUS s{}; d.GetHardwareStatus(&s); },
    [](QVDevCtlJ620& d) {
        J620_HARDWARE_INFO info;
        if (d.GetHardwareInfo(&info) == 0)
            Check(std::strlen(d.m_szFirmRevision) <= 4, "revision longer than four characters");
    },
    [](QVDevCtlJ620& d) { J620_ADF_INFO info{}; d.GetADFInformation(&info); },
    [](QVDevCtlJ620& d) { _J620_THERMISTOR_INFO t; d.GetThermistor(&t); },
    [](QVDevCtlJ620& d) {
        char image[512];
        uint32_t copied = 0;
        d.E2TRead(image, sizeof image, &copied);
        Check(copied <= 256, "memory image longer than the device holds");
    },
    [](QVDevCtlJ620& d) { d.LampControl(true); },
    [](QVDevCtlJ620& d) { const char b[2] = {1, 2}; d.E2TWrite(48, 2, b); },
    [](QVDevCtlJ620& d) { d.SwitchFirmware(1); },
    [](QVDevCtlJ620& d) { d.CancelScan(); },
    [](QVDevCtlJ620& d) { d.DoCheckDeviceCondition(); },
    [](QVDevCtlJ620& d) { d.GetParamsFromEEPROM(); },
    [](QVDevCtlJ620& d) {
        d.m_stParaFromEEPROM.u8PrnuVersion = 1;
        std::memcpy(d.m_szFirmRevision, "0B01", 5);
        d.Load_PRNU();
    },
    [](QVDevCtlJ620& d) { uint32_t a = 0, b = 0, c = 0; d.DoGetCount(&a, &b, &c); },
    [](QVDevCtlJ620& d) {
        uint8_t image[64];
        uint32_t got = 0;
        if (d.GetImageDataCmd() == 0)
            d.GetImageData(image, sizeof image, &got);
        Check(got <= sizeof image, "bare read longer than asked");
    },
    // Creation: with no firmware file the firmware step ends at once or uses what runs.
    [](QVDevCtlJ620& d) { d.DoCreateDevice(); },
};
constexpr size_t kExchangeCount = sizeof kExchanges / sizeof kExchanges[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzLog();
    // Nearly every input ends an exchange in an error: its event lines go nowhere and its
    // ring dump stays out of the files, or the logging would cost more than the input.
    platform::SetSystemLogSink([](int, std::string_view) {});
    strTrcOutTo = 2;
    static platform::ScopedVirtualClock clock;
    g_uiLockID = uint32_t(getpid()) * 64;
    // An empty firmware folder of the fuzz home: no image ever goes anywhere.
    const auto folder = fuzz::FuzzHome() / "Firmware";
    std::filesystem::create_directories(folder);
    escape::SetFirmwareFolder(folder);
    static Bench bench;
    g_bench = &bench;
    const uint16_t ids[2] = {0x1156, 0x117F};
    for (int i = 0; i < 2; ++i) {
        const uint8_t port = uint8_t(2 + i);
        const uint32_t location = bench.bus.Plug(std::make_shared<ReplyDevice>(bench.input, ids[i]), 1, {port}).locationId;
        bench.driver[i] = std::make_unique<QVUSBDriver>(0, &bench.bus);
        bench.driver[i]->m_usProductID = ids[i];
        bench.driver[i]->m_ulLocationID = location;
        if (bench.driver[i]->OpenDevice() != 0)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bench& bench = *g_bench;
    bench.input.Reset({data, size});
    const uint8_t setup = bench.input.Byte();
    auto dev = std::make_unique<QVDevCtlJ620>();
    dev->m_pobjQVUSBDriver = bench.driver[(setup & 2) ? 1 : 0].get();
    dev->m_ucHardWareType = (setup & 2) ? 21 : 20;
    dev->m_bDeviceCreated = true;
    dev->m_bScanning = (setup & 1) != 0;
    while (!bench.input.Empty())
        kExchanges[bench.input.Byte() % kExchangeCount](*dev);
    dev->m_bScanning = false;
    dev->m_pobjQVUSBDriver = nullptr;
    return 0;
}
