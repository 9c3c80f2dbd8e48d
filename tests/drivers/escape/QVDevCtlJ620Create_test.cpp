// Device creation of the J620 family on the simulated scanner: the identity check, the
// firmware check and download, and the device-information event.
#include <chrono>
#include <ctime>

#include "EscapeFixture.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;

// Builds the date as the scanner receives it, one hex byte each for year, month and day. tm_year
// counts from 1900, so 1 March 2026 gives 126 % 100 = 26 and the text 1A0301. It reads the
// fixture's virtual clock in local time.
std::string DateHex(platform::ScopedVirtualClock& clock)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(clock->WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char b[16];
    std::snprintf(b, sizeof b, "%02X%02X%02X", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    return b;
}

template <uint16_t ProductId>
class J620CreateT : public EscapeTestT {
protected:
    J620CreateT() : EscapeTestT(ProductId) {}
    void SetUp() override
    {
        EscapeTestT::SetUp();
        Open();
    }
    // Runs the two creation steps in order and stops at the first error, so a refused identity
    // never reaches DoCreateDevice.
    QVResult Create()
    {
        const QVResult r = dev->DoCheckDeviceCondition();
        return r ? r : dev->DoCreateDevice();
    }
};

using J620Create = J620CreateT<0x1156>;
using J620MCreate = J620CreateT<0x117F>;

// The whole exchange expected from a scanner that starts in its boot firmware, with > for bytes
// sent, < for replies and [n] for the length of a long block. Both product ids must produce it,
// and only the date varies. The date write starts with 60 03, which is offset 96 and length 3, the
// place where the other tests keep the first-read date.
std::vector<std::string> GoldenFromBoot(const std::string& date)
{
    return {
        // identity check in the boot firmware
        ">1B03", "<0900", ">1B13", "<[28]",
        // firmware: status, download, start of the main firmware
        ">1B03", "<0900", ">1B06", "<06", ">01000100", ">[65537]", "<06", ">1B16", "<06", ">80", "<06",
        ">1B03", "<1900",
        // USB power and speed, power LED
        ">1B03", "<1900", ">1BE1", "<06", ">01", "<06",
        // identity check in the main firmware
        ">1B03", "<1900", ">1B13", "<[28]",
        // first-read date, serial number, device information
        ">1B24", "<[256]", ">1B14", "<06", ">6003" + date, "<06", ">1B34", "<06", ">1B24", "<[256]", ">1B24",
        "<[256]"};
}

TEST_F(J620Create, FromTheBootFirmwareToTheMainFirmware)
{
    WriteFirmwareFile(firmware / "620MJ_0B01.nal", "0B01");
    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(Trace(), GoldenFromBoot(DateHex(clock)));
    EXPECT_TRUE(Model().MainFirmwareRunning());
    EXPECT_EQ(Model().Revision(), "0B01");
    EXPECT_STREQ(dev->m_szFirmRevision, "0B01");
    EXPECT_EQ(std::string(dev->m_stProp.FIRMWARE_REVISION, 4), "0B01");
    // The USB power state has to arrive in two places, the property block and the device's own USB
    // information.
    EXPECT_EQ(dev->m_stProp.USBPower, 1);
    EXPECT_EQ(dev->m_stUSBInfo.USBPower, 1);
    EXPECT_EQ(dev->m_stUSBInfo.USBSpeed, 1);
    EXPECT_EQ(EventIds(), std::vector<uint32_t>{100});
    EXPECT_EQ(EventRecords().back().size(), 16u);
    EXPECT_EQ(EventLogDeviceName(), "J620M");
}

TEST_F(J620MCreate, FromTheBootFirmwareToTheMainFirmware)
{
    WriteFirmwareFile(firmware / "620M_0B01.nal", "0B01");
    WriteFirmwareFile(firmware / "620MJ_0C00.nal", "0C00"); // the J620's, not this one's
    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(Trace(), GoldenFromBoot(DateHex(clock)));
    // The other model's file carries the higher revision 0C00, so choosing it by mistake would
    // show here.
    EXPECT_EQ(Model().Revision(), "0B01");
}

TEST_F(J620Create, RevisionsDecideWhetherToDownload)
{
    struct Case {
        const char* device;
        const char* file;
        int downloads;
        const char* after;
    };
    // Only a scanner older than the file is updated: 0A12 is below 0B01 and is replaced, while an
    // equal revision or the newer 0C00 is kept. Letter case in the file name does not count as a
    // difference.
    const Case cases[] = {
        {"0B01", "620MJ_0B01.nal", 0, "0B01"},
        {"0B01", "620MJ_0b01.nal", 0, "0B01"}, // the same revision in lower case
        {"0C00", "620MJ_0B01.nal", 0, "0C00"},
        {"0A12", "620MJ_0B01.nal", 1, "0B01"},
    };
    int downloads = 0;
    for (const Case& c : cases) {
        // The previous case's file must go, or it could be picked instead of this one.
        std::filesystem::remove_all(firmware);
        // Adding 6 skips "620MJ_", so the revision written into the file is taken from its own
        // name.
        WriteFirmwareFile(firmware / c.file, c.file + 6);
        Model().SetMainFirmware(true);
        Model().SetRevision(c.device);
        ASSERT_EQ(dev->DownloadFirmware(), 0u) << c.file;
        // The model counts downloads over the whole test, so the expected number is a running
        // total.
        downloads += c.downloads;
        EXPECT_EQ(Model().Downloads(), downloads) << c.device << " " << c.file;
        EXPECT_EQ(Model().Revision(), c.after);
        EXPECT_TRUE(Model().MainFirmwareRunning());
    }
}

TEST_F(J620Create, TheMainFirmwareMayTakeTenTries)
{
    WriteFirmwareFile(firmware / "620MJ_0B01.nal", "0B01");
    // Nine boot answers use up nine tries and the tenth switch succeeds. That gives ten switch
    // commands and nine retry messages but one download, because only the switch is repeated.
    Model().SetBootAnswersAfterSwitch(9);
    ASSERT_EQ(dev->DownloadFirmware(), 0u);
    int switches = 0;
    for (const auto& s : Trace())
        switches += s == ">1B16";
    EXPECT_EQ(switches, 10);
    EXPECT_EQ(Model().Downloads(), 1);
    std::vector<std::string> retries;
    for (const auto& r : Ring(0xFFF0))
        if (r.text.rfind("retry ", 0) == 0)
            retries.push_back(r.text);
    ASSERT_EQ(retries.size(), 9u);
    EXPECT_EQ(retries.front(), "retry 1 (STATUS ROM)");
}

TEST_F(J620Create, DownloadOutcomes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, size_t>> files; // name, size
        bool main;
        uint8_t deviceError;
        bool badChecksum;
        bool refuse;
        QVResult result;
        std::vector<uint32_t> events;
        std::vector<uint8_t> lastRecord; // empty: not checked
    };
    // A file must be exactly 65793 bytes, so one byte less or more is refused, as is a bad
    // checksum. The result and the logged code can differ: device error 0x11 returns 0x10009,
    // while its record begins with 0D 00 04 D0, which is 0xD004000D in little-endian order.
    const Case cases[] = {
        {"no file, main firmware: used as it is", {}, true, 0, false, false, 0, {20000},
         {0x07, 0x00, 0x01, 0x00, 0, 0, 0x81, 0x25}},
        {"no file, boot firmware: a device error", {}, false, 0, false, false, 0xD004000D, {20000}, {}},
        {"file of 65792 bytes", {{"620MJ_0B01.nal", 65792}}, false, 0, false, false, 0x10009, {20001},
         {0xE3, 0xFA, 0xFF, 0xFF, 0, 0, 0x81, 0x21}},
        {"file of 65794 bytes", {{"620MJ_0B01.nal", 65794}}, false, 0, false, false, 0x10009, {20001}, {}},
        {"bad checksum", {{"620MJ_0B01.nal", 65793}}, false, 0, true, false, 0x10009, {20001}, {}},
        {"device warning 0x45 does not stop it", {{"620MJ_0B01.nal", 65793}}, false, 0x45, false, false, 0,
         {300, 300}, {}},
        {"device error 0x11 stops it", {{"620MJ_0B01.nal", 65793}}, false, 0x11, false, false, 0x10009,
         {1000, 21000}, {0x0D, 0x00, 0x04, 0xD0, 0, 0, 0x81, 0x10}},
        {"download refused without a device error", {{"620MJ_0B01.nal", 65793}}, false, 0, false, true, 0x10009,
         {21000}, {0, 0, 0, 0, 0, 0, 0x81, 0x29}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a numbered folder of its own, so no file from an earlier case can be
        // found.
        const auto folder = firmware / std::to_string(n++);
        std::filesystem::create_directories(folder);
        escape::SetFirmwareFolder(folder);
        for (const auto& [name, size] : c.files)
            WriteFirmwareFile(folder / name, "0B01", size, !c.badChecksum);
        // The power cycle comes first, and the firmware state and device error are then set for
        // this case.
        Model().PowerCycle();
        Model().SetMainFirmware(c.main);
        Model().SetDeviceError(c.deviceError);
        // The fault is scripted without a device error, so the driver sees a refusal that the
        // scanner's status does not explain.
        if (c.refuse)
            Model().ScriptFault({Fault::Kind::kNak, 0x06, 0, Fault::At::kFinalStatus});
        const size_t before = EventIds().size();
        EXPECT_EQ(dev->DownloadFirmware(), c.result) << c.name;
        // Only a scanner stuck in its boot firmware names the file it lacks, and where it goes.
        EXPECT_EQ(dev->m_strMissingFirmwareFile, c.result == 0xD004000D ? (folder / "620MJ_????.nal").string() : "")
            << c.name;
        const auto ids = EventIds();
        EXPECT_EQ(std::vector<uint32_t>(ids.begin() + long(before), ids.end()), c.events) << c.name;
        // A missing file only warns while the scanner can go on with what it runs.
        if (c.files.empty()) {
            EXPECT_EQ(LevelOfLast(20000), c.main ? "WARN" : "ERR") << c.name;
        }
        if (!c.lastRecord.empty()) {
            ASSERT_FALSE(EventRecords().empty()) << c.name;
            EXPECT_EQ(EventRecords().back(), c.lastRecord) << c.name;
        }
    }
    Model().SetDeviceError(0);
}

TEST_F(J620Create, APendingDeviceEventIsWrittenOnceInItsLongForm)
{
    // The source bytes lie scattered over the memory and have distinct small values, so the
    // expected record also proves the order in which they are gathered. The nonzero byte 190 is
    // cleared by the first creation, and the second one then logs the ordinary event 100.
    std::array<uint8_t, 256> e{};
    e[38] = 0x11, e[39] = 0x22, e[40] = 0x33, e[41] = 0x44;
    e[61] = 1, e[124] = 2, e[125] = 3;
    e[48] = 4, e[49] = 5, e[60] = 6;
    e[96] = 26, e[97] = 3, e[98] = 1; // first-read date already there
    e[127] = 0x10;
    e[190] = 7;
    for (int i = 191; i < 256; ++i)
        e[size_t(i)] = uint8_t(i);
    Model().SetEeprom(e);
    Model().SetMainFirmware(true);
    WriteFirmwareFile(firmware / "620MJ_0B01.nal", "0B01");

    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(EventIds(), std::vector<uint32_t>{1001});
    // The long form is 16 leading bytes, the 65 bytes from 191 to 255 and a closing zero, 82 in
    // all. Rounded up to a multiple of 8 this makes 88, so the last six bytes of the stored record
    // are padding and must be zero.
    std::vector<uint8_t> expected{1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 0, 4, 5, 6, 0};
    for (int i = 191; i < 256; ++i)
        expected.push_back(uint8_t(i));
    expected.push_back(0);
    // The ring keeps records in steps of 8 bytes.
    auto record = EventRecords().back();
    ASSERT_EQ(record.size(), 88u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 82, record.end()), std::vector<uint8_t>(6, 0));
    record.resize(82);
    EXPECT_EQ(record, expected);
    EXPECT_EQ(Model().Eeprom()[190], 0);
    EXPECT_EQ(Model().Eeprom()[96], 26); // the date stays
    EXPECT_EQ(dev->m_stProp.DEVICEINFOMATION, 1);

    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(EventIds(), (std::vector<uint32_t>{1001, 100}));
    // The short form is the same record cut after its first 16 bytes.
    expected.resize(16);
    EXPECT_EQ(EventRecords().back(), expected);
}

TEST_F(J620Create, IdentityRefusals)
{
    struct Case {
        const char* name;
        bool main;
        std::string product;
        QVResult result;
    };
    // The product text is compared over its full 16 characters. "Quorvane J620" has 13 and is
    // filled with three zero bytes below, so it fails where the same name padded with spaces
    // passes. In the boot firmware the text does not decide, and even "anything" is accepted.
    const Case cases[] = {
        {"J620 id with the J620M's text", true, "Quorvane J620M  ", 0xD0040002},
        {"J620 id with a short text", true, "Quorvane J620", 0xD0040002},
        {"main firmware, J620", true, "Quorvane J620   ", 0},
        {"boot firmware identity", false, "anything", 0},
    };
    for (const Case& c : cases) {
        Model().SetMainFirmware(c.main);
        Model().SetProductText(c.product.size() == 16 ? c.product : c.product + std::string(16 - c.product.size(), '\0'));
        EXPECT_EQ(dev->DoCheckDeviceCondition(), c.result) << c.name;
    }
}

} // namespace
} // namespace qv::test
