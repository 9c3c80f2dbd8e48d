/*
 * Checks the text forms of the log: the line written to files, the same line stored as a record in
 * the trace ring, and the console line. The expected strings are compared whole, so they hold only
 * while the fixture's clock stands at 2027-01-15 08:00:00.
 */
#include "core/log/TextLog.h"

#include <cstring>

#include "core/log/ConsoleLog.h"
#include "core/log/LogFixture.h"
#include "core/log/LogPaths.h"

namespace {

using TextLog = qv::test::LogTest;

TEST_F(TextLog, LineFormatByKind)
{
    struct Case {
        uint16_t kind;
        uint32_t code;
        std::string error;
    } cases[] = {
        {0, 0xD0010003, "d0010003"},
        {2, static_cast<uint32_t>(-50), "ffffffce"},
        {1, ENOENT, std::strerror(ENOENT)},
        {3, 0xF0000001, "A general error occurred."},
        {3, 0x12345678, "12345678"}, // no text: the key itself
    };
    for (const Case& c : cases) {
        std::string line = FormatLogLine(3, "QVDevCtl::Start", c.kind, c.code, "failed");
        char expected[512];
        // The code passes through int32_t first so that a 64-bit long shows it signed: 0xD0010003
        // is printed as -805240829.
        std::snprintf(expected, sizeof expected, "2027-01-15 08:00:00 3 %d %ld \"QVDevCtl::Start\" \"%s\" \"failed\"\n",
                      c.kind, static_cast<long>(static_cast<int32_t>(c.code)), c.error.c_str());
        EXPECT_EQ(line, expected);
    }
}

TEST_F(TextLog, LongLineIsCutAndWrittenAsDataWithoutText)
{
    std::string message(2000, 'm');
    // The limit counts the whole line, with date, function name and quotes, and not just the
    // message.
    EXPECT_EQ(FormatLogLine(0, "f", 0, 0, message.c_str()).size(), 1023u);

    WriteLog(0, "Common/X()", 0, 0, "Enter Function");
    const uint8_t* r = TraceLogDataPop(nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    std::string line = FormatLogLine(0, "Common/X()", 0, 0, "Enter Function");
    uint16_t len = static_cast<uint16_t>(r[0] | r[1] << 8);
    EXPECT_EQ(r[2] | r[3] << 8, 0x601);
    EXPECT_EQ(r[16] | r[17] << 8, 0); // no text area
    // The line is stored as data padded to a multiple of 8 behind a 24-byte header: a line of 65
    // characters would take 72, so a record of 96.
    EXPECT_EQ(len, 24 + ((line.size() + 7) & ~size_t{7}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 24), line.size()), line);
}

TEST_F(TextLog, ConsoleLineFormat)
{
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {{"/src/devicectl/QVDevCtl.cpp", "QVDevCtl.cpp"}, {"QVDevCtl.cpp", "QVDevCtl.cpp"}, {"", ""},
                 {nullptr, ""}};
    for (const Case& c : cases) {
        // Date and time carry no leading zeros here, unlike in the file line. An empty or null
        // path leaves the name empty but keeps the separators around it.
        std::string expected = std::string("[Quorvane Manager]  2027/1/15  8:0:0  ") + c.shown +
                               "  DoStartScan  L42  0xd0020005  no reply\n";
        EXPECT_EQ(FormatConsoleLine(42, c.path, "DoStartScan", 0xD0020005, "no reply"), expected);
    }
    testing::internal::CaptureStderr();
    ConsoleLogPrint(7, "a/b.cpp", "F", 1, "m");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Quorvane Manager]  2027/1/15  8:0:0  b.cpp  F  L7  0x00000001  m\n");
}

TEST_F(TextLog, TextFileAppendsAndLogPathIsBounded)
{
    // Starting without the folder means that the first write has to create it, and that the file
    // holds just these two lines.
    std::filesystem::remove_all(ProductLogFolder());
    WriteLogToFile("scan 1.5 s\n");
    WriteLogToFile("ocr 2 s\n");
    EXPECT_EQ(qv::test::ReadFile(ProductLogFolder() / "Log.txt"), "scan 1.5 s\nocr 2 s\n");

    char path[1024] = {};
    ASSERT_TRUE(GetQuorvaneLogPath("/QvSvcPCWIFIFrmwk.log", path));
    EXPECT_EQ(std::string(path), (ProductLogFolder() / "QvSvcPCWIFIFrmwk.log").string());
    // A path too long for the buffer is refused as a whole, not cut.
    std::string tooLong = "/" + std::string(1100, 'n');
    char small[1024] = {};
    EXPECT_FALSE(GetQuorvaneLogPath(tooLong.c_str(), small));
    EXPECT_EQ(small[0], '\0');
}

} // namespace
