// The property block through WriteProps/ReadProps, and the serial-number text.
#include <cstring>

#include "DevCtlFixture.h"
#include "devicectl/QVDeviceLock.h"

namespace qv {
namespace {

using DevCtlProps = test::DevCtlFixture;

// The caller must keep size within value.bytes, because memcpy does not check it.
QV_PROP Prop(uint16_t id, const void* value, size_t size)
{
    QV_PROP p{};
    p.id = id;
    std::memcpy(p.value.bytes, value, size);
    return p;
}
// The explicit T sets how many bytes are copied: Prop<uint16_t>(2, 600) stores two bytes, where a
// plain int argument would store four. The three-argument call inside picks the overload above, so
// this does not call itself.
template <typename T>
QV_PROP Prop(uint16_t id, T value)
{
    return Prop(id, &value, sizeof value);
}

TEST_F(DevCtlProps, StoredPropertiesReadBackAtTheirWidth)
{
    // The template argument of each entry has to agree with the width worked out in the loop
    // below: one byte, except two for ids 2, 3 and 22 and eight for the double of id 5.
    const QV_PROP props[] = {Prop<uint8_t>(1, 3),         Prop<uint16_t>(2, 600),    Prop<uint16_t>(3, 300),
                             Prop<double>(5, 210.5),      Prop<uint8_t>(11, 2),      Prop<uint16_t>(22, 0x1234),
                             Prop<uint8_t>(40, 7),        Prop<uint8_t>(41, 1)};
    ASSERT_EQ(dev.WriteProps(props, uint8_t(std::size(props))), 0u);
    EXPECT_EQ(dev.m_stProp.SCAN_FACE, 3);
    EXPECT_EQ(dev.m_stProp.SCAN_RES_X, 600);
    EXPECT_EQ(dev.m_stProp.PAGES_PER_FILE, 0x1234);
    EXPECT_EQ(dev.m_stProp.BIZCARD_COMPRESS_LEVEL, 7);
    for (const QV_PROP& p : props) {
        QV_PROPVALUE v;
        // The 0xEE fill is a marker. It is renewed before each read, so a read that writes past
        // its property shows up at bytes[width]; for id 5 that is bytes[8].
        std::memset(v.bytes, 0xEE, sizeof v.bytes);
        ASSERT_EQ(dev.ReadProps(p.id, &v), 0u) << p.id;
        size_t width = p.id == 5 ? 8 : (p.id == 2 || p.id == 3 || p.id == 22) ? 2 : 1;
        EXPECT_EQ(std::memcmp(v.bytes, p.value.bytes, width), 0) << p.id;
        EXPECT_EQ(v.bytes[width], 0xEE) << "only the property's bytes are written, id " << p.id;
    }
    // None of these eight ids may reach the class's own write; the base stores them in m_stProp by
    // itself.
    EXPECT_TRUE(dev.custWrites.empty());
}

TEST_F(DevCtlProps, PageSizeCodeKeepsSixteenBits)
{
    // Four bytes go in, 0xABCD8001. The upper half 0xABCD is dropped and 0x8001 is kept, so the
    // read gives back two bytes and leaves bytes[2] at the marker.
    const QV_PROP p = Prop<uint32_t>(4, 0xABCD8001);
    ASSERT_EQ(dev.WriteProps(&p, 1), 0u);
    EXPECT_EQ(dev.m_stProp.PAGES_SIZE_CODE, 0x8001u);
    QV_PROPVALUE v{};
    std::memset(v.bytes, 0xEE, sizeof v.bytes);
    ASSERT_EQ(dev.ReadProps(4, &v), 0u);
    uint16_t code;
    std::memcpy(&code, v.bytes, 2);
    EXPECT_EQ(code, 0x8001);
    EXPECT_EQ(v.bytes[2], 0xEE);
}

TEST_F(DevCtlProps, WriteOnlyAndClassPropertiesGoWhereTheyBelong)
{
    // 19 and 54 are stored but read through the class; 55 is read-only; 9 and 36 belong to the class.
    const QV_PROP props[] = {Prop<uint8_t>(19, 1), Prop<uint8_t>(54, 1), Prop<uint8_t>(55, 1), Prop<uint8_t>(9, 4),
                             Prop<uint8_t>(36, 1)};
    // The write returns 0 although id 55 is among the elements: a read-only property is passed
    // over without an error, and the elements after it are still handled.
    ASSERT_EQ(dev.WriteProps(props, uint8_t(std::size(props))), 0u);
    EXPECT_EQ(dev.m_stProp.DARK_MODE, 1);
    EXPECT_EQ(dev.m_stProp.DOCUNITE_MODE, 1);
    EXPECT_EQ(dev.m_stProp.DEVICEINFOMATION, 0);
    EXPECT_EQ(dev.m_stProp.USBPower, 0);
    // Of the five elements, two reach the class; the stored and the read-only ones must not be
    // passed on as well.
    EXPECT_EQ(dev.custWrites.size(), 2u);
    EXPECT_EQ(dev.custWrites.at(9).bytes[0], 4);

    QV_PROPVALUE v{};
    EXPECT_EQ(dev.ReadProps(19, &v), 0u);
    // DARK_MODE is still 1 here. The read nevertheless returns the class's scripted error, so id
    // 19 is answered by DoReadCustProps and not from the stored field.
    dev.results["DoReadCustProps"] = 0xD0030003;
    EXPECT_EQ(dev.ReadProps(19, &v), 0xD0030003u);
}

TEST_F(DevCtlProps, ResultIsTheLastClassWrite)
{
    // In the first array id 9 fails, then id 10 succeeds and replaces the result with 0. In the
    // second, id 9 comes after id 10, so its error stays; the stored id 1 behind it does not reset
    // the result.
    dev.results["DoWriteCustProp9"] = 0xD0030005;
    const QV_PROP unknownFirst[] = {Prop<uint8_t>(9, 1), Prop<uint8_t>(10, 1), Prop<uint8_t>(1, 2)};
    EXPECT_EQ(dev.WriteProps(unknownFirst, 3), 0u);
    EXPECT_EQ(dev.m_stProp.SCAN_FACE, 2); // later elements are still written
    const QV_PROP unknownLast[] = {Prop<uint8_t>(10, 1), Prop<uint8_t>(9, 1), Prop<uint8_t>(1, 1)};
    EXPECT_EQ(dev.WriteProps(unknownLast, 3), 0xD0030005u);
}

TEST_F(DevCtlProps, BadArrays)
{
    const QV_PROP p = Prop<uint8_t>(1, 1);
    EXPECT_EQ(dev.WriteProps(nullptr, 1), 0xD0030004u);
    EXPECT_EQ(dev.WriteProps(&p, 0), 0xD0030004u);
}

TEST_F(DevCtlProps, CounterResetsRunUnderTheDeviceLock)
{
    // A fatal assertion inside a helper ends just the helper. The macro ends the test too, so that
    // nothing below runs on a device without its driver.
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    dev.m_stProp.CONSUME_COUNT2 = 9;
    dev.m_stProp.CONSUME_COUNT3 = 9;
    const QV_PROP resets[] = {Prop<uint32_t>(34, 0), Prop<uint32_t>(35, 0)};
    ASSERT_EQ(dev.WriteProps(resets, 2), 0u);
    EXPECT_EQ(dev.m_stProp.CONSUME_COUNT2, 0u);
    EXPECT_EQ(dev.m_stProp.CONSUME_COUNT3, 0u);
    // Id 35 clears counter 2, and being the last element it is the last call. Id 34 clears counter
    // 1, as the scripted failure below shows.
    EXPECT_EQ(dev.calls.back(), "DoClearCount(2)");

    dev.results["DoClearCount(1)"] = 0xD0020004;
    dev.m_stProp.CONSUME_COUNT3 = 9;
    // A failed reset ends the whole write, unlike a failed class write: id 35 leaves its count at
    // 9, and id 1 is not stored.
    const QV_PROP failing[] = {Prop<uint32_t>(34, 0), Prop<uint32_t>(35, 0), Prop<uint8_t>(1, 3)};
    EXPECT_EQ(dev.WriteProps(failing, 3), 0xD0020004u);
    EXPECT_EQ(dev.m_stProp.CONSUME_COUNT3, 9u);
    EXPECT_NE(dev.m_stProp.SCAN_FACE, 3);
    // TryLock can succeed here only if the early return gave the device lock back.
    QVDeviceLock probe;
    EXPECT_EQ(QVDeviceLock::TryLock(driver.get(), &probe), 0u);
}

TEST_F(DevCtlProps, DeviceFactsReadFromDriverAndCounters)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    ASSERT_EQ(dev.CreateDevice(), 0u);
    QV_PROPVALUE v{};
    ASSERT_EQ(dev.ReadProps(32, &v), 0u);
    uint16_t version;
    std::memcpy(&version, v.bytes, 2);
    EXPECT_EQ(version, 0x0200);
    for (uint16_t id : {33, 34, 35}) {
        ASSERT_EQ(dev.ReadProps(id, &v), 0u);
        uint32_t count;
        std::memcpy(&count, v.bytes, 4);
        // Ids 33, 34 and 35 give 111, 222 and 333, so a mix-up of the three counters would show.
        EXPECT_EQ(count, 111u * (id - 32));
    }
    // Reading id 34 also refreshes the stored field with the count from the device.
    EXPECT_EQ(dev.m_stProp.CONSUME_COUNT2, 222u);
    // Five bytes leave out the terminator, so the text is compared by length below. The serial
    // number is copied with its NUL, eleven bytes, and can be compared as a C string.
    std::memcpy(dev.m_stProp.FIRMWARE_REVISION, "1.2.3", 5);
    std::memcpy(dev.m_stProp.DEVICE_SERIAL_NO, "AB12345678", 11);
    ASSERT_EQ(dev.ReadProps(31, &v), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.bytes), 5), "1.2.3");
    ASSERT_EQ(dev.ReadProps(52, &v), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(v.bytes), "AB12345678");

    dev.results["DoGetCount"] = 0xD0020004;
    EXPECT_EQ(dev.ReadProps(33, &v), 0xD0020004u);
}

