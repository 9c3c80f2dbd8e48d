// Loading the overhead scanner's shading: the device's header checks, expansion to the
// sensor geometry, gains, the flat black map, and keeping maps already in memory.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "ShadingFiles.h"
#include "ShadingFixture.h"

namespace qv::test {
namespace {

using namespace overhead;

const uint8_t kWhite[3] = {200, 180, 250};

const uint16_t* Gains(FirmImageW730& img)
{
    return reinterpret_cast<const uint16_t*>(img.m_pClbMapW730W + kOffWhiteMap);
}

TEST_F(ShadingTest, DeviceMapsExpandToTheSensorAndBecomeGainsOfVOverWhite)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int c) { return kWhite[c]; });
    auto img = Make();
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    EXPECT_EQ(img->m_W730ShdW.nSizeX, 5856);
    EXPECT_EQ(img->m_W730ShdW.nSizeY, 2232);
    EXPECT_EQ(img->m_W730ShdW.nAveY, 16);
    // No black map on the device: a zero map of the white geometry, marked flat.
    EXPECT_EQ(img->m_W730ShdB.nSizeX, 5856);
    EXPECT_EQ(img->m_W730ShdB.nSizeY, 2232);
    EXPECT_EQ(img->m_pClbMapW730BInfo->byLevel, 1);
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 1u);
    EXPECT_EQ(device.Count(kShadingKindBlackData), 0u);
    const uint16_t* g = Gains(*img);
    for (size_t i : {size_t(0), size_t(5856 * 3 * 1000 + 7), size_t(5856 * 2232 * 3 - 1)})
        EXPECT_EQ(g[i], 62976 / kWhite[i % 3]) << i;

    // The band: in x gain >> 8, clamped, bit for bit; one table line per two image lines.
    std::mt19937 rng(5);
    const int lines = 9;
    std::vector<uint8_t> band(size_t(5856) * 3 * lines);
    for (auto& b : band)
        b = uint8_t(rng());
    const std::vector<uint8_t> raw = band;
    _R7QIMG im;
    im.pbyImage = band.data();
    im.nWidth = 5856;
    im.nHeight = lines;
    im.nBytesPerLine = 5856 * 3;
    ASSERT_TRUE(img->W730Shading(0, &im, 1, 4461, 0, true, true, nullptr));
    int clamped = 0;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < 5856 * 3; ++x) {
            const size_t at = size_t(y) * 5856 * 3 + size_t(x);
            if (4461 + y >= 4464) { // past the table's last line: untouched
                ASSERT_EQ(band[at], raw[at]);
                continue;
            }
            const uint32_t want = std::min(255u, (uint32_t(62976 / kWhite[x % 3]) * raw[at]) >> 8);
            clamped += want == 255;
            ASSERT_EQ(band[at], want) << y << "," << x;
        }
    EXPECT_GT(clamped, 0);

    // A given output table replaces the clamp.
    std::vector<uint8_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(std::min<size_t>(i / 2, 255));
    band = raw;
    ASSERT_TRUE(img->W730Shading(0, &im, 1, 0, 0, true, true, table.data()));
    EXPECT_EQ(band[5], table[(uint32_t(62976 / kWhite[2]) * raw[5]) >> 8]);
}

TEST_F(ShadingTest, LevelOfAHundredTargetsTwoHundredTen)
{
    device.Calibrate(366, 279, 16, 16, 100, [](int, int, int c) { return kWhite[c]; });
    auto img = Make();
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    EXPECT_EQ(Gains(*img)[0], 53760 / 200);
    EXPECT_EQ(g_wW730ShadingValue[0], 53760);
    EXPECT_EQ(g_wW730ShadingValue[1], 53760);
}

TEST_F(ShadingTest, WithoutThePlugInBlocksAreReplicatedAndInterpolatedBetweenCentres)
{
    // Columns alternate 100 and 116, lines are all alike.
    device.Calibrate(366, 279, 16, 16, 50, [](int x, int, int) { return uint8_t(100 + (x % 2) * 16); });
    auto img = Make(false);
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    EXPECT_EQ(img->m_W730ShdW.nSizeX, 5856);
    EXPECT_EQ(img->m_W730ShdW.nSizeY, 2232);
    const uint16_t* g = Gains(*img);
    const size_t line = size_t(5856) * 3 * 1200;
    EXPECT_EQ(g[line + 168 * 3], 62976 / 100);       // centre of map column 10
    EXPECT_EQ(g[line + 176 * 3], 62976 / 108);       // half-way to the next centre
    EXPECT_EQ(g[line + 184 * 3], 62976 / 116);       // centre of map column 11
    EXPECT_EQ(g[line + 2 * 3], 62976 / 100);         // before the first centre
}

struct HeaderCase {
    const char* name;
    void (*mutate)(CLBMAP_W730SHD&);
    bool loads;
};

