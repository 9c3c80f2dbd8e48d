// The shading cache pairs: written after a conversion and read at the next connection,
// their checksum, the acceptance rules, the folders and the refusal of geometries that do
// not fit the blocks.
#include <sys/stat.h>

#include <fstream>

#include "ShadingFiles.h"
#include "ShadingFixture.h"

namespace qv::test {
namespace {

using namespace overhead;

namespace fs = std::filesystem;

// Returns a sorted list, because directory order is unspecified and the tests compare by index or
// as a whole list. Upper case sorts before lower case, so a pair's .SHD comes before its .bin. A
// folder that does not exist sets ec and gives an empty list instead of throwing.
std::vector<fs::path> Files(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The order is columns, lines, averaging in x, averaging in y. One cell averaged over 5856 x 4464
// covers the whole sensor, so the white payload is 1 x 1 x 3 channels x 2 bytes = 6 bytes and the
// black one is 3.
const CLBMAP_W730SHDINFO kTinyWhite{1, 1, 5856, 4464};
const CLBMAP_W730SHDINFO kNoE{0, 0, 0, 0};
const CLBMAP_W730SHDINFO kTinyBlack{1, 1, 5856, 4464};

// Hand-written pairs are read straight through W730LoadShadingReadFile, with no device load or
// conversion, so a test controls each byte of the file and each header field.
class ShadingFilesTest : public ShadingTest {
protected:
    // The device's headers for a pair of the tiny geometry above.
    CLBMAP_W730SHD w{}, e{}, b{};
    void SetUp() override
    {
        // The stamp and level must agree with the file name: these fields appear as 20251102070509
        // in the long name below, and level 50 as S246.
        w.wYear = 2025;
        w.byMonth = 11;
        w.byDay = 2;
        w.byHour = 7;
        w.byMinute = 5;
        w.bySecond = 9;
        w.byLevel = 50;
        w.stInfo = {1, 1, 5856, 4464};
        // The year stays 0, which stands for a device without a black calibration. Tests that need
        // one set b.wYear themselves.
        b.stInfo = {0, 0, 5856, 4464};
        fs::create_directories(UserFolder());
    }
    std::string Base() const { return PairBase(UserFolder().string(), kDeviceId, w); }
    bool Read(FirmImageW730& img)
    {
        // The loader takes non-const headers, so it gets copies and the fixture's own stay fit for
        // another Read in the same test.
        CLBMAP_W730SHD ww = w, ee = e, bb = b;
        return img.W730LoadShadingReadFile(0, kDeviceId, &ww, &ee, &bb, img.m_pClbMapW730W + kOffWhiteMap,
                                           img.m_pClbMapW730W + kOffEMap, img.m_pClbMapW730BData, 1);
    }
};

TEST_F(ShadingTest, APairRoundTripsAndIsReadableByOthers)
{
    // 366 x 16 = 5856 columns and 279 x 16 = 4464 lines, the full sensor. The values vary by
    // position and channel, so a shifted or swapped map would show in the comparison below.
    device.Calibrate(366, 279, 16, 16, 50, [](int x, int y, int c) { return uint8_t(120 + (x * 3 + y + c) % 130); });
    auto first = Make();
    ASSERT_TRUE(first->LoadW730Shading(kDeviceId));
    const std::vector<fs::path> pair = Files(UserFolder());
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].filename(), "HW400-12ab007f-20260314092653-S246-C0.SHD");
    EXPECT_EQ(pair[1].filename(), "HW400-12ab007f-20260314092653-S246-C0.bin");
    for (const fs::path& p : pair) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << p;
    }
    // Four 16-byte records, then per cell three two-byte gains and three one-byte black values.
    // The table has 2232 lines, half of 4464, as one serves two image lines.
    EXPECT_EQ(fs::file_size(pair[0]), 16 + 16 + 5856ull * 2232 * 6 + 16 + 16 + 5856ull * 2232 * 3);