TEST_F(DevCtlProps, SerialNumberText)
{
    struct Case {
        uint16_t product;
        std::vector<std::pair<int, uint8_t>> bytes; // EEPROM offsets and values
        const char* expected;
    };
    // Bytes 100 to 102 hold the number, high byte first. Number / 100000 picks the first character
    // (0 gives '0', 1 gives '1', 10 gives 'A', 29 gives 'Y') and the remainder follows as five
    // digits. 0x2DC6C0 = 3000000 would need a character for 30, so six dashes are written instead.
    const Case cases[] = {
        // prefix from bytes 179, 180, 181, 185; number 0x0186A0 = 100000 -> "1" + "00000"
        {0x1200, {{179, 'Q'}, {180, 'V'}, {181, 'A'}, {185, 'B'}, {100, 0x01}, {101, 0x86}, {102, 0xA0}}, "QVAB100000"},
        // 2999999 = 0x2DC6BF: the last letter of the alphabet
        {0x13F4, {{92, 'K'}, {93, 'T'}, {94, '3'}, {120, 'X'}, {100, 0x2D}, {101, 0xC6}, {102, 0xBF}}, "KT3XY99999"},
        {0x11A2, {{284, 'A'}, {287, 'Z'}, {100, 0x2D}, {101, 0xC6}, {102, 0xC0}}, "A\0\0Z------"},
        {0x1200, {{100, 0}, {101, 0x30}, {102, 0x39}}, "012345"}, // no prefix bytes set
        {0x10FE, {{179, 'Q'}, {100, 0x0F}, {101, 0x42}, {102, 0x40}}, "A00000"}, // a model without a prefix
    };
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The product id decides which bytes form the prefix: 92, 93, 94 and 120 for 0x13F4, but
        // 179, 180, 181 and 185 for 0x1200.
        driver->m_usProductID = c.product;
        // Without this the "QVAB" of the first case would still be there for the fourth, which has
        // the same product and expects no prefix.
        std::fill(dev.eeprom.begin(), dev.eeprom.end(), 0);
        for (auto [at, value] : c.bytes)
            dev.eeprom[size_t(at)] = value;
        ASSERT_EQ(dev.GetDeviceID(), 0u);
        // A prefix may hold NUL bytes; such texts are written out at their full 10 characters.
        std::string expected(c.expected, c.expected[1] == '\0' ? 10 : std::strlen(c.expected));
        // The length is passed because a C string comparison would stop at the first NUL of
        // "A\0\0Z------".
        EXPECT_EQ(std::string(dev.m_szDeviceID, expected.size()), expected);
        EXPECT_EQ(dev.m_szDeviceID[expected.size()], '\0');
    }
}

TEST_F(DevCtlProps, EepromReadFailuresChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    // The five bytes include the NUL. This text has to survive both the failed read and the short
    // image.
    std::memcpy(dev.m_szDeviceID, "KEEP", 5);
    dev.results["E2TRead"] = 0xD0020004;
    EXPECT_EQ(dev.GetDeviceID(), 0xD0020004u);
    EXPECT_EQ(dev.GetDeviceInfomation(), 0xD0020004u);
    dev.results.clear();
    dev.eeprom.resize(185); // too short for the prefix byte 185: not decoded
    // The read itself succeeds here, so the error is the general one and not a code handed up from
    // E2TRead.
    EXPECT_EQ(dev.GetDeviceID(), kQVErrGeneral);
    EXPECT_STREQ(dev.m_szDeviceID, "KEEP");
    dev.eeprom.resize(256); // an image of 256 bytes holds all this product's bytes
    EXPECT_EQ(dev.GetDeviceID(), 0u);
    dev.eeprom[127] = 0x10;
    EXPECT_EQ(dev.GetDeviceInfomation(), 0u);
    EXPECT_EQ(dev.m_stProp.DEVICEINFOMATION, 1);
}

} // namespace
} // namespace qv