// Refused headers end the load before the device is asked for its length or a map.
TEST_F(ShadingTest, HeaderChecksRefuseBeforeAnyMapIsRead)
{
    const HeaderCase cases[] = {
        {"no stamp", [](CLBMAP_W730SHD& h) { h.byMonth = 0xFF; }, false},
        {"kind 1", [](CLBMAP_W730SHD& h) { h.byKind = 1; }, false},
        {"year 1900", [](CLBMAP_W730SHD& h) { h.wYear = 1900; }, false},
        {"10 wide", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeX = 10, h.stInfo.nAveX = 1; }, false},
        {"10000 wide", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeX = 625, h.stInfo.nAveX = 16; }, false},
        {"10 high", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeY = 5, h.stInfo.nAveY = 2; }, false},
        {"negative averaging", [](CLBMAP_W730SHD& h) { h.stInfo.nAveY = -16; }, false},
        // Inside 11..9999 but larger than the blocks once expanded.
        {"9999 wide", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeX = 9999, h.stInfo.nAveX = 1; }, false},
        {"full size at 1:1", [](CLBMAP_W730SHD& h) { h.stInfo = {5856, 4464, 1, 1}; }, false},
        {"overflowing product", [](CLBMAP_W730SHD& h) { h.stInfo = {65536, 65536, 1, 1}; }, false},
        {"11 wide", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeX = 11, h.stInfo.nAveX = 1; }, true},
        {"9999 high", [](CLBMAP_W730SHD& h) { h.stInfo.nSizeY = 9999, h.stInfo.nAveY = 1; }, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        device = FakeShadingSource();
        device.Calibrate(366, 279, 16, 16, 50, [](int, int, int) { return uint8_t(220); });
        c.mutate(device.white);
        auto img = Make();
        EXPECT_EQ(img->LoadW730Shading(kDeviceId), c.loads);
        if (!c.loads) {
            EXPECT_EQ(device.Count(-1), 0u);
            EXPECT_EQ(device.Count(kShadingKindWhiteData), 0u);
        } else {
            EXPECT_EQ(img->m_W730ShdW.nSizeX, 5856);
        }
    }
}

TEST_F(ShadingTest, ShortDataOrAFailedReadEndsTheLoad)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int) { return uint8_t(220); });
    device.length = 366 * 279 * 3 - 1;
    EXPECT_FALSE(Make()->LoadW730Shading(kDeviceId));
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 0u);
    device.headerFails = true;
    EXPECT_FALSE(Make()->LoadW730Shading(kDeviceId));
    EXPECT_FALSE(Make()->LoadW730Shading(nullptr));
}

TEST_F(ShadingTest, TheSameCalibrationAgainKeepsTheMapsInMemory)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int x, int, int c) { return uint8_t(150 + (x + c) % 90); });
    auto img = Make();
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    std::filesystem::remove_all(UserFolder());
    device.reads.clear();
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    EXPECT_EQ(device.reads, (std::vector<int>{kShadingKindHeader, -1, kShadingKindCamera}));
    EXPECT_FALSE(std::filesystem::exists(UserFolder())); // nothing written again
    // Another device with the same calibration is not the same maps.
    const uint8_t other[4] = {1, 2, 3, 4};
    device.reads.clear();
    ASSERT_TRUE(img->LoadW730Shading(other));
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 1u);
}

// The connect's load: only the headers are read in the call; the maps (the cache pair, or
// the device's reads with the device held, and their conversion) come on the worker while
// the caller goes on, and the scanner's offer can follow them there.
TEST_F(ShadingTest, InTheBackgroundTheMapsComeOnTheWorkerAndAWaitGivesTheirResult)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int c) { return kWhite[c]; });
    const std::vector<int> headersOnly = {kShadingKindHeader, -1, kShadingKindCamera};
    std::promise<void> go;
    std::shared_future<void> back = go.get_future().share();
    std::atomic<bool> called = false, result = false;
    std::thread::id ranOn;
    auto loaded = [&](bool ok) {
        ranOn = std::this_thread::get_id();
        result = ok;
        called = true;
    };
    // Held until the caller is back: reads made in the call would time out here.
    device.hold = [&] { return back.wait_for(std::chrono::seconds(30)) == std::future_status::ready; };
    auto img = Make();
    ASSERT_TRUE(img->LoadW730ShadingInBackground(kDeviceId, loaded));
    EXPECT_EQ(device.reads, headersOnly);
    std::atomic<bool> after = false;
    ASSERT_TRUE(img->WhenW730ShadingEnds([&] { after = called.load(); }));
    go.set_value();
    img->WaitW730Shading();
    ASSERT_TRUE(called);
    EXPECT_TRUE(after);
    EXPECT_TRUE(result);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 1u);
    EXPECT_EQ(img->StoredWhiteHeader()->stInfo.nSizeX, 5856);
    EXPECT_EQ(img->StoredWhiteHeader()->stInfo.nSizeY, 2232);
    EXPECT_EQ(Gains(*img)[5856 * 3 * 1000 + 7], 62976 / kWhite[(5856 * 3 * 1000 + 7) % 3]);
    EXPECT_TRUE(std::filesystem::exists(PairBase(UserFolder().string(), kDeviceId, device.white) + ".SHD"));

    // Maps already in memory: the answer comes at once, nothing is left to the worker.
    called = false;
    ASSERT_TRUE(img->LoadW730ShadingInBackground(kDeviceId, loaded));
    EXPECT_FALSE(img->WhenW730ShadingEnds([] {}));
    img->WaitW730Shading();
    EXPECT_FALSE(called);

    // The next connect (a new object) takes the cache pair, on the worker, and reads no map.
    device.reads.clear();
    device.hold = [] { return false; };
    auto next = Make();
    ASSERT_TRUE(next->LoadW730ShadingInBackground(kDeviceId, loaded));
    next->WaitW730Shading();
    ASSERT_TRUE(called);
    EXPECT_TRUE(result);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(device.reads, headersOnly);
    EXPECT_EQ(std::memcmp(Gains(*next), Gains(*img), size_t(5856) * 2232 * 3 * 2), 0);

    // A device that refuses its header fails in the call.
    called = false;
    device.headerFails = true;
    img->StoredWhiteHeader()->stInfo = {};
    EXPECT_FALSE(img->LoadW730ShadingInBackground(kDeviceId, loaded));
    EXPECT_FALSE(img->WhenW730ShadingEnds([] {}));
    img->WaitW730Shading();
    EXPECT_FALSE(called);
}

