/*
 * Checks property list values in memory, through XML text and on disk. One sample dictionary of
 * mixed types feeds both the round trip and the file tests, which compare whole values after
 * reading back. The other tests pin the edges: access as the wrong type, dates outside the stored
 * range, broken text, and the distinct errors for a missing, malformed or unwritable file. The
 * file tests work inside a temporary home.
 */
#include "platform/plist/PlistValue.h"

#include <sys/stat.h>

#include <limits>

#include <gtest/gtest.h>

#include "support/TempHome.h"

using namespace qv::platform;

namespace {

// The values are picked to break a careless writer: 5,000,000,000 does not fit in 32 bits, the
// name needs XML escapes and holds characters outside ASCII, and the data includes 0 and 255. Each
// call builds an equal, independent value.
PlistValue Sample()
{
    PlistValue root = PlistValue::MakeDictionary();
    root.set("Plist Version", 6340);
    root.set("Negative", -7);
    root.set("Big", int64_t{5'000'000'000});
    root.set("Name", "Scan \"A\" & <B> — ü");
    root.set("Ratio", 2.5);
    root.set("On", true);
    root.set("When", PlistDate{1'700'000'000});
    root.set("Blob", PlistData{0, 1, 2, 255});
    PlistArray arr{PlistValue(1), PlistValue("two"), PlistValue::MakeDictionary()};
    root.set("List", PlistValue(arr));
    return root;
}

} // namespace

TEST(PlistValue, XmlRoundTripKeepsEveryType)
{
    PlistValue v = Sample();
    std::string xml = v.toXml();
    EXPECT_NE(xml.find("<key>Plist Version</key>"), std::string::npos);
    auto back = PlistValue::fromXml(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->find("Negative")->integer(), -7);
    EXPECT_EQ(*back->find("Big")->integer(), 5'000'000'000);
    EXPECT_EQ(*back->find("Name")->string(), "Scan \"A\" & <B> — ü");
    EXPECT_DOUBLE_EQ(back->find("When")->date()->secondsSince1970, 1'700'000'000);
    // Whole-value equality covers the members not checked one by one, such as the nested list and
    // the data.
    EXPECT_EQ(*back, v);
}

// Numbers convert between each other, with 3.9 losing its fraction as an integer, but text never
// becomes a number. Setting a key on a non-dictionary reports false instead of turning it into
// one.
TEST(PlistValue, TypedAccessRefusesOtherTypes)
{
    PlistValue s("text");
    EXPECT_FALSE(s.integer());
    EXPECT_FALSE(s.dictionary());
    EXPECT_FALSE(s.set("k", 1));
    EXPECT_EQ(PlistValue(3.9).integer(), 3);
    EXPECT_EQ(PlistValue(4).real(), 4.0);
    EXPECT_EQ(s.find("k"), nullptr);
}

TEST(PlistValue, DatesBeyondWhatTheFileKeepsAreWrittenAtItsEnds)
{
    // The seconds since 2001 are clamped, so 1e300 reads back as 978307200 + 2147483647 =
    // 3125790847. NaN becomes offset 0, while 1,700,000,000 is 721,692,800 seconds after 2001 and
    // passes unchanged.
    constexpr double k2001 = 978307200.0; // dates count their 32-bit seconds from 2001
    const struct {
        double given;
        double written;
    } cases[] = {{1e300, k2001 + 2147483647.0}, {-1e300, k2001 - 2147483648.0},
                 {std::numeric_limits<double>::quiet_NaN(), k2001}, {1'700'000'000, 1'700'000'000}};
    for (const auto& c : cases) {
        auto back = PlistValue::fromXml(PlistValue(PlistArray{PlistValue(PlistDate{c.given})}).toXml());
        ASSERT_TRUE(back) << c.given;
        EXPECT_EQ((*back->array())[0].date()->secondsSince1970, c.written) << c.given;
    }
}

TEST(PlistValue, RejectsText)
{
    // The last text is cut off inside an open dictionary, so a partial result must not be
    // returned.
    for (const char* bad : {"", "not a plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"})
        EXPECT_FALSE(PlistValue::fromXml(bad)) << bad;
}

class PlistFileTest : public qv::test::TempHomeTest {};

TEST_F(PlistFileTest, AtomicSaveWritesPrivateFileAndReadsBack)
{
    auto file = home.path() / "d.plist";
    ASSERT_EQ(WritePlistFileAtomic(file, Sample()), PlistFileError::None);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    PlistValue back;
    ASSERT_EQ(ReadPlistFile(file, back), PlistFileError::None);
    EXPECT_EQ(back, Sample());
    // No temporary file is left beside it.
    for (auto& e : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".d.plist", 0), std::string::npos) << e.path();
}

TEST_F(PlistFileTest, ReportsMissingMalformedAndUnwritable)
{
    PlistValue v;
    EXPECT_EQ(ReadPlistFile(home.path() / "none.plist", v), PlistFileError::NotFound);
    qv::test::WriteFile(home.path() / "bad.plist", "<plist><dict><key>x");
    EXPECT_EQ(ReadPlistFile(home.path() / "bad.plist", v), PlistFileError::Malformed);
    // Missing parent folders are not created; the write fails instead.
    EXPECT_EQ(WritePlistFileAtomic(home.path() / "no/such/dir/x.plist", Sample()), PlistFileError::WriteFailed);
}
