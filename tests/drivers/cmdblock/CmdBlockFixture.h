// A first-generation device object bound to a simulated scanner on the virtual bus, with
// a recording scan job controller, a virtual clock and a fresh home folder. Every test
// ends by checking that the scanner accepted everything the driver sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ButtonRecordingServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/clock/VirtualClock.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "support/TempHome.h"

namespace qv::test {

template <typename Device>
class CmdBlockTestT : public ::testing::Test {
protected:
    explicit CmdBlockTestT(uint8_t hardwareType = 1) : m_hardwareType(hardwareType) {}

    void SetUp() override
    {
        scanner = std::make_shared<sim::SimCmdBlockScanner>(m_hardwareType);
        const uint32_t location = scanner->PlugInto(bus, 1, {2});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = sim::SimCmdBlockModel::ProductIdOf(m_hardwareType);
        driver->m_ulLocationID = location;
        services.hardware = m_hardwareType;
        dev.m_pobjQVUSBDriver = driver.get();
        dev.m_ucHardWareType = m_hardwareType;
    }

    void TearDown() override
    {
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        if (dev.m_bDeviceCreated)
            dev.ReleaseDevice();
    }

    // Opens the transport and marks the device created without the creation steps.
    void OpenTransportOnly()
    {
        ASSERT_EQ(driver->OpenDevice(), 0u);
        dev.m_bDeviceCreated = true;
    }

    sim::SimCmdBlockModel& Model() { return scanner->Model(); }

    TempHome home;
    platform::ScopedVirtualClock clock;
    ButtonRecordingServices services;
    platform::usb::VirtualUsbBus bus;
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    Device dev;

private:
    uint8_t m_hardwareType;
};

using CmdBlockTest = CmdBlockTestT<QVDevCtl7342>;

} // namespace qv::test
