#include "scan/output/ResultFileNaming.h"

#include <ctime>

#include <gtest/gtest.h>

#include "core/ResultCodes.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/VolumeSpace.h"
#include "settings/ConfigEnvironment.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

class NamingTest : public test::TempHomeTest {
protected:
    NamingTest()
    {
        env.Set("TZ", "UTC");
        tzset();
        fs::create_directories(folder);
    }
    ~NamingTest() override { tzset(); }

    // Names the next file and makes it, as the page saves do.
    fs::path Next(const QVNamingSettings& s, bool temp = false)
    {
        fs::path out;
        EXPECT_EQ(MakeResultFileName(s, folder, temp, LocalTimeNow(), "%d.%.2d.%.2d", &results, &counter, &out), 0);
        if (!out.empty()) {
            test::WriteFile(out, "x");
            if (!temp)
                results.push_back(out);
        }
        return out.filename();
    }

    test::ScopedEnv env;
    platform::ScopedVirtualClock clock; // 2027-01-15 08:00:00 UTC, still until advanced
    fs::path folder = home.path() / "Scans";
    std::vector<fs::path> results;
    int32_t counter = 0; // "File index start" 1, less one
};

std::vector<std::string> Names(const std::vector<fs::path>& files)
{
    std::vector<std::string> n;
    for (const auto& f : files)
        n.push_back(f.filename().string());
    return n;
}

} // namespace

TEST_F(NamingTest, BaseNameAndCounter)
{
    test::WriteFile(folder / "Scan002.pdf", "taken");
    QVNamingSettings three{kNamingBaseAndCounter, "Scan", 3, kFileFormatPdf};
    EXPECT_EQ(Next(three), "Scan001.pdf");
    EXPECT_EQ(Next(three), "Scan003.pdf"); // Scan002.pdf skipped
    EXPECT_EQ(counter, 3);

    counter = 0;
    QVNamingSettings none{7, "Doc", 0, kFileFormatJpeg}; // an unknown method names like 0
    EXPECT_EQ(Next(none), "Doc.jpg");
    EXPECT_EQ(Next(none), "Doc1.jpg");
    EXPECT_EQ(Next(none), "Doc2.jpg");

    // A temporary name never uses the base name.
    EXPECT_EQ(Next(three, true), "20270115080000.pdf");
}

TEST_F(NamingTest, DateMethods)
{
    EXPECT_EQ(Next({kNamingStamp, "", 0, kFileFormatPdf}), "20270115080000.pdf");
    EXPECT_EQ(Next({kNamingStampHyphens, "", 0, kFileFormatPdf}), "2027-01-15-08-00-00.pdf");
    EXPECT_EQ(Next({kNamingLocalDate, "", 0, kFileFormatPdf}), "2027.01.15.pdf");
    std::tm t = LocalTimeNow();
    EXPECT_EQ(FormatNameStamp(kNamingLocalDate, t, "%d y %.2d m %%"), "2027 y 01 m %");
    // Anything but %d is not applied: the plain stamp stands in.
    EXPECT_EQ(FormatNameStamp(kNamingLocalDate, t, "%s%n"), "20270115080000");
    EXPECT_EQ(FormatNameStamp(kNamingLocalDate, t, "%d%d%d%d%d%d%d"), "20270115080000");
}

// Three PDF files of one second: made as stamp, stamp000, stamp001; after the scan they
// are _001.._003 in scan order. A file of another second keeps its plain stamp.
TEST_F(NamingTest, PdfFilesOfOneSecondAreNumberedAfterTheScan)
{
    QVNamingSettings pdf{kNamingStamp, "", 0, kFileFormatPdf};
    EXPECT_EQ(Next(pdf), "20270115080000.pdf");
    EXPECT_EQ(Next(pdf), "20270115080000000.pdf");
    EXPECT_EQ(Next(pdf), "20270115080000001.pdf");
    clock->Advance(std::chrono::seconds(1));
    EXPECT_EQ(Next(pdf), "20270115080001.pdf");

    ModifySerialNumbers(results, kFileFormatPdf, kNamingStamp, 14);
    EXPECT_EQ(Names(results), (std::vector<std::string>{"20270115080000_001.pdf", "20270115080000_002.pdf",
                                                         "20270115080000_003.pdf", "20270115080001.pdf"}));
    for (const auto& f : results)
        EXPECT_TRUE(fs::exists(f)) << f;

    // JPEG results and the base-name method are left alone.
    auto before = results;
    ModifySerialNumbers(results, kFileFormatJpeg, kNamingStamp, 14);
    ModifySerialNumbers(results, kFileFormatPdf, kNamingBaseAndCounter, 14);
    EXPECT_EQ(results, before);
}

TEST_F(NamingTest, JpegFilesOfOneSecondAreNumberedWhileMade)
{
    QVNamingSettings jpeg{kNamingStamp, "", 0, kFileFormatJpeg};
    EXPECT_EQ(Next(jpeg), "20270115080000.jpg");
    EXPECT_EQ(Next(jpeg), "20270115080000_002.jpg");
    EXPECT_EQ(Names(results), (std::vector<std::string>{"20270115080000_001.jpg", "20270115080000_002.jpg"}));
    EXPECT_TRUE(fs::exists(folder / "20270115080000_001.jpg"));
    EXPECT_FALSE(fs::exists(folder / "20270115080000.jpg"));
    EXPECT_EQ(Next(jpeg), "20270115080000_003.jpg");

    fs::path out;
    EXPECT_EQ(MakeResultFileName(jpeg, folder, false, LocalTimeNow(), "", nullptr, &counter, &out), kCFObjectErr);
}

