// The HW400's stage settings and diagnostics: the flicker letter's epsilon tables, the
// thread-safe strip encoder, and a page through every thread with the diagnostic switches on
// (each stage's image under the user's Logs folder, each stage's time in the text log) and off.
#include <fstream>
#include <sstream>

#include "../escape/EscapeJpegSupport.h"
#include "core/log/LogPaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/CmdBlockFamilies.h"
#include "drivers/overhead/W730StageDiagnostics.h"
#include "W730Connect.h"

namespace qv::test {
namespace {

using namespace overhead;

class W730Stages : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()); }
    void TearDown() override
    {
        MIDDLE_IMAGE_FILE_OUT = MIDDLE_IMAGE_PROCESS_TIME = 0;
        FamilyTest::TearDown();
    }

    // One 200-line page through the scanning, middle-image and imaging threads.
    void ScanOnePage()
    {
        QV_PROP_BLOCK& p = Dev().m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        Dev().m_pQueueMutex = std::make_unique<std::mutex>();
        Dev().m_pImageMutex = std::make_unique<std::mutex>();
        ASSERT_NO_FATAL_FAILURE(CreateAndAwaitConnect(*binding->dev));
        ASSERT_EQ(Dev().DoScanModeSetting(), 0u);
        ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
        dynamic_cast<sim::SimW730Model&>(Model()).SetPageLines(200);
        ASSERT_EQ(Dev().DoStartScan(), 0u);
        char* front = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(Dev().DoGetImageData(&front, &size, nullptr, nullptr), 0u);
        std::free(front);
    }

    // Width and line count of a BMP file; {0, 0} when it is not there.
    static std::pair<int32_t, int32_t> BmpSize(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        char head[26] = {};
        if (!in.read(head, sizeof head) || head[0] != 'B' || head[1] != 'M')
            return {0, 0};
        int32_t width = 0, height = 0;
        std::memcpy(&width, head + 18, 4);
        std::memcpy(&height, head + 22, 4);
        return {width, std::abs(height)};
    }

    static std::string TextLog()
    {
        std::ifstream in(ProductLogFolder() / "Log.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(W730Stages, TheFlickerLetterSetsTheEpsilonTablesOfItsVariant)
{
    FirmImageW730& f = Dev().m_FirmImage;
    std::memcpy(f.m_byMiddleImgThread, "SCNDIF", 7);
    Dev().SettingSetForW730(300);
    for (int i = 0; i < 511; ++i) {
        const int d = std::abs(i - 255);
        EXPECT_EQ(f.m_cEpsilonFilterABS[i], d == 0 ? 0 : d == 1 ? 1 : 2) << i;
        EXPECT_EQ(f.m_cEpsilonFilterAlpha[i], d <= 1 ? 0 : 1) << i;
    }
    // Another variant leaves them as they were.
    std::memset(f.m_cEpsilonFilterABS, 0, sizeof f.m_cEpsilonFilterABS);
    f.m_nUseFlickerNo = 5;
    Dev().SettingSetForW730(300);
    EXPECT_EQ(f.m_cEpsilonFilterABS[0], 0);
}

TEST_F(W730Stages, TheStripEncoderMayRunOnSeveralThreads)
{
    gQTThreadSafe = 0;
    EXPECT_EQ(Dev().DoCheckQTThreadSafe(), 0u);
    EXPECT_EQ(gQTThreadSafe.load(), 1);
}

TEST_F(W730Stages, WithTheSwitchesOnEachStageLeavesItsImageAndTime)
{
    MIDDLE_IMAGE_FILE_OUT = MIDDLE_IMAGE_PROCESS_TIME = 1;
    ScanOnePage();
    const std::filesystem::path folder = W730StageDiagnostics::Folder();
    EXPECT_EQ(folder.parent_path(), LogsFolderPath());
    const uint32_t lines = Dev().m_stADFImageInfo.wImageLength[0];
    ASSERT_GT(lines, 100u);
    // The scanner's lines before and after shading, then widened to the raw window.
    EXPECT_EQ(BmpSize(folder / "1_device_out.bmp"), std::make_pair(5572, int32_t(lines)));
    EXPECT_EQ(BmpSize(folder / "2_Shading_out.bmp"), std::make_pair(5572, int32_t(lines)));
    EXPECT_EQ(BmpSize(folder / "3_VirtualImg_out.bmp"), std::make_pair(5832, int32_t(lines)));
    // The middle stages keep each band's own lines once: the first thread every line of
    // the page, the second what the first handed on: all but the first thread's context
    // above the page (the scanner ended this page early, so its last lines go on).
    for (const char* file : {"5_DeosNr_out.bmp", "6_Deos_out.bmp"})
        EXPECT_EQ(BmpSize(folder / file), std::make_pair(5832, int32_t(lines))) << file;
    const int32_t second = int32_t(lines) - Dev().m_FirmImage.m_nMidMaxImgPlus[0];
    for (const char* file : {"7_Irozure_out.bmp", "8_Flicker_out.bmp"})
        EXPECT_EQ(BmpSize(folder / file), std::make_pair(5832, second)) << file;
    const std::string log = TextLog();
    for (const char* line : {"MiniDriver Process Begin --- ", "Image Process --- Shading time: ",
                             "Image Process --- Flicker time: ", "Total Time of MiniDriver Process --- "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(W730Stages, WithTheSwitchesOffNothingIsWritten)
{
    ScanOnePage();
    EXPECT_FALSE(std::filesystem::exists(W730StageDiagnostics::Folder()));
    EXPECT_EQ(TextLog().find("Image Process --- "), std::string::npos);
}

} // namespace
} // namespace qv::test