// Without a cache pair, a device the worker cannot have (a scan start or the release came
// first) leaves the maps unread and due: the scan start loads them under its own hold.
TEST_F(ShadingTest, MapReadsTheWorkerCannotMakeAreLeftToTheScanStart)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int c) { return kWhite[c]; });
    device.hold = [] { return false; };
    std::atomic<int> result = -1;
    auto img = Make();
    ASSERT_TRUE(img->LoadW730ShadingInBackground(kDeviceId, [&](bool ok) { result = ok; }));
    img->WaitW730Shading();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(device.Count(kShadingKindWhiteData), 0u);
    EXPECT_EQ(img->m_pClbMapW730W[kOffReload], 1);
}

// A conversion still running when the object goes ends first: no write into freed blocks.
TEST_F(ShadingTest, DestroyedDuringABackgroundConversion)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int c) { return kWhite[c]; });
    std::atomic<bool> ok = false;
    {
        auto img = Make();
        ASSERT_TRUE(img->LoadW730ShadingInBackground(kDeviceId, [&](bool r) { ok = r; }));
    }
    EXPECT_TRUE(ok);
}

TEST_F(ShadingTest, CameraCalibrationIsStoredWhenItsPositionsArePlausible)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int) { return uint8_t(220); });
    device.camera.sAGC_White_X1 = 100;
    device.camera.sAGC_White_X2 = 500;
    device.camera.sAGC_White_Y1 = 20;
    device.camera.sAGC_White_Y2 = 460;
    device.camera.dwPosAGCResult = 1;
    ASSERT_TRUE(Make()->LoadW730Shading(kDeviceId));
    EXPECT_EQ(device.cameraStored, 1);
    EXPECT_EQ(device.agcRequest, 3);
    device = FakeShadingSource();
    device.Calibrate(366, 279, 16, 16, 50, [](int, int, int) { return uint8_t(220); });
    device.camera.sAGC_White_X2 = 640;
    device.camera.dwPosAGCResult = 0xFFFFFFFFu;
    ASSERT_TRUE(Make()->LoadW730Shading(kDeviceId));
    EXPECT_EQ(device.cameraStored, 0);
    EXPECT_EQ(device.agcRequest, 0);
}

TEST_F(ShadingTest, BandsNarrowerThanTheTableUseItsCentreColumns)
{
    device.Calibrate(366, 279, 16, 16, 50, [](int x, int, int) { return uint8_t(x < 183 ? 120 : 240); });
    auto img = Make(false);
    ASSERT_TRUE(img->LoadW730Shading(kDeviceId));
    std::vector<uint8_t> band(size_t(1000) * 3 * 2, 100);
    _R7QIMG im;
    im.pbyImage = band.data();
    im.nWidth = 1000;
    im.nHeight = 2;
    im.nBytesPerLine = 3000;
    ASSERT_TRUE(img->W730Shading(0, &im, 1, 600, 0, true, true, nullptr));
    // Column 0 of the band is table column 2428 (left half, white 120); column 999 is 3427.
    EXPECT_EQ(band[0], (uint32_t(62976 / 120) * 100) >> 8);
    EXPECT_EQ(band[2997], (uint32_t(62976 / 240) * 100) >> 8);
    // Without a white geometry nothing is shaded.
    img->m_W730ShdW.nSizeX = 0;
    EXPECT_FALSE(img->W730Shading(0, &im, 1, 600, 0, true, true, nullptr));
}

} // namespace
} // namespace qv::test
