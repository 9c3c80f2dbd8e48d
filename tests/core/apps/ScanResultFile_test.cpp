// The scan-result file as its receivers read it (Python's plistlib), its value mappings,
// names that never collide and the failure question.
#include "core/apps/ScanResultFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

#include "core/Localization.h"
#include "core/files/TempFolders.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

// The file as JSON with sorted keys, as Python's plistlib reads it; "" when it cannot.
std::string ReadWithPlistlib(const fs::path& file)
{
    // Debian's own interpreter starts fastest; any other will do.
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The script and the path both stand in single quotes for the shell, so the path may hold
    // spaces but must hold no single quote. With stderr joined to stdout, a Python traceback ends
    // up in the result, where a failed comparison prints it.
    std::string cmd = python + " -c 'import json,plistlib,sys; "
                      "print(json.dumps(plistlib.load(open(sys.argv[1],\"rb\")), sort_keys=True))' '" +
                      file.string() + "' 2>&1";
    // pclose as the deleter waits for the child on return. A unique_ptr does not call its deleter
    // on null, which covers a failed popen, and the loop tests the pipe before reading.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> buf;
    while (pipe && std::fgets(buf.data(), int(buf.size()), pipe.get()))
        out += buf.data();
    return out;
}

// Holds what the tests share: a fixed time that shows up in the file names, the folder the results
// are expected in, and two small files standing for scanned pages. Tests may change input freely,
// since gtest builds a new fixture object for each test.
class ScanResultFileTest : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // With the zone set to UTC, local time agrees with the time timegm builds below, so the
        // expected name ScanResult_20140203090507 holds in whatever zone the machine runs. tzset
        // makes the C library take up the changed variable.
        env.Set("TZ", "UTC");
        ::tzset();
        // 3 February 2014, 09:05:07.
        std::tm t{};
        t.tm_year = 114;
        t.tm_mon = 1;
        t.tm_mday = 3;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 7;
        when = ::timegm(&t);
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
        tempFolder = temp;
        folder = tempFolder / "KYR/Quorvane/Quorvane Manager/Extension/temp";
        for (const char* name : {"scan 1.pdf", "scan 2.pdf"}) {
            fs::path f = home.path() / "Scans" / name;
            qv::test::WriteFile(f, "%PDF");
            input.files.push_back(f);
        }
        input.when = when;
    }
    void TearDown() override { ::tzset(); }

    qv::test::ScopedEnv env;
    std::time_t when = 0;
    fs::path tempFolder;
    fs::path folder;
    ScanResultFileInput input;
};

