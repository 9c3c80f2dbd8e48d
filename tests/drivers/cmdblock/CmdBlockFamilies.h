// The command-block families as the tests see them: each family's simulated scanner and
// device class, and a fixture that binds one device object to one simulated scanner on the
// virtual bus. A family added later joins every suite that runs over the table by one row.
// The conformance scenarios bind these families through tests/drivers/ConformanceFamilies.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ButtonRecordingServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "drivers/cmdblock/QVDevCtlJ840.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "drivers/cmdblock/QVDevCtlJ860.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "platform/clock/VirtualClock.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/cmdblock/SimJ3960Model.h"
#include "sim/cmdblock/SimJ840Model.h"
#include "sim/cmdblock/SimJ860Model.h"
#include "sim/cmdblock/SimW730Model.h"
#include "support/TempHome.h"

namespace qv::test {

struct CmdBlockFamily {
    const char* name;
    uint16_t productId;
    uint8_t hardwareType;
    // The device sends the faces of a duplex sheet as two streams (else front above back).
    bool separateFaces;
    // The width of the scanned area, mm.
    double scanWidthMm;
    // A command-log name a job of this family writes beyond the first generation's; nullptr: none.
    const char* extraLogName;
    std::function<std::shared_ptr<sim::SimCmdBlockScanner>()> makeScanner;
    std::function<std::unique_ptr<QVDevCtl7342>()> makeDevice;
    // A job switches the lamp on before its first sheet (the kT900 and kT300 have no lamp step).
    bool lampStep = true;
};

// A J3960 object as the scan job controller makes it: the product id comes first.
inline std::unique_ptr<QVDevCtl7342> J3960Device(uint16_t productId)
{
    auto dev = std::make_unique<QVDevCtlJ3960>();
    dev->setProductID(productId);
    return dev;
}

inline const std::vector<CmdBlockFamily>& CmdBlockFamilies()
{
    static const std::vector<CmdBlockFamily> families{
        {"FirstGeneration", 0x10E6, 1, false, 10624 / 1200.0 * 25.4, nullptr,
         [] { return std::make_shared<sim::SimCmdBlockScanner>(uint8_t(1)); },
         [] { return std::make_unique<QVDevCtl7342>(); }},
        {"J840", 0x10FE, 10, false, 10448 / 1200.0 * 25.4, nullptr,
         [] { return std::make_shared<sim::SimCmdBlockScanner>(0x10FE, std::make_unique<sim::SimJ840Model>(0x10FE)); },
         [] { return std::make_unique<QVDevCtlJ840>(); }},
        {"J860", 0x11A2, 14, true, 10448 / 1200.0 * 25.4, "Set PreRead Mode",
         [] { return std::make_shared<sim::SimCmdBlockScanner>(0x11A2, std::make_unique<sim::SimJ860Model>(0x11A2)); },
         [] { return std::make_unique<QVDevCtlJ860>(); }},
        {"kT900", 0x132B, 16, true, 10448 / 1200.0 * 25.4, "Paper End Check",
         [] { return std::make_shared<sim::SimCmdBlockScanner>(0x132B, std::make_unique<sim::SimJ3960Model>(0x132B)); },
         [] { return J3960Device(0x132B); }, false},
        {"kT300", 0x13F4, 32, false, 10368 / 1200.0 * 25.4, "Paper End Check",
         [] { return std::make_shared<sim::SimCmdBlockScanner>(0x13F4, std::make_unique<sim::SimJ3960Model>(0x13F4)); },
         [] { return J3960Device(0x13F4); }, false},
        // The overhead book scanner scans one page at a time in its own loop.
        {"HW400", 0x128E, 40, false, 22288 / 1200.0 * 25.4, nullptr,
         [] { return std::make_shared<sim::SimCmdBlockScanner>(0x128E, std::make_unique<sim::SimW730Model>()); },
         [] { return std::make_unique<QVDevCtlW730>(); }, false},
    };
    return families;
}

inline const CmdBlockFamily& FamilyNamed(const std::string& name)
{
    for (const CmdBlockFamily& f : CmdBlockFamilies())
        if (name == f.name)
            return f;
    throw std::invalid_argument(name);
}

// One device object of a family on its simulated scanner; every test ends by checking
// that the scanner accepted everything the driver sent.
class FamilyBinding {
public:
    explicit FamilyBinding(const CmdBlockFamily& family, uint16_t productId = 0, uint8_t hardwareType = 0)
        : family(family)
    {
        productId = productId ? productId : family.productId;
        hardwareType = hardwareType ? hardwareType : family.hardwareType;
        scanner = productId == family.productId ? family.makeScanner() : nullptr;
        if (!scanner) {
            if (family.separateFaces)
                scanner = std::make_shared<sim::SimCmdBlockScanner>(productId, std::make_unique<sim::SimJ860Model>(productId));
            else
                scanner = std::make_shared<sim::SimCmdBlockScanner>(productId, std::make_unique<sim::SimJ840Model>(productId));
        }
        dev = family.makeDevice();
        const uint32_t location = scanner->PlugInto(bus, 1, {2});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = productId;
        driver->m_ulLocationID = location;
        services.hardware = hardwareType;
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = hardwareType;
    }

