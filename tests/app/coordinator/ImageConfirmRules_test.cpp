// The plain rules of the step after an overhead-scanner scan: the handling method, the
// crop-info files and their order, the result codes, the helper's arguments and language,
// the rename proposal and the panel delegate's names, the occupancy error's number.
#include "app/coordinator/ImageConfirmRules.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::app;

TEST(ImageConfirmRules, HandlingMethodByHardwareSheetsAndPaperType)
{
    // For hardware types 40 to 149 with sheets, the method is the paper type plus one: paper 0
    // gives 1 and paper 2 gives 3. Types 39 and 150 lie just outside and give 0, as do the paper
    // types -1 and 3 and a job without sheets.
    struct Case {
        int hw;
        bool sheets;
        int paper;
        int method;
    } cases[] = {
        {40, true, 0, 1},  {40, true, 1, 2},  {40, true, 2, 3},  {149, true, 2, 3}, {40, true, 3, 0},
        {40, true, -1, 0}, {40, false, 1, 0}, {39, true, 1, 0},  {150, true, 1, 0}, {16, true, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageHandleMethod(c.hw, c.sheets, c.paper), c.method) << c.hw << " " << c.sheets << " " << c.paper;

    // What holds the scan: the choice window always, a confirmation only with its pre-correction.
    EXPECT_TRUE(ImageHandleHoldsScan(1, 0, 0));
    // The second argument is the pre-correction of method 2 and the third that of method 3. The
    // crossed rows show that the other method's setting does not hold the scan.
    EXPECT_TRUE(ImageHandleHoldsScan(2, 1, 0));
    EXPECT_FALSE(ImageHandleHoldsScan(2, 0, 1));
    EXPECT_TRUE(ImageHandleHoldsScan(3, 0, 1));
    EXPECT_FALSE(ImageHandleHoldsScan(3, 1, 0));
    EXPECT_FALSE(ImageHandleHoldsScan(0, 1, 1));

    EXPECT_TRUE(DocumentUniteCombines(32, 1, 2, 0, 0));
    EXPECT_TRUE(DocumentUniteCombines(172, 1, 1, 0, 0));
    // From here on each row changes one value of the first, combining row (32, 1, 2, 0, 0), so a
    // failure points to the condition that broke. The third value combines as 1 or 2 but not as 0.
    EXPECT_FALSE(DocumentUniteCombines(30, 1, 2, 0, 0));
    EXPECT_FALSE(DocumentUniteCombines(40, 1, 2, 0, 0));
    EXPECT_FALSE(DocumentUniteCombines(32, 2, 2, 0, 0));
    EXPECT_FALSE(DocumentUniteCombines(32, 1, 0, 0, 0));
    EXPECT_FALSE(DocumentUniteCombines(32, 1, 2, 1, 0));
    EXPECT_FALSE(DocumentUniteCombines(32, 1, 2, 0, 1));
}

TEST(ImageConfirmRules, ResultCodesOfTheHelperAndOfCombining)
{
    // Codes up to 7 are simply added to 0xB0010000. From 8 on only the low twelve bits are kept
    // and 0x1000 is set, so 0xFFFF becomes 0x1FFF and the result 0xB0011FFF.
    const std::pair<uint32_t, uint32_t> helper[] = {
        {1, 0xB0010001}, {7, 0xB0010007}, {8, 0xB0011008}, {0x1234, 0xB0011234}, {0xFFFF, 0xB0011FFF}};
    for (auto [code, result] : helper)
        EXPECT_EQ(ImageConfirmErrorResult(code), result) << code;

    // Three codes pass through unchanged. The others keep their low sixteen bits under 0xB0020000:
    // -50001 is 0xFFFF3CAF, which gives 0xB0023CAF.
    const std::pair<int32_t, uint32_t> combine[] = {
        {-50003, uint32_t(-50003)}, {-50006, uint32_t(-50006)}, {-50010, uint32_t(-50010)},
        {-50001, 0xB0023CAF},       {-50004, 0xB0023CAC},       {-50011, 0xB0023CA5}, {5, 0xB0020005}};
    for (auto [code, result] : combine)
        EXPECT_EQ(CombineErrorResult(code), result) << code;
}

TEST(ImageConfirmRules, CropInfoFilesAreListedInSheetOrder)
{
    qv::test::TempHome home;
    const fs::path folder = home.path() / "CropInfo";
    EXPECT_FALSE(ListCropInfoFiles(folder)); // no folder
    fs::create_directories(folder);
    EXPECT_FALSE(ListCropInfoFiles(folder)); // nothing in it
    // Written out of order and with a 10, because sorting by text would put CropInfo_10 before
    // CropInfo_2. The last four names each miss the pattern in one way: extension, prefix, letter
    // case or a trailing suffix.
    for (const char* name : {"CropInfo_10.plist", "CropInfo_2.plist", "CropInfo_1.plist", "CropInfo_0.plist",
                             "CropInfo_3.txt", "Other_4.plist", "cropinfo_5.plist", "CropInfo_9.plist.tmp"})
        qv::test::WriteFile(folder / name, "x");
    const auto files = ListCropInfoFiles(folder);
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    for (const fs::path& f : *files) {
        EXPECT_EQ(f.parent_path(), folder);
        names.push_back(f.filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CropInfo_0.plist", "CropInfo_1.plist", "CropInfo_2.plist",
                                               "CropInfo_10.plist"}));
}

