// The HW400 plugged in again in the same home: its shading maps come from the cache pair
// the first connect wrote, read on the shading worker; the scanner is offered once they are
// in, and not at all when it is pulled out meanwhile.
#include "scan/ScanControllerFixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "drivers/overhead/QVDevCtlW730.h"
#include "drivers/overhead/ShadingFiles.h"
#include "platform/folders/Folders.h"
#include "sim/cmdblock/SimW730Model.h"

namespace qv::test {
namespace {

bool Offered(const RecordingUI& ui)
{
    return std::any_of(ui.changes.begin(), ui.changes.end(), [](const RecordingUI::Change& c) { return c.connect; });
}

class HW400SecondConnect : public ScanControllerTest {
protected:
    // The first connect: the maps read from the device, converted and cached, then offered;
    // the scanner then pulled out. Answers the cache pair's data file.
    std::filesystem::path FirstConnect()
    {
        Start();
        location = scanner->PlugInto(bus, 1, {3});
        EXPECT_TRUE(TurnUntil([&] { return Offered(ui); }));
        bus.Unplug(location);
        Drain();
        ui.changes.clear();
        std::filesystem::path data;
        for (const auto& entry :
             std::filesystem::directory_iterator(platform::ApplicationSupportFolder() / "Quorvane"))
            if (entry.path().extension() == ".SHD")
                data = entry.path();
        return data;
    }
    // Runs the main thread's tasks until done holds (up to 60 s: a conversion under the
    // sanitizers takes seconds).
    bool TurnUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 60000; ++i) {
            Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    QVDevCtlW730* Device() { return dynamic_cast<QVDevCtlW730*>(controller->m_W730DevCtl.get()); }

    std::shared_ptr<sim::SimCmdBlockScanner> scanner = std::make_shared<sim::SimCmdBlockScanner>(
        sim::SimW730Model::kProductId, std::make_unique<sim::SimW730Model>());
    uint32_t location = 0;
};

TEST_F(HW400SecondConnect, TheArrivalDoesNotWaitForTheCacheFileAndTheScannerIsOfferedOnceItIsRead)
{
    const std::filesystem::path data = FirstConnect();
    ASSERT_FALSE(data.empty());
    HeldFile held(data.string(), std::chrono::seconds(5));
    ASSERT_TRUE(held.Made());
    location = scanner->PlugInto(bus, 1, {3});
    Drain(); // the arrival, on this thread
    EXPECT_FALSE(held.Rescued()) << "the arrival waited for the cache file";
    ASSERT_NE(Device(), nullptr);
    EXPECT_TRUE(Device()->m_bDeviceCreated);
    EXPECT_FALSE(Offered(ui));
    // The shading worker is the one at the file.
    ASSERT_TRUE(held.Release(std::chrono::seconds(10)));
    EXPECT_TRUE(TurnUntil([&] { return Offered(ui); }));
    EXPECT_TRUE(controller->isAnyDeviceConnecting());
    EXPECT_GT(Device()->m_FirmImage.StoredWhiteHeader()->stInfo.nSizeX, 0);
}

TEST_F(HW400SecondConnect, PulledOutWhileItsCacheFileIsReadItIsNotOffered)
{
    const std::filesystem::path data = FirstConnect();
    ASSERT_FALSE(data.empty());
    HeldFile held(data.string(), std::chrono::seconds(5));
    ASSERT_TRUE(held.Made());
    location = scanner->PlugInto(bus, 1, {3});
    Drain();
    EXPECT_FALSE(held.Rescued());
    QVDevCtlW730* device = Device();
    ASSERT_NE(device, nullptr);
    bus.Unplug(location);
    Drain();
    ASSERT_TRUE(held.Release(std::chrono::seconds(10)));
    device->m_FirmImage.WaitW730Shading();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Drain();
    EXPECT_FALSE(Offered(ui));
    EXPECT_FALSE(controller->isAnyDeviceConnecting());
}

} // namespace
} // namespace qv::test