    ~FamilyBinding()
    {
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << family.name << " scanner refused: " << e;
        if (dev->m_bDeviceCreated)
            dev->ReleaseDevice();
    }

    // Opens the transport and marks the device created without the creation steps.
    void OpenTransportOnly()
    {
        ASSERT_EQ(driver->OpenDevice(), 0u);
        dev->m_bDeviceCreated = true;
    }

    sim::SimCmdBlockModel& Model() { return scanner->Model(); }
    sim::SimJ860Model& J860Model() { return dynamic_cast<sim::SimJ860Model&>(scanner->Model()); }
    sim::SimJ3960Model& J3960Model() { return dynamic_cast<sim::SimJ3960Model&>(scanner->Model()); }

    const CmdBlockFamily& family;
    ButtonRecordingServices services;
    platform::usb::VirtualUsbBus bus;
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    std::unique_ptr<QVDevCtl7342> dev;
};

// A fixture of one family with a fresh home folder and a virtual clock.
template <const char* Name, typename Device>
class FamilyTest : public ::testing::Test {
protected:
    void SetUp() override { binding = std::make_unique<FamilyBinding>(FamilyNamed(Name)); }
    void TearDown() override { binding.reset(); }

    // Rebinds the device to another product of the family.
    void Rebind(uint16_t productId, uint8_t hardwareType)
    {
        binding.reset();
        binding = std::make_unique<FamilyBinding>(FamilyNamed(Name), productId, hardwareType);
    }

    Device& Dev() { return dynamic_cast<Device&>(*binding->dev); }
    sim::SimCmdBlockModel& Model() { return binding->Model(); }

    // A product the device is bound to, the product text its scanner answers (nullptr: its
    // own) and what the device-condition check returns.
    struct IdentityCase {
        uint16_t productId;
        uint8_t hardware;
        const char* product;
        QVResult expected;
    };
    void ExpectIdentities(std::span<const IdentityCase> cases)
    {
        for (const IdentityCase& c : cases) {
            Rebind(c.productId, c.hardware);
            if (c.product)
                Model().SetProduct(c.product);
            binding->OpenTransportOnly();
            EXPECT_EQ(Dev().DoCheckDeviceCondition(), c.expected) << std::hex << c.productId;
        }
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    std::unique_ptr<FamilyBinding> binding;
};

// One command the host sent: its command block and the data that followed it.
struct SentCommand {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;
};

// The commands with this operation code the scanner received, in order.
inline std::vector<SentCommand> SentCommands(const sim::SimDevice& scanner, uint8_t opcode)
{
    const auto blocks = scanner.Received();
    auto isCommand = [](const std::vector<uint8_t>& b) { return b.size() == 31 && b[0] == 'C'; };
    std::vector<SentCommand> out;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!isCommand(blocks[i]) || blocks[i][19] != opcode)
            continue;
        SentCommand c{{blocks[i].begin() + 19, blocks[i].end()}, {}};
        if (i + 1 < blocks.size() && !isCommand(blocks[i + 1]))
            c.data = blocks[i + 1];
        out.push_back(std::move(c));
    }
    return out;
}

inline constexpr char kJ840[] = "J840";
inline constexpr char kJ860[] = "J860";
inline constexpr char kKT900[] = "kT900";
inline constexpr char kKT300[] = "kT300";
inline constexpr char kHW400[] = "HW400";

} // namespace qv::test
