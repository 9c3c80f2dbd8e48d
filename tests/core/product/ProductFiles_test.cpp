/*
 * Checks what is read from the surroundings of the program: a host number from the folder of
 * network interfaces, and settings from property lists. The host tests build that folder from
 * small files and expect the six address bytes at the top of a 64-bit number, above 16 zero bits.
 * The plist tests write a file, call the getter and often write the file again, so a getter that
 * kept its first answer would fail them.
 */
#include "core/product/HostId.h"
#include "core/product/ProductPlists.h"

#include <gtest/gtest.h>

#include "platform/folders/Folders.h"
#include "support/TempHome.h"
#include "support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;

// Lays out an interface as Linux does under its net class folder, one file per attribute, each
// ending in a newline. Type 1 is Ethernet.
void AddInterface(const fs::path& net, const std::string& name, const std::string& mac, int type = 1)
{
    qv::test::WriteFile(net / name / "address", mac + "\n");
    qv::test::WriteFile(net / name / "type", std::to_string(type) + "\n");
}

TEST(HostId, FirstInterfaceWithAddressByName)
{
    qv::test::TempHome home;
    fs::path net = home.path() / "net";
    EXPECT_EQ(qv::HostIdFromNetFolder(net), qv::kNoHostId); // no folder at all
    fs::create_directories(net);
    EXPECT_EQ(qv::HostIdFromNetFolder(net), qv::kNoHostId);

    AddInterface(net, "lo", "00:00:00:00:00:00", 772);
    AddInterface(net, "aaa-loop", "02:11:22:33:44:55", 772); // loopback type, any name
    AddInterface(net, "dummy0", "00:00:00:00:00:00");       // no hardware address
    AddInterface(net, "wlan0", "02:00:00:aa:bb:cc");
    // Names are taken in order, and the three before wlan0 are passed over. 02:00:00:aa:bb:cc
    // becomes 0x020000AABBCC, moved up by 16 bits.
    EXPECT_EQ(qv::HostIdFromNetFolder(net), 0x020000AABBCC0000ull);

    AddInterface(net, "eth0", "8e:4e:AD:00:a8:73"); // sorts before wlan0
    EXPECT_EQ(qv::HostIdFromNetFolder(net), 0x8E4EAD00A8730000ull);

    // Its name sorts before eth0, so taking its five bytes as an address would change the result.
    AddInterface(net, "bad0", "8e:4e:ad:00:a8"); // malformed: skipped
    EXPECT_EQ(qv::HostIdFromNetFolder(net), 0x8E4EAD00A8730000ull);
}

// Bridges and virtual interfaces sort before the wired one by name, but their addresses
// change when they are made again: an interface backed by a device wins.
TEST(HostId, InterfaceBackedByADeviceWins)
{
    qv::test::TempHome home;
    fs::path net = home.path() / "net";
    fs::path devices = home.path() / "devices";
    AddInterface(net, "br-4f2a", "02:42:0a:00:00:01");
    AddInterface(net, "docker0", "02:42:0a:00:00:02");
    AddInterface(net, "enp3s0", "8e:4e:ad:00:a8:73");
    AddInterface(net, "veth1a2b", "02:42:0a:00:00:03");
    AddInterface(net, "wlp2s0", "02:00:00:aa:bb:cc");
    EXPECT_EQ(qv::HostIdFromNetFolder(net), 0x02420A0000010000ull); // no device anywhere: by name

    struct Case {
        const char* backed;
        uint64_t want;
    };
    // The order of the cases matters because the links stay: first wlp2s0 alone is backed and
    // beats names that sort before it, then both are backed and enp3s0 wins by name.
    for (const Case& c : {Case{"wlp2s0", 0x020000AABBCC0000ull}, Case{"enp3s0", 0x8E4EAD00A8730000ull}}) {
        fs::create_directories(devices / c.backed);
        fs::create_directory_symlink(devices / c.backed, net / c.backed / "device");
        EXPECT_EQ(qv::HostIdFromNetFolder(net), c.want) << c.backed;
    }
    fs::remove(net / "enp3s0/address"); // a backed interface without an address is passed over
    EXPECT_EQ(qv::HostIdFromNetFolder(net), 0x020000AABBCC0000ull);
}

