// The J620 class as a whole: its state after construction, initialisation with the
// resources the build makes, and the slots that do nothing for this family.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "drivers/escape/QVDevCtlJ620.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

// No scanner is opened here, so every value checked comes from construction alone.
TEST(J620Class, StartsWithItsDefaults)
{
    auto dev = std::make_unique<QVDevCtlJ620>();
    EXPECT_EQ(dev->m_stControlPara.ucCompType, 0x81);
    EXPECT_EQ(dev->m_stControlPara.ucCompArg, 5);
    EXPECT_FALSE(dev->m_stControlPara.bReverseColor);
    EXPECT_EQ(dev->m_stCalibration.nLastSendAGC_SHD, -1);
    EXPECT_FALSE(dev->m_stCalibration.stShdPrm[3].bEnable);
    EXPECT_STREQ(dev->m_szFirmRevision, "");
    EXPECT_EQ(dev->m_usPRNUValid, 0);
    EXPECT_EQ(dev->m_stUSBInfo.USBPower, 0);
    // Both ends of the 16-bit id range and two ids between them are refused, with one code for
    // reads and another for writes.
    for (uint16_t id : {0, 1, 0x55, 0xFFFF}) {
        QV_PROPVALUE value{};
        EXPECT_EQ(dev->DoReadCustProps(id, &value), 0xD0030003u);
        EXPECT_EQ(dev->DoWriteCustProp(id, value), 0xD0030005u);
    }
    for (uint32_t size : {0u, 1u, 0x8001u, 0xFFFFFFFFu})
        EXPECT_FALSE(dev->IsA3CarrierSheetSize(size));
    EXPECT_EQ(dev->DoReleaseDevice(), 0u);
    // Nothing reaches a device that was not created.
    EXPECT_EQ(dev->DoCheckScanReady(), 0xD0010003u);
}

TEST(J620Class, InitialisationHandsOverTheProfileEvenWhenATableIsMissing)
{
    auto dev = std::make_unique<QVDevCtlJ620>();
    std::string profile;
    ASSERT_EQ(dev->DoInitailize(&profile), 0u);
    EXPECT_EQ(profile, "Quorvane J620.icm");
    EXPECT_NE(dev->m_pDocGammaLUT, nullptr);
    EXPECT_NE(dev->m_pBizCardGammaLUT, nullptr);
    // The variable must be set before the test runs, since a path cannot be built from a null
    // pointer. The path keeps its own copy of the text, so it has to be taken before the variable
    // is changed below.
    const auto resources = std::filesystem::path(std::getenv("QV_RESOURCES_DIR"));
    EXPECT_TRUE(std::filesystem::exists(resources / profile));
    EXPECT_TRUE(std::filesystem::is_directory(resources / "Firmware"));

    // The same call is repeated with the resources directory pointing at a temporary home. It
    // reports 0xF0000001 but still fills in the profile name, so callers may find a name even when
    // the result is an error.
    TempHome home;
    ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", home.path().string());
    auto bare = std::make_unique<QVDevCtlJ620>();
    std::string name;
    EXPECT_EQ(bare->DoInitailize(&name), 0xF0000001u);
    EXPECT_EQ(name, "Quorvane J620.icm");
}

} // namespace
} // namespace qv::test
