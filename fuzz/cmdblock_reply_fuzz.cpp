// Every reply of a first-generation scanner comes from the input, the data phase and the
// status block alike: a device on the virtual bus answers each read of the host with the
// next piece of the input while the driver runs the class's exchanges, each chosen by a
// byte of the input.
//
// Input: a set-up byte (bit 0 the device command log on, bit 1 the back face, bit 2 an
// automatic page size, bit 3 the first sheet), then, as often as the input lasts, an
// exchange byte and the replies that exchange reads. A reply is a two-byte big-endian
// length and that many bytes; length 0xFFFF answers the read with a time-out, 0xFFFE
// with a stalled pipe. Once the input runs out every read times out.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/services/LogMode.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/DiagnosticTexts.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/clock/VirtualClock.h"
#include "platform/usb/VirtualUsbBus.h"
#include "ReplyInput.h"

namespace {

using namespace qv;
using namespace qv::platform::usb;

constexpr uint16_t kProductId = 0x10E6;

using fuzz::InputReader;
using fuzz::ReplyDevice;

struct Bench {
    InputReader input;
    platform::usb::VirtualUsbBus bus;
    std::unique_ptr<QVUSBDriver> driver;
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

using Exchange = void (*)(QVDevCtl7342&, bool firstSheet);

template <typename T>
T Zeroed()
{
    T value{};
    return value;
}

const Exchange kExchanges[] = {
    [](QVDevCtl7342& d, bool) { auto info = Zeroed<QV7342_HARDWARE_INFO>(); d.GetHardwareInfo(&info); },
    [](QVDevCtl7342& d, bool) { d.DoCheckDeviceCondition(); },
    [](QVDevCtl7342& d, bool) { auto sense = Zeroed<QV7342_SENSE>(); d.RequestSense(&sense); },
    [](QVDevCtl7342& d, bool) { d.GetProperError(); },
    [](QVDevCtl7342& d, bool) { d.DoCheckReturnError(kQVErrCmdStatusNotGood); },
    [](QVDevCtl7342& d, bool) { bool pressed = false; d.DoButtonDectect(&pressed); },
    [](QVDevCtl7342& d, bool) { d.DoCheckScanReady(); },
    [](QVDevCtl7342& d, bool) { d.DoTryLampOn(); },
    [](QVDevCtl7342& d, bool) { auto p = Zeroed<QV7342_HOSEI_PARAMS>(); d.GetHoseiParams(&p); },
    [](QVDevCtl7342& d, bool) { auto o = Zeroed<QV7342_OFFSET>(); d.GetOffset(&o); },
    [](QVDevCtl7342& d, bool) { uint8_t a = 0, b = 0, c = 0; d.GetSelfTestDate(&a, &b, &c); },
    [](QVDevCtl7342& d, bool) { uint32_t a = 0, b = 0, c = 0; d.DoGetCount(&a, &b, &c); },
    [](QVDevCtl7342& d, bool) {
        char image[512];
        uint32_t received = 0;
        d.E2TRead(image, sizeof image, &received);
        Check(received <= cmdblock::kE2TReadMaxBytes, "memory image longer than the family sends");
    },
    // The memory image once more through the serial number and the device information.
    [](QVDevCtl7342& d, bool) { d.DoCreateDevice(); },
    [](QVDevCtl7342& d, bool) { auto info = Zeroed<QV_IMAGEDATA_INFO>(); d.GetImageDataInfo(cmdblock::kWindowFront, &info); },
    [](QVDevCtl7342& d, bool) { uint16_t length = 0; d.GetPaperLength(cmdblock::kWindowBack, &length); },
    [](QVDevCtl7342& d, bool first) { auto info = Zeroed<QV_IMAGEDATA_INFO>(); d.DoAdjustmentAfterPageScan(first, &info); },
    [](QVDevCtl7342& d, bool) {
        char *front = nullptr, *back = nullptr;
        uint32_t frontSize = 0, backSize = 0;
        const QVResult r = d.DoGetImageData(&front, &frontSize, &back, &backSize);
        // A failed read hands on no data; a page read whole hands on all of it.
        Check(r == 0 ? front != nullptr : front == nullptr && frontSize == 0, "image data against its result");
        std::free(front);
        std::free(back);
    },
    [](QVDevCtl7342& d, bool first) { bool paperEnd = false; d.DoLoadPaper(&first, &paperEnd); },
    [](QVDevCtl7342& d, bool) { d.DoADFCheck(); },
};
constexpr size_t kExchangeCount = sizeof kExchanges / sizeof kExchanges[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The command log and the console lines stay in a home of their own.
    static std::string home = [] {
        char dir[] = "/tmp/qv-cmdblock-fuzz-XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp");
    }();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, home.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
    // Sleeps and time-outs run on virtual time; lock names are numbered apart from other processes.
    static platform::ScopedVirtualClock clock;
    g_uiLockID = uint32_t(getpid()) * 64;
    static Bench bench;
    g_bench = &bench;
    const uint32_t location = bench.bus.Plug(std::make_shared<ReplyDevice>(bench.input, kProductId), 1, {2}).locationId;
    bench.driver = std::make_unique<QVUSBDriver>(0, &bench.bus);
    bench.driver->m_usProductID = kProductId;
    bench.driver->m_ulLocationID = location;
    if (bench.driver->OpenDevice() != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bench& bench = *g_bench;
    bench.input.Reset({data, size});
    const uint8_t setup = bench.input.Byte();
    LOG_MODE = (setup & 1) ? 1 : 0;
    QVDevCtl7342 dev;
    dev.m_pobjQVUSBDriver = bench.driver.get();
    dev.m_ucHardWareType = 1;
    dev.m_bDeviceCreated = true;
    dev.m_stProp.SCAN_FACE = (setup & 2) ? 2 : 3;
    dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = 300;
    dev.m_stProp.PAGES_SIZE_CODE = (setup & 4) ? cmdblock::kPageAuto : cmdblock::kPageA4;
    const bool firstSheet = (setup & 8) != 0;
    while (!bench.input.Empty())
        kExchanges[bench.input.Byte() % kExchangeCount](dev, firstSheet);
    dev.m_pobjQVUSBDriver = nullptr;
    LOG_MODE = 0;
    return 0;
}