class ProductPlists : public qv::test::TempHomeTest {
protected:
    // The folder doesn't have to exist: the first checks of BundleSwitches run before anything is
    // written there and expect the switches to be off.
    void SetUp() override { env.Set("QV_RESOURCES_DIR", (home.path() / "res").string()); }
    qv::test::ScopedEnv env;
    void Write(const fs::path& file, PlistDictionary d) { qv::test::WriteFile(file, PlistValue(std::move(d)).toXml()); }
    fs::path Manager() { return qv::platform::LocalApplicationSupportFolder() / "KYR/Quorvane/Manager"; }
};

TEST_F(ProductPlists, CloudSwitchOnlyForExactlyOne)
{
    EXPECT_EQ(qv::IsQvCloudDisabledInPlist(), 0);
    // A real 1.0 counts as one, but the string "1" doesn't, and neither does another non-zero
    // number.
    const std::pair<PlistValue, int> cases[] = {{1, 1}, {2, 0}, {0, 0}, {"1", 0}, {1.0, 1}};
    for (const auto& [value, want] : cases) {
        Write(Manager() / "Config/Manager.plist", {{"DisableQvCloud", value}});
        EXPECT_EQ(qv::IsQvCloudDisabledInPlist(), want);
    }
    // A file that can't be parsed gives the same answer as no file.
    qv::test::WriteFile(Manager() / "Config/Manager.plist", "not a plist");
    EXPECT_EQ(qv::IsQvCloudDisabledInPlist(), 0);
}

TEST_F(ProductPlists, BundleSwitches)
{
    EXPECT_EQ(qv::getDoUSMMode(), 0);
    EXPECT_FALSE(qv::getMobileDebugMode());
    EXPECT_FALSE(qv::getMobileOccupyStatus());

    Write(home.path() / "res/QVImg.plist", {{"DoUSM", 3}});
    EXPECT_EQ(qv::getDoUSMMode(), 3);
    // A file without the key falls back to 0, even though the call before it returned 3.
    Write(home.path() / "res/QVImg.plist", {{"Other", 3}});
    EXPECT_EQ(qv::getDoUSMMode(), 0);

    Write(home.path() / "res/Info.plist", {{"DeviceOccupy", 0}});
    // Debug mode is on although the value is 0, so it doesn't depend on the number, while the
    // occupy status follows it.
    EXPECT_TRUE(qv::getMobileDebugMode());
    EXPECT_FALSE(qv::getMobileOccupyStatus());
    Write(home.path() / "res/Info.plist", {{"DeviceOccupy", 1}});
    EXPECT_TRUE(qv::getMobileOccupyStatus());
}

TEST_F(ProductPlists, DefaultsFileReadWhole)
{
    // Without the file the result is empty, so callers have to test it before use.
    EXPECT_FALSE(qv::getDictionaryOfQVDefaultPlist());
    Write(Manager() / "QVDefault.plist", {{"DefaultDeviceType", 30}, {"DefaultDeviceType2", 180}});
    auto d = qv::getDictionaryOfQVDefaultPlist();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), 2u);
    EXPECT_EQ(d->at("DefaultDeviceType").integer(), 30);
}

TEST_F(ProductPlists, EScanPreCorrectionOnlyWithTheIntegerOne)
{
    EXPECT_FALSE(qv::IsPreCorrectionEnableForEScan()); // no file
    struct Case {
        qv::platform::PlistValue value;
        bool on;
    } cases[] = {{qv::platform::PlistValue(1), true}, {qv::platform::PlistValue(0), false},
                 {qv::platform::PlistValue(2), false}, {qv::platform::PlistValue("1"), false}};
    for (const Case& c : cases) {
        // Every case replaces the whole file, so no value of an earlier case is left in it.
        Write(Manager() / "QVDefault.plist", {{"eScanCheckCorrectImage", c.value}});
        EXPECT_EQ(qv::IsPreCorrectionEnableForEScan(), c.on);
    }
}

} // namespace