TEST(ImageConfirmRules, HelperArgumentsAndLanguage)
{
    EXPECT_EQ(ImageConfirmArguments({"/t/CropInfo_0.plist", "/t/CropInfo_1.plist"}, "2", 17, 3, true),
              (std::vector<std::string>{"/t/CropInfo_0.plist", "/t/CropInfo_1.plist", "2", "17", "3", "1"}));
    // Without files the four settings still follow in the same order, with the flag written as 0
    // or 1.
    EXPECT_EQ(ImageConfirmArguments({}, "1", 0, 0, false), (std::vector<std::string>{"1", "0", "0", "0"}));

    // The returned function refers to the list's temporary array, which lives only to the end of
    // the calling expression. It may be passed on directly, as below, but not stored.
    auto only = [](std::initializer_list<int> ids) {
        return [ids](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    };
    // The first language wins if it is available, then the second; with neither the answer is 10.
    EXPECT_EQ(ImageConfirmLanguage(1, 2, only({1, 2})), 1);
    EXPECT_EQ(ImageConfirmLanguage(1, 2, only({2})), 2);
    EXPECT_EQ(ImageConfirmLanguage(1, 2, only({})), 10);
}

TEST(ImageConfirmRules, RenameProposal)
{
    // A stamp name with its index: the stamp is proposed; shorter names stay whole.
    EXPECT_EQ(RenameProposal(2, std::nullopt, "20261214202525_001", 14), "20261214202525");
    // The stamp length equals the whole name here, 19 characters, so nothing is cut. In the row
    // above, 14 cuts off "_001".
    EXPECT_EQ(RenameProposal(4, std::nullopt, "2026-12-14-20-25-25", 19), "2026-12-14-20-25-25");
    EXPECT_EQ(RenameProposal(2, std::nullopt, "short", 14), "short");
    // The custom name wins; without one the custom method never cuts.
    EXPECT_EQ(RenameProposal(3, std::string("Report"), "Report001", 0), "Report");
    EXPECT_EQ(RenameProposal(3, std::nullopt, "Report001", 0), "Report001");
}

TEST(ImageConfirmRules, PanelDelegateNames)
{
    // tm counts years from 1900 and months from 0, so this is 5 January 2027, 08:00:09.
    std::tm t{};
    t.tm_year = 2027 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 8;
    t.tm_min = 0;
    t.tm_sec = 9;
    // The parts are joined without leading zeros: 2027, 1, 5, 8, 0, 9, then the upper half of the
    // number (3) and its lower half (70).
    EXPECT_EQ(GeneratedPanelName(t, (uint64_t(3) << 32) | 70), "2027158093" "70");

    const std::vector<fs::path> one{"/s/Scan.pdf"};
    const std::vector<fs::path> two{"/s/Scan1.pdf", "/s/Scan2.pdf"};
    EXPECT_EQ(PanelUserEnteredFilename("Report", one, "/s/Report.pdf", "gen"), "Report");
    // The paths are compared after normalising, so "/s/./Scan.pdf" is the file's present path and
    // the typed name counts as unchanged.
    EXPECT_EQ(PanelUserEnteredFilename("Scan", one, "/s/./Scan.pdf", "gen"), "gen"); // its own name
    EXPECT_EQ(PanelUserEnteredFilename(" \t", one, "/s/ .pdf", "gen"), "gen");
    EXPECT_EQ(PanelUserEnteredFilename("", one, "/s/.pdf", "gen"), "gen");
    // With two files a single typed name cannot serve both, so the generated one is used.
    EXPECT_EQ(PanelUserEnteredFilename("Report", two, "/s/Report.pdf", "gen"), "gen");
}

TEST(ImageConfirmRules, OccupancyErrorNumber)
{
    // When the first argument is true the given number is returned as it is. Otherwise the second
    // argument alone decides, 55 for 1 and 56 for 0, and the 57 is ignored.
    EXPECT_EQ(OccupyErrorNumber(true, 0, 57), 57);
    EXPECT_EQ(OccupyErrorNumber(true, 1, 55), 55);
    EXPECT_EQ(OccupyErrorNumber(false, 1, 57), 55);
    EXPECT_EQ(OccupyErrorNumber(false, 0, 57), 56);
}

} // namespace
