// The data the J620 class keeps in the simulated scanner's memories: counters, the
// first-read date, the corrections decoded at a scan start and the PRNU list.
#include "EscapeFixture.h"

namespace qv::test {
namespace {

// Brings up the simulated scanner with its main firmware, opens the device and gives it a firmware
// revision. The tests then plant bytes in the model's memories, call one driver step and compare
// the decoded fields, the committed bytes or the command trace.
class J620Memory : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        Model().SetMainFirmware(true);
        Open();
        // Five bytes copy the four characters and the closing zero. With an empty revision
        // Load_PRNU accepts no list, as the last test shows.
        std::memcpy(dev->m_szFirmRevision, "0B01", 5);
    }
};

TEST_F(J620Memory, CountersAreReadAndCleared)
{
    std::array<uint8_t, 256> e{};
    e[38] = 0x10, e[39] = 0x27;              // 10000
    // The second counter is not stored in one run: its low two bytes are at 48 and 49, its top
    // byte at 60.
    e[48] = 0x01, e[49] = 0x02, e[60] = 0x03; // 0x030201
    // The third counter is split too, low byte first: 0x09 at 61, 0x08 at 124 and 0x07 at 125 make
    // 0x070809.
    e[61] = 0x09, e[124] = 0x08, e[125] = 0x07;
    Model().SetEeprom(e);
    uint32_t c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(dev->DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ(c1, 10000u);
    EXPECT_EQ(c2, 0x030201u);
    EXPECT_EQ(c3, 0x070809u);
    EXPECT_EQ(dev->DoGetCount(&c1, nullptr, &c3), 0xD0000001u);

    // The argument picks the counter to clear: 1 the second, 2 the third. 3 is refused, and the
    // first counter keeps its value throughout.
    ASSERT_EQ(dev->DoClearCount(1), 0u);
    Model().PowerCycle(); // what was stored survives
    Model().SetMainFirmware(true);
    ASSERT_EQ(dev->DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ(c1, 10000u);
    EXPECT_EQ(c2, 0u);
    EXPECT_EQ(c3, 0x070809u);
    ASSERT_EQ(dev->DoClearCount(2), 0u);
    ASSERT_EQ(dev->DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ(c3, 0u);
    // Byte 125 held 7, the third counter's top byte, so the clear has to reach the far part of the
    // split value.
    EXPECT_EQ(Model().CommittedEeprom()[125], 0);
    EXPECT_EQ(dev->DoClearCount(3), 0xD0000001u);
}

TEST_F(J620Memory, TheFirstReadDateIsWrittenOnce)
{
    ASSERT_EQ(dev->SetFirstReadDate(), 0u);
    const auto stored = Model().CommittedEeprom();
    EXPECT_EQ(stored[96], 27); // the virtual clock's year
    EXPECT_GE(stored[97], 1);
    EXPECT_GE(stored[98], 1);
    Model().ClearTranscript();
    // Forty days are longer than any month, so a date written again would differ from the stored
    // one.
    clock->Advance(std::chrono::hours(24 * 40));
    ASSERT_EQ(dev->SetFirstReadDate(), 0u);
    EXPECT_EQ(Model().CommittedEeprom(), stored);
    // The second call has to read the memory to find the date, but sends no write after it.
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1B24", "<[256]"}));
}

TEST_F(J620Memory, CorrectionsWithTheTemperatureOfTheDay)
{
    struct Case {
        uint8_t factory;
        uint8_t reading;
        QVResult result;
        int correction;
        bool readsThermistor;
    };
    // The correction's sign follows factory minus reading: 25 - 41 gives -6, and the swapped pair
    // gives 6. A reading of 255 fails the call.
    const Case cases[] = {
        {25, 41, 0, -6, true},
        {41, 25, 0, 6, true},
        {25, 255, 0xD004000D, 0, true},
        {0, 255, 0, 0, false}, // no factory reading: no thermistor read
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 256> e{};
        e[9] = c.factory;
        e[53] = 0x9A;
        e[12] = 0x25;
        e[10] = 0xF0;
        Model().SetEeprom(e);
        Model().SetThermistor(c.reading);
        Model().ClearTranscript();
        // Cleared for each case, so that values decoded by the previous one cannot satisfy the
        // checks.
        dev->m_stParaFromEEPROM = {};
        EXPECT_EQ(dev->GetParamsFromEEPROM(), c.result) << int(c.factory) << "/" << int(c.reading);
        const auto& p = dev->m_stParaFromEEPROM;
        // These four are checked in the failing case as well: an unusable thermistor reading must
        // not keep the other corrections from being decoded.
        EXPECT_EQ(p.s8XUserOffset[0], -24);
        EXPECT_EQ(p.s8YUserOffset[0], -12);
        EXPECT_EQ(p.s8XMagnification[0], -21);
        EXPECT_EQ(p.s8YMagnification[1], 112);
        if (c.result == 0) {
            EXPECT_EQ(p.s8YThermistorMagnification[0], c.correction);
            EXPECT_EQ(p.s8YThermistorMagnification[1], c.correction);
        }
        bool asked = false;
        for (const auto& s : Trace())
            asked = asked || s == ">1BB5";
        EXPECT_EQ(asked, c.readsThermistor);
    }
}

TEST_F(J620Memory, PrnuSaveKeepsTheLowestSixtyFourAndLoadsBack)
{
    // Seventy marks at 100, 150, up to 3550. The 64 lowest end at 100 + 63 * 50 = 3250, so 3300 is
    // the first to be dropped.
    for (int i = 0; i < 70; ++i)
        dev->m_ucPRNUMap[0][100 + i * 50] = 1;
    dev->m_ucPRNUMap[1][5183] = 1;
    dev->m_usSlice[0] = 0x1234;
    dev->m_usSlice[1] = 0x0567;
    ASSERT_EQ(dev->Save_PRNU(), 0u);
    EXPECT_EQ(dev->m_usPRNUValid, 1);

    const auto list = Model().CommittedSecondEeprom();
    // A slot is four bytes, the front's pixel and then the back's, each low byte first. 64 slots
    // of 4 bytes fill the 256-byte memory, hence the limit.
    const auto entry = [&](int slot, int side) { return list[slot * 4 + side * 2] | list[slot * 4 + side * 2 + 1] << 8; };
    EXPECT_EQ(entry(0, 0), 100);
    EXPECT_EQ(entry(63, 0), 100 + 63 * 50);
    EXPECT_EQ(entry(0, 1), 5183);
    // 0xFFFF marks a slot that a side does not use; the back has one mark only.
    EXPECT_EQ(entry(1, 1), 0xFFFF);
    const auto e = Model().CommittedEeprom();
    EXPECT_EQ(e[99], 1);
    EXPECT_EQ((std::vector<uint8_t>(e.begin() + 109, e.begin() + 113)), Bytes({0x34, 0x12, 0x67, 0x05}));

    // A fresh object reads it all back.
    auto other = std::make_unique<QVDevCtlJ620>();
    // Both objects talk to the same simulated scanner; the fixture's pointer keeps ownership of
    // the driver.
    other->m_pobjQVUSBDriver = driver.get();
    other->m_bDeviceCreated = true;
    std::memcpy(other->m_szFirmRevision, "0B01", 5);
    // This has to precede Load_PRNU, which goes by the list version in m_stParaFromEEPROM; a
    // version of 0 would load nothing.
    ASSERT_EQ(other->GetParamsFromEEPROM(), 0u);
    ASSERT_EQ(other->Load_PRNU(), 0u);
    EXPECT_EQ(other->m_usPRNUValid, 1);
    EXPECT_EQ(other->m_usSlice[0], 0x1234);
    EXPECT_EQ(other->m_usSlice[1], 0x0567);
    int front = 0;
    for (int px = 0; px < 5184; ++px)
        front += other->m_ucPRNUMap[0][px];
    EXPECT_EQ(front, 64);
    EXPECT_EQ(other->m_ucPRNUMap[0][100 + 63 * 50], 1);
    EXPECT_EQ(other->m_ucPRNUMap[0][100 + 64 * 50], 0);
    EXPECT_EQ(other->m_ucPRNUMap[1][5183], 1);
}

TEST_F(J620Memory, PrnuLoadSkipsUnknownVersionsAndOldFirmware)
{
    struct Case {
        uint8_t version;
        const char* revision;
        uint16_t valid;
    };
    // Versions 0 and 4 are refused and 3 is accepted; the last case has an accepted version but no
    // firmware revision.
    const Case cases[] = {{0, "0B01", 0}, {4, "0B01", 0}, {3, "0B01", 1}, {1, "", 0}};
    std::array<uint8_t, 256> list;
    list.fill(0xFF);
    list[0] = 5;
    list[1] = 0;
    Model().SetSecondEeprom(list);
    for (const Case& c : cases) {
        dev->m_stParaFromEEPROM.u8PrnuVersion = c.version;
        std::memcpy(dev->m_szFirmRevision, c.revision, std::strlen(c.revision) + 1);
        // A stale mark that is not in the list. It must be gone even when the list is refused, and
        // a refusal still returns 0.
        dev->m_ucPRNUMap[0][9] = 1;
        ASSERT_EQ(dev->Load_PRNU(), 0u);
        EXPECT_EQ(dev->m_usPRNUValid, c.valid) << int(c.version) << c.revision;
        EXPECT_EQ(dev->m_ucPRNUMap[0][9], 0);
        // The list names front pixel 5, so its mark is 1 exactly when the list was taken.
        EXPECT_EQ(dev->m_ucPRNUMap[0][5], c.valid);
    }
}

} // namespace
} // namespace qv::test