// A JPEG scan that runs into the next seconds keeps the stamp of its start and numbers on;
// the next scan begins with the stamp of its own second.
TEST_F(NamingTest, AJpegScanKeepsTheStampOfItsStart)
{
    for (int method : {kNamingStamp, kNamingStampHyphens}) {
        SCOPED_TRACE(method);
        results.clear();
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string start = FormatNameStamp(method, LocalTimeNow(), "");
        QVNamingSettings jpeg{method, "", 0, kFileFormatJpeg};
        EXPECT_EQ(Next(jpeg), start + ".jpg");
        EXPECT_EQ(Next(jpeg), start + "_002.jpg");
        clock->Advance(std::chrono::seconds(1));
        EXPECT_EQ(Next(jpeg), start + "_003.jpg");
        clock->Advance(std::chrono::seconds(1));
        EXPECT_EQ(Next(jpeg), start + "_004.jpg");
        EXPECT_EQ(Names(results), (std::vector<std::string>{start + "_001.jpg", start + "_002.jpg",
                                                             start + "_003.jpg", start + "_004.jpg"}));
    }
    results.clear();
    EXPECT_EQ(Next({kNamingStamp, "", 0, kFileFormatJpeg}), "20270115080004.jpg");
}

// Configured names and the date pattern's output must stay one visible name in the folder.
TEST_F(NamingTest, RefusesNamesThatLeaveTheFolder)
{
    struct Case {
        QVNamingSettings s;
        const char* pattern;
    } cases[] = {
        {{kNamingBaseAndCounter, "../outside", 3, kFileFormatPdf}, ""},
        {{kNamingBaseAndCounter, "sub/name", 3, kFileFormatPdf}, ""},
        {{kNamingBaseAndCounter, "a:b", 3, kFileFormatPdf}, ""},
        {{kNamingBaseAndCounter, ".hidden", 3, kFileFormatPdf}, ""},
        {{kNamingBaseAndCounter, "", 0, kFileFormatPdf}, ""}, // would be ".pdf"
        {{kNamingBaseAndCounter, std::string(250, 'n'), 3, kFileFormatPdf}, ""},
        {{kNamingLocalDate, "", 0, kFileFormatPdf}, "%d/%.2d/%.2d"},
        {{kNamingLocalDate, "", 0, kFileFormatPdf}, "../%d"},
    };
    for (const auto& c : cases) {
        fs::path out = "stale";
        counter = 0;
        EXPECT_EQ(MakeResultFileName(c.s, folder, false, LocalTimeNow(), c.pattern, &results, &counter, &out),
                  kParamErr)
            << c.s.baseName << c.pattern;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(home.path() / "outside001.pdf"));

}

TEST_F(NamingTest, SaveFolderWriteTest)
{
    EXPECT_EQ(CheckSaveFolderWritable(folder), 0);
    EXPECT_TRUE(fs::is_empty(folder)); // the probe is gone again
    test::WriteFile(folder / "CheckFolderValid0000000000", "someone's");
    EXPECT_EQ(CheckSaveFolderWritable(folder), 0);
    EXPECT_EQ(test::ReadFile(folder / "CheckFolderValid0000000000"), "someone's");
    EXPECT_EQ(CheckSaveFolderWritable(home.path() / "missing"), kFnfErr);
    EXPECT_EQ(CheckSaveFolderWritable({}), kParamErr);

    struct Full : platform::VolumeSpace {
        int FreeBytes(const fs::path&, uint64_t* b) override { *b = 0; return 0; }
        int VolumeId(const fs::path&, uint64_t* i) override { *i = 1; return 0; }
    } full;
    platform::SetVolumeSpace(&full);
    EXPECT_EQ(CheckSaveFolderWritable(folder), kUIErrDiskFull);
    platform::SetVolumeSpace(nullptr);
}

// A new account has no Pictures folder, the default save folder: it is made on first use.
// A missing folder the user chose is not made (it may be a drive that is not mounted).
TEST_F(NamingTest, TheDefaultSaveFolderIsMadeOnFirstUse)
{
    const auto homeFolder = settings::ConfigEnv().homeFolder();
    ASSERT_TRUE(homeFolder);
    ASSERT_EQ(fs::path(*homeFolder), home.path());
    const fs::path pictures = home.path() / "Pictures", chosen = home.path() / "Unmounted";
    ASSERT_FALSE(fs::exists(pictures));
    EXPECT_EQ(CheckSaveFolderWritable(pictures), 0);
    EXPECT_TRUE(fs::is_directory(pictures));
    EXPECT_TRUE(fs::is_empty(pictures));
    EXPECT_EQ(CheckSaveFolderWritable(chosen), kFnfErr);
    EXPECT_FALSE(fs::exists(chosen));
}