    // Forgets the first load's reads, so the zero count below proves that the second object took
    // its maps from the pair.
    device.reads.clear();
    auto second = Make();
    ASSERT_TRUE(second->LoadW730Shading(kDeviceId));
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 0u);
    EXPECT_EQ(second->m_W730ShdW.nSizeX, 5856);
    EXPECT_EQ(second->m_W730ShdW.nSizeY, 2232);
    EXPECT_EQ(second->m_pClbMapW730BInfo->byLevel, 1);
    EXPECT_EQ(std::memcmp(first->m_pClbMapW730W + kOffWhiteMap, second->m_pClbMapW730W + kOffWhiteMap,
                          5856ull * 2232 * 6),
              0);
}

TEST_F(ShadingTest, ANewCalibrationReplacesEveryOldPairOfTheDevice)
{
    fs::create_directories(UserFolder());
    // Two stamps of this device, one of them a lone .SHD with another level, plus a file of
    // another device and an unrelated one. The last two must survive.
    for (const char* name : {"HW400-12ab007f-20200101000000-S246-C0.SHD", "HW400-12ab007f-20200101000000-S246-C0.bin",
                             "HW400-12ab007f-19990101000000-S210-D0.SHD", "HW400-99ab007f-20200101000000-S246-C0.SHD",
                             "notes.txt"})
        std::ofstream(UserFolder() / name) << "x";
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int) { return uint8_t(200); });
    ASSERT_TRUE(Make()->LoadW730Shading(kDeviceId));
    std::vector<std::string> names;
    for (const fs::path& p : Files(UserFolder()))
        names.push_back(p.filename());
    EXPECT_EQ(names, (std::vector<std::string>{"HW400-12ab007f-20260314092653-S246-C0.SHD",
                                               "HW400-12ab007f-20260314092653-S246-C0.bin",
                                               "HW400-99ab007f-20200101000000-S246-C0.SHD", "notes.txt"}));
}

TEST_F(ShadingTest, TheLocalFolderIsPreferredWhenItExists)
{
    fs::create_directories(LocalFolder());
    device.Calibrate(366, 279, 16, 16, 100, [](int, int, int) { return uint8_t(200); });
    ASSERT_TRUE(Make()->LoadW730Shading(kDeviceId));
    EXPECT_EQ(Files(LocalFolder()).size(), 2u);
    // Holds whether the user folder is empty or was never created, since Files gives an empty list
    // for both.
    EXPECT_EQ(Files(UserFolder()).size(), 0u);
    EXPECT_TRUE(fs::exists(LocalFolder() / "HW400-12ab007f-20260314092653-S210-D0.SHD"));
}

TEST_F(ShadingFilesTest, AMatchingPairFillsTheBlocks)
{
    // The black map starts with 0 because b has no stamp; any other first byte would have the pair
    // refused.
    WritePair(Base(), kTinyWhite, {1, 2, 3, 4, 5, 6}, kNoE, {}, kTinyBlack, {0, 7, 8});
    auto img = Make();
    ASSERT_TRUE(Read(*img));
    EXPECT_EQ(img->m_pClbMapW730W[kOffWhiteMap + 5], 6);
    EXPECT_EQ(img->m_pClbMapW730BData[2], 8);
}

TEST_F(ShadingFilesTest, ABadChecksumDeletesThePair)
{
    WritePair(Base(), kTinyWhite, {1, 2, 3, 4, 5, 6}, kNoE, {}, kTinyBlack, {0, 7, 8});
    // The temporary stream closes at the end of the statement, so the wrong checksum is on disk
    // before Read runs.
    std::ofstream(Base() + ".bin") << "12345";
    auto img = Make();
    EXPECT_FALSE(Read(*img));
    EXPECT_FALSE(fs::exists(Base() + ".SHD"));
    EXPECT_FALSE(fs::exists(Base() + ".bin"));
    EXPECT_EQ(img->m_pClbMapW730W[kOffWhiteMap + 5], 0); // nothing filled
    // A missing checksum file too.
    WritePair(Base(), kTinyWhite, {1, 2, 3, 4, 5, 6}, kNoE, {}, kTinyBlack, {0, 7, 8});
    fs::remove(Base() + ".bin");
    EXPECT_FALSE(Read(*img));
    EXPECT_FALSE(fs::exists(Base() + ".SHD"));
}

// tableBytes matches the white geometry (2 x 1 cells x 6 = 12), so a wrong payload size cannot be
// what rejects the pair.
struct Rejection {
    const char* name;
    CLBMAP_W730SHDINFO white;
    size_t tableBytes;
    std::vector<uint8_t> black;
    uint16_t deviceBlackYear;
};