TEST_F(ScanResultFileTest, ReceiversReadEveryKeyAndMappedValue)
{
    input.appSettingFile = "/home/u/.config/app/Settings.plist";
    input.quickMenuMode = true;
    input.scannerName = "J840";
    // Some values are mapped on the way into the file: colour 4 becomes 5, scan side 3 becomes
    // Duplex 1, paper size 0x8002 becomes 99 and naming method 1 becomes FileNameFormat 0. Quality
    // 3 stays 3.
    input.colorMode = 4;
    input.quality = 3;
    input.scanSide = 3;
    input.paperSize = 0x8002;
    input.fileNamingMethod = 1;
    input.fileName = "Invoice";
    input.fileCounterDigits = 4;
    input.cropInfoFiles = {"/t/CropInfo/CropInfo_0.plist", "/t/CropInfo/CropInfo_1.plist"};
    fs::path url;
    ASSERT_EQ(CreateScanResultFile(input, &url), 0);
    EXPECT_EQ(url, folder / "ScanResult_20140203090507.plist");
    struct stat st{};
    ASSERT_EQ(::stat(url.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // json.dumps puts a comma and a space between items, so the expected text must be spaced the
    // same way.
    std::string files = "[\"" + input.files[0].string() + "\", \"" + input.files[1].string() + "\"]";
    EXPECT_EQ(ReadWithPlistlib(url),
              "{\"CROPFILES\": [\"/t/CropInfo/CropInfo_0.plist\", \"/t/CropInfo/CropInfo_1.plist\"], \"FILES\": " +
                  files +
                  ", \"INFO\": {\"AppSetting\": \"/home/u/.config/app/Settings.plist\", \"Application\": "
                  "\"Quorvane Manager\", \"FileDesc\": \"KYRFILELISTFORMAT\", \"LaunchMode\": 1, \"ScannerName\": "
                  "\"J840\", \"Version\": \"1.0\"}, \"SCAN\": {\"ColorMode\": 5, \"Duplex\": 1, \"FileCounterDigits\": "
                  "4, \"FileName\": \"Invoice\", \"FileNameFormat\": 0, \"PaperSize\": 99, \"ScanMode\": 3}}\n");

    // Without a settings file, scanner, crop files or file-name text, their keys are absent.
    ScanResultFileInput bare;
    // Apart from the time and the naming method the defaults apply. They give ColorMode 1 and
    // ScanMode 99, and method 3 gives FileNameFormat 1 where method 1 gave 0. FILES stays present
    // as an empty array.
    bare.when = when;
    bare.fileNamingMethod = 3;
    ASSERT_EQ(CreateScanResultFile(bare, &url), 0);
    EXPECT_EQ(ReadWithPlistlib(url),
              "{\"FILES\": [], \"INFO\": {\"Application\": \"Quorvane Manager\", \"FileDesc\": \"KYRFILELISTFORMAT\", "
              "\"LaunchMode\": 0, \"Version\": \"1.0\"}, \"SCAN\": {\"ColorMode\": 1, \"Duplex\": 0, "
              "\"FileCounterDigits\": 0, \"FileNameFormat\": 1, \"PaperSize\": 0, \"ScanMode\": 99}}\n");
}

TEST(ScanResultValues, MappingsAndKeyKinds)
{
    // Each row is one call through a function pointer. Input outside a mapping falls to a fixed
    // result that differs by function: quality 0, 5 and -1 give 99, colour 5 gives 1 and paper
    // size 6 gives 0.
    struct Case {
        const char* what;
        int (*map)(int);
        int in, out;
    } cases[] = {
        {"duplex both", ScanResultDuplex, 3, 1},     {"duplex front", ScanResultDuplex, 2, 0},
        {"duplex settings", ScanResultDuplex, 0, 0}, {"quality 1", ScanResultScanMode, 1, 1},
        {"quality 4", ScanResultScanMode, 4, 4},     {"quality 0", ScanResultScanMode, 0, 99},
        {"quality 5", ScanResultScanMode, 5, 99},    {"quality -1", ScanResultScanMode, -1, 99},
        {"colour 2", ScanResultColorMode, 2, 2},     {"colour 3", ScanResultColorMode, 3, 3},
        {"colour 4", ScanResultColorMode, 4, 5},     {"colour 1", ScanResultColorMode, 1, 1},
        {"colour 5", ScanResultColorMode, 5, 1},     {"A4", ScanResultPaperSize, 1, 1},
        {"A5", ScanResultPaperSize, 5, 2},           {"A6", ScanResultPaperSize, 13, 3},
        {"B5", ScanResultPaperSize, 2, 4},           {"B6", ScanResultPaperSize, 7, 5},
        {"postcard", ScanResultPaperSize, 52, 6},    {"business card", ScanResultPaperSize, 53, 7},
        {"Letter", ScanResultPaperSize, 3, 8},       {"Legal", ScanResultPaperSize, 4, 9},
        {"custom", ScanResultPaperSize, 0x8002, 99}, {"B4", ScanResultPaperSize, 6, 0},
        {"automatic", ScanResultPaperSize, 0x8001, 0}, {"A3", ScanResultPaperSize, 0x8037, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.map(c.in), c.out) << c.what;

    // A rename of the user's own wins over the configured text and sets the format flag.
    ScanResultFileInput in;
    // Method 1 with configured text alone gives format 0, as the test above shows; the user's own
    // name is what turns it into 1.
    in.fileNamingMethod = 1;
    in.fileName = "Configured";
    in.userFileName = "Mine";
    platform::PlistValue root = BuildScanResultDictionary(in);
    EXPECT_EQ(*root.find("SCAN")->find("FileName"), platform::PlistValue("Mine"));
    EXPECT_EQ(*root.find("SCAN")->find("FileNameFormat"), platform::PlistValue(1));

    // Storing under a kind keeps the siblings in the parent; kinds without a key store nothing.
    EXPECT_TRUE(SetScanResultValue(root, kSRKindScanMode, 2));
    EXPECT_EQ(*root.find("SCAN")->find("FileName"), platform::PlistValue("Mine"));
    EXPECT_EQ(*root.find("SCAN")->find("ScanMode"), platform::PlistValue(2));
    for (int kind : {0, 16, 20})
        EXPECT_FALSE(SetScanResultValue(root, kind, 1)) << kind;
    // The key for numbered files is a printf pattern, returned with its %d unfilled, so the number
    // still has to be put in.
    EXPECT_STREQ(ScanResultKeyString(kSRKindFileN), "File%d");
    EXPECT_EQ(ScanResultParentKind(kSRKindFileCounterDigits), kSRKindScan);
}

TEST_F(ScanResultFileTest, FilesOfOneSecondNeverMeetAndLinksAreNotFollowed)
{
    // A link planted under the second name must not lead the write elsewhere.
    fs::path victim = home.path() / "victim";
    qv::test::WriteFile(victim, "mine");
    fs::create_directories(folder);
    fs::create_symlink(victim, folder / "ScanResult_20140203090507_2.plist");

    std::vector<fs::path> made;
    // All three rounds use the same second. The first file gets the plain name, the second passes
    // over _2, because even a link counts as a taken name, and gets _3, and the third gets _4.
    for (int i = 0; i < 3; ++i) {
        fs::path url;
        ASSERT_EQ(CreateScanResultFile(input, &url), 0);
        EXPECT_NE(ReadWithPlistlib(url).find("\"FILES\""), std::string::npos) << url;
        made.push_back(url);
    }
    EXPECT_EQ(made, (std::vector<fs::path>{folder / "ScanResult_20140203090507.plist",
                                           folder / "ScanResult_20140203090507_3.plist",
                                           folder / "ScanResult_20140203090507_4.plist"}));
    EXPECT_EQ(qv::test::ReadFile(victim), "mine");
}

TEST_F(ScanResultFileTest, FailureAsksAndNoDeletesTheScannedFiles)
{
    env.Set("QV_RESOURCES_DIR", (qv::test::TestDataDir() / "../../resources").string());
    ReloadLocalizedStrings();
    // A file where the temporary folder's sub-folder should be: the folder cannot be made.
    qv::test::WriteFile(tempFolder / "KYR", "");
    struct Case {
        const char* what;
        std::optional<bool> answer; // nullopt: nobody to ask
        bool kept;
    } cases[] = {{"Yes keeps", true, true}, {"nobody to ask keeps", std::nullopt, true}, {"No deletes", false, false}};
    // The case that deletes has to come last: the others check that the same two input files still
    // exist, and nothing writes them again between rounds.
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        if (c.answer)
            input.keepFilesAfterFailure = [&](const std::string& title, const std::string& text, const std::string& help) {
                asked = {title, text, help};
                return *c.answer;
            };
        // The stale value shows that a failed call empties the output path instead of leaving it
        // alone.
        fs::path url = "/stale";
        int rc = CreateScanResultFile(input, &url);
        EXPECT_NE(rc, 0) << c.what;
        EXPECT_TRUE(url.empty()) << c.what;
        if (c.answer) {
            ASSERT_EQ(asked.size(), 3u) << c.what;
            EXPECT_EQ(asked[0], "Quorvane Manager");
            // The question must quote the very code the call returns, and the folder that holds
            // the scans.
            EXPECT_NE(asked[1].find("(error " + std::to_string(rc) + ")"), std::string::npos) << asked[1];
            EXPECT_NE(asked[1].find("\"" + input.files[0].parent_path().string() + "\""), std::string::npos) << asked[1];
            EXPECT_EQ(asked[2], "ScanResultFileNoWriteAccessHelp");
        }
        for (const auto& f : input.files)
            EXPECT_EQ(fs::exists(f), c.kept) << c.what << " " << f;
    }
    ReloadLocalizedStrings();
}

} // namespace

// A run killed at the hand-off leaves its scan-result files: the next start removes them,
// and nothing else (another file, a folder or a link of the pattern's name, the link's target).
TEST_F(ScanResultFileTest, TheLeftoversOfAKilledRunAreRemovedAndNothingElse)
{
    fs::path a, b;
    // Two saves for the same second give two distinct files, so the clean-up has to recognise the
    // name with a suffix as well as the plain one.
    ASSERT_EQ(SaveScanResultFile(BuildScanResultDictionary(input), when, &a), 0);
    ASSERT_EQ(SaveScanResultFile(BuildScanResultDictionary(input), when, &b), 0);
    const fs::path victim = home.path() / "victim";
    qv::test::WriteFile(victim, "mine");
    // This link and the folder below carry later seconds, so their names fit the pattern without
    // meeting a or b; it is their type that must save them.
    fs::create_symlink(victim, folder / "ScanResult_20140203090508.plist");
    fs::create_directories(folder / "ScanResult_20140203090509.plist");
    for (const char* name : {"notes.plist", "ScanResult_.plist", "ScanResult_x.plist", "QuickMenu.plist"})
        qv::test::WriteFile(folder / name, "keep");

    // The result is the number of files removed, so 2 accounts for a and b and nothing more.
    EXPECT_EQ(RemoveScanResultLeftovers(), 2);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::is_symlink(folder / "ScanResult_20140203090508.plist"));
    EXPECT_EQ(qv::test::ReadFile(victim), "mine");
    EXPECT_TRUE(fs::is_directory(folder / "ScanResult_20140203090509.plist"));
    for (const char* name : {"notes.plist", "ScanResult_.plist", "ScanResult_x.plist", "QuickMenu.plist"})
        EXPECT_EQ(qv::test::ReadFile(folder / name), "keep") << name;

    // A folder on the way that is a link is not followed.
    fs::remove_all(folder);
    fs::create_directories(home.path() / "elsewhere");
    qv::test::WriteFile(home.path() / "elsewhere" / "ScanResult_20140203090507.plist", "theirs");
    // The file behind the link has a name that would be removed from a real folder, so a count of
    // 0 shows that the linked folder was not cleaned.
    fs::create_symlink(home.path() / "elsewhere", folder);
    EXPECT_EQ(RemoveScanResultLeftovers(), 0);
    EXPECT_TRUE(fs::exists(home.path() / "elsewhere" / "ScanResult_20140203090507.plist"));
}
