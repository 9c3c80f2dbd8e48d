// A device object of the test class bound to a transport whose simulated scanner sits on
// a virtual bus, with a colour profile in a private resources folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "FakeDevCtl.h"
#include "FakeScanServices.h"
#include "devicectl/QVUSBDriver.h"
#include "platform/clock/VirtualClock.h"
#include "sim/usb/SimDevice.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace qv::test {

class DevCtlFixture : public TempHomeTest {
protected:
    void SetUp() override
    {
        resources = home.path() / "resources";
        std::filesystem::create_directories(resources);
        m_env.Set("QV_RESOURCES_DIR", resources.string());
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsSaveProfileToFile(srgb, (resources / "test.icc").c_str());
        cmsCloseProfile(srgb);
    }
    void TearDown() override
    {
        if (dev.m_bDeviceCreated)
            dev.ReleaseDevice();
    }

    // Plugs a scanner of product at port 1 and binds a driver to it.
    void Attach(uint16_t product, uint8_t hardwareType)
    {
        sim = std::make_shared<sim::SimDevice>(product);
        uint32_t location = sim->PlugInto(bus, 1, {1});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = product;
        driver->m_ulLocationID = location;
        dev.m_ucHardWareType = hardwareType;
        ASSERT_EQ(dev.Initialize(driver.get()), 0u);
    }

    platform::ScopedVirtualClock clock;
    FakeScanServices services;
    platform::usb::VirtualUsbBus bus;
    std::filesystem::path resources;
    std::shared_ptr<sim::SimDevice> sim;
    std::unique_ptr<QVUSBDriver> driver;
    FakeDevCtl dev;

private:
    ScopedEnv m_env;
};

} // namespace qv::test