// Each rule rejects on its own; the rejected pair stays where it is.
TEST_F(ShadingFilesTest, EachAcceptanceRuleRejects)
{
    const Rejection cases[] = {
        {"other averaging", {2, 1, 2928, 4464}, 12, {0, 7, 8}, 0},
        {"columns round otherwise", {5857, 1, 5856, 4464}, 5857 * 6, {0, 7, 8}, 0},
        {"too few lines", {1, 1, 5856, 4463 * 2}, 6, {0, 7, 8}, 0},
        {"no device black and a map not starting at 0", kTinyWhite, 6, {9, 7, 8}, 0},
        {"no device black and no black map", kTinyWhite, 6, {}, 0},
    };
    for (const Rejection& c : cases) {
        SCOPED_TRACE(c.name);
        b.wYear = c.deviceBlackYear;
        // An empty black payload gets a 0 x 0 geometry, which keeps the file consistent with
        // itself.
        const CLBMAP_W730SHDINFO black{c.black.empty() ? 0 : 1, c.black.empty() ? 0 : 1, 5856, 4464};
        WritePair(Base(), c.white, std::vector<uint8_t>(c.tableBytes, 3), kNoE, {}, black, c.black);
        auto img = Make();
        EXPECT_FALSE(Read(*img));
        // Unlike a bad checksum, a failed rule must not delete the pair.
        EXPECT_TRUE(fs::exists(Base() + ".SHD"));
        EXPECT_TRUE(fs::exists(Base() + ".bin"));
    }
    // With a black stamp on the device (the long form of the name) the black map's first
    // byte does not matter.
    b.wYear = 2025;
    // Spelled out because Base passes only the white header and gives the short form. The last
    // stamp is 2025 followed by zeros, as only b's year is set.
    const std::string longBase = UserFolder().string() +
                                 "/HW400-12ab007f-20251102070509-00000000000000-20250000000000-S246-C0";
    WritePair(longBase, kTinyWhite, {1, 2, 3, 4, 5, 6}, kNoE, {}, kTinyBlack, {9, 7, 8});
    auto img = Make();
    EXPECT_TRUE(Read(*img));
}

// Geometries whose blocks would pass the ends of the live blocks, or a size that does not
// match the file, are refused before anything is read into memory.
TEST_F(ShadingFilesTest, FileGeometriesThatDoNotFitAreRefusedUntouched)
{
    // 100000 x 100000 cells is 10^10, more than 32 bits hold, so a size check in 32-bit arithmetic
    // could wrap to a small number.
    const CLBMAP_W730SHDINFO huge{100000, 100000, 5856, 4464};
    const CLBMAP_W730SHDINFO negative{-1, 5, 5856, 4464};
    const CLBMAP_W730SHDINFO wideE{6000, 2400, 0, 0};
    for (const auto& [name, white, eg, blackg] :
         {std::tuple{"white past the block", huge, kNoE, kTinyBlack},
          std::tuple{"negative white", negative, kNoE, kTinyBlack},
          std::tuple{"E data over the gains", kTinyWhite, wideE, kTinyBlack},
          std::tuple{"black past its block", kTinyWhite, kNoE, huge}}) {
        SCOPED_TRACE(name);
        // The payloads are short: the sizes claimed are what must be refused.
        WritePair(Base(), white, {1, 2, 3, 4, 5, 6}, eg, {}, blackg, {0, 7, 8});
        auto img = Make();
        EXPECT_FALSE(Read(*img));
        EXPECT_EQ(img->m_pClbMapW730W[kOffWhiteMap], 0);
        // Index 1, not 0: the payload's first black byte is itself 0 and would not show a write.
        EXPECT_EQ(img->m_pClbMapW730BData[1], 0);
        EXPECT_TRUE(fs::exists(Base() + ".SHD"));
    }
    // One byte short.
    WritePair(Base(), kTinyWhite, {1, 2, 3, 4, 5}, kNoE, {}, kTinyBlack, {0, 7, 8});
    // The geometry calls for 6 white bytes and the file has 5.
    auto img = Make();
    EXPECT_FALSE(Read(*img));
}

} // namespace
} // namespace qv::test
