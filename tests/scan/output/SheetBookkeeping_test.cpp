/*
 * Checks how scanned sheets are dropped, released, counted and turned into card entries, along
 * with what happens to their files on disk. A fixture gives each test a sheet array and two
 * temporary folders, and a helper fills sheets with paths to real files. Most tests append sheets,
 * call one bookkeeping function, then compare both the array and the disk with what is expected.
 * Releasing a job also removes the folders, so a test that goes on afterwards must run the set-up
 * again before it writes new files. One test holds the background deletion open to prove which
 * thread does it.
 */
#include "scan/output/SheetBookkeeping.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/files/BackgroundDelete.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/TempFolders.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

class SheetBookkeepingTest : public test::TempHomeTest {
protected:
    QVSheetImageArray sheets;
    fs::path scanFiles, imfrFiles;

    // Also called by hand inside tests: a release can remove both folders, and the paths must be
    // valid again before the next files are written.
    void SetUp() override
    {
        std::string f;
        ASSERT_EQ(GetTempFolder(&f, "ScanFiles"), 0);
        scanFiles = f;
        ASSERT_EQ(GetTempFolder(&f, "IMFRFiles"), 0);
        imfrFiles = f;
    }
    // The delete mode is a global that outlives the fixture. Resetting it here keeps a changed
    // mode from reaching later tests, even when an ASSERT leaves the test body early.
    void TearDown() override { DELETE_FILE_MODE = 0; }

    fs::path File(const fs::path& folder, const std::string& name)
    {
        WriteFile(folder / name, name);
        return folder / name;
    }
    // A sheet with a scan file, a preview and a card image on the front.
    std::shared_ptr<QV_SHEET_IMG> Sheet(const std::string& tag)
    {
        auto s = std::make_shared<QV_SHEET_IMG>();
        // The tag is part of each file name, so sheets with different tags share no file, while
        // reusing a tag writes the same paths again.
        s->urlFaceScanFile = File(scanFiles, tag + ".stemp.jpg");
        s->urlFaceIMFRImage = File(imfrFiles, tag + ".imfr.jpg");
        s->urlFaceCardImage = File(scanFiles, tag + ".card.jpg");
        return s;
    }
};

TEST_F(SheetBookkeepingTest, CleanDropsOnlySheetsThatProducedNothing)
{
    auto empty = std::make_shared<QV_SHEET_IMG>();
    empty->urlFaceScanFile = File(scanFiles, "empty.stemp.jpg");
    auto blank = std::make_shared<QV_SHEET_IMG>();
    blank->bBackBlank = 1;
    auto cropped = std::make_shared<QV_SHEET_IMG>();
    cropped->arrFacePageImg.push_back(new QV_CROP_IMAGE{});
    auto kept = Sheet("kept");
    // Five sheets go in and three remain in their order: the one with just a scan file and the
    // default one are dropped. A blank mark on the back or a single crop entry is enough to stay,
    // even with no file.
    for (auto& s : {empty, blank, std::make_shared<QV_SHEET_IMG>(), cropped, kept})
        sheets.Append(s);

    CleanSheetArray(sheets);
    ASSERT_EQ(sheets.Count(), 3u);
    EXPECT_EQ(sheets.At(0), blank);
    EXPECT_EQ(sheets.At(1), cropped);
    EXPECT_EQ(sheets.At(2), kept);
    EXPECT_FALSE(fs::exists(scanFiles / "empty.stemp.jpg"));
    EXPECT_TRUE(fs::exists(kept->urlFaceScanFile));
}

TEST_F(SheetBookkeepingTest, ReleaseHonoursDeleteFileModeAndTheOrganiser)
{
    // Either a non-zero delete mode or the organiser flag is enough to keep the files; they go
    // only when both are off, as in the first case.
    struct Case {
        int deleteFileMode;
        bool organiser;
        bool filesStay;
    } cases[] = {{0, false, false}, {1, false, true}, {0, true, true}};
    for (const Case& c : cases) {
        DELETE_FILE_MODE = c.deleteFileMode;
        auto a = Sheet("a"), b = Sheet("b");
        // Paths are copied before the release because it empties the sheets' own fields. The local
        // pointers a and b keep the sheets alive, so those fields can still be checked once the
        // array is empty.
        const std::vector<fs::path> files = {a->urlFaceScanFile, a->urlFaceIMFRImage, b->urlFaceCardImage};
        a->arrFacePageImg.push_back(new QV_CROP_IMAGE{});
        a->arrFacePageImg.back()->urlCardImage = File(scanFiles, "crop.jpg");
        sheets.Append(a);
        sheets.Append(b);
        ReleaseSheetArray(sheets, true, c.organiser);
        EXPECT_EQ(sheets.Count(), 0u);
        EXPECT_TRUE(a->urlFaceScanFile.empty() && a->arrFacePageImg.empty()); // released in every case
        for (const fs::path& f : files)
            EXPECT_EQ(fs::exists(f), c.filesStay) << f << " mode " << c.deleteFileMode;
        EXPECT_EQ(fs::exists(scanFiles / "crop.jpg"), c.filesStay);
        EXPECT_EQ(fs::exists(scanFiles), c.filesStay);
        EXPECT_EQ(fs::exists(imfrFiles), c.filesStay);
        // The first case leaves no folders behind, and the next one writes the same names again.
        SetUp();
    }
}

// A job's files are removed off the thread that releases them (the main loop's), and the
// next scan, which reuses their names at once, keeps its own files.
TEST_F(SheetBookkeepingTest, ReleasedFilesGoOffTheCallingThreadAndTheNextScansFilesOfTheirNamesStay)
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::thread::id remover;
    // The probe records the thread it runs on, then blocks until open is set. Were it run on the
    // releasing thread, the release below would never return, since open is set only after it.
    SetBackgroundDeleteProbe([&] {
        std::unique_lock lock(m);
        remover = std::this_thread::get_id();
        cv.wait(lock, [&] { return open; });
    });
    auto a = Sheet("a"), b = Sheet("b");
    a->arrFacePageImg.push_back(new QV_CROP_IMAGE{});
    a->arrFacePageImg.back()->urlCardImage = File(scanFiles, "crop.jpg");
    const std::vector<fs::path> files = {a->urlFaceScanFile, a->urlFaceIMFRImage, a->urlFaceCardImage,
                                         b->urlFaceScanFile, scanFiles / "crop.jpg"};
    sheets.Append(a);
    sheets.Append(b);
    // Returns with the removal held: nothing of it runs here.
    ReleaseSheetArray(sheets, true, false);
    // The names must be free already, although the removal is still held at the probe.
    for (const fs::path& f : files)
        EXPECT_FALSE(fs::exists(f)) << f;
    // The next scan writes under the same names while the removal waits.
    SetUp();
    for (const fs::path& f : files)
        WriteFile(f, "next scan");
    {
        // Setting the flag under the mutex means the waiting thread cannot check it, miss the
        // notify and then sleep forever.
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    // The probe refers to locals of this test, so the removal has to finish before they go away.
    // The wait also comes before remover is read without the lock.
    WaitForBackgroundDeletes();
    SetBackgroundDeleteProbe(nullptr);
    // A default id would mean that the probe never ran.
    EXPECT_NE(remover, std::thread::id());
    EXPECT_NE(remover, std::this_thread::get_id());
    for (const fs::path& f : files)
        EXPECT_EQ(test::ReadFile(f), "next scan") << f;
    // Nothing of the old job is left aside.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(platform::TempFolder()))
        if (e.path().filename().string().find(".deleting-") != std::string::npos)
            left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(SheetBookkeepingTest, RemovingOneSheetDeletesOnlyItsCardImages)
{
    auto a = Sheet("a");
    a->urlBackCardImage = File(scanFiles, "a.back.jpg");
    sheets.Append(Sheet("first"));
    sheets.Append(a);
    RemoveSheetImageWithIndex(sheets, 7, false); // outside: nothing
    // Index 1 is the sheet tagged a. Its front card image goes, while its scan file and preview
    // stay on disk though the sheet has left the array.
    RemoveSheetImageWithIndex(sheets, 1, true);
    ASSERT_EQ(sheets.Count(), 1u);
    EXPECT_FALSE(fs::exists(scanFiles / "a.card.jpg"));
    EXPECT_TRUE(fs::exists(scanFiles / "a.back.jpg")); // the organiser keeps it
    EXPECT_TRUE(fs::exists(scanFiles / "a.stemp.jpg"));
    EXPECT_TRUE(fs::exists(imfrFiles / "a.imfr.jpg"));
}

TEST_F(SheetBookkeepingTest, StatusMarksAndCounts)
{
    // Each pair is status and scan count. Statuses 2, 3 and 4 occur twice each, so all three
    // totals are 2 when the last argument is 0; the sheet with status 1 enters none of them.
    const uint32_t statuses[][2] = {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 2}, {4, 2}, {1, 1}};
    for (auto [status, count] : statuses) {
        auto s = std::make_shared<QV_SHEET_IMG>();
        s->ulStatus = status;
        s->ulScanCount = count;
        sheets.Append(s);
    }
    // Starting from 99 shows that each total is really written. A null pointer leaves that total
    // out.
    uint32_t m = 99, c = 99, r = 99;
    CountIMFROccurPages(sheets, &m, &c, &r, 0);
    EXPECT_EQ((std::vector<uint32_t>{m, c, r}), (std::vector<uint32_t>{2, 2, 2}));
    CountIMFROccurPages(sheets, &m, nullptr, &r, 2);
    EXPECT_EQ((std::vector<uint32_t>{m, r}), (std::vector<uint32_t>{2, 2}));
    CountIMFROccurPages(sheets, nullptr, &c, nullptr, 1);
    EXPECT_EQ(c, 1u);

    SetSheetIMGStatusWhenContinueScan(sheets);
    CountIMFROccurPages(sheets, &m, &c, &r, 0);
    EXPECT_EQ((std::vector<uint32_t>{m, c, r}), (std::vector<uint32_t>{0, 0, 0}));
    QVSheetImageArray none;
    CountIMFROccurPages(none, &m, &c, &r, 0); // nothing written
    // The totals were already 0, which could not tell an untouched output from one written as 0; 7
    // can.
    m = 7;
    CountIMFROccurPages(none, &m, nullptr, nullptr, 0);
    EXPECT_EQ(m, 7u);
}

TEST_F(SheetBookkeepingTest, CropFailedOnlyOnFacesThatCount)
{
    // A crop flag counts only for a face that is not blank, is not in crop mode 2 and has its scan
    // file on disk. Once the face has crop entries, they decide instead of the flag.
    struct Case {
        const char* what;
        void (*setUp)(QV_SHEET_IMG&);
        bool failed;
    } cases[] = {
        {"front flag", [](QV_SHEET_IMG& s) { s.bFaceCropFailed = 1; }, true},
        {"front blank", [](QV_SHEET_IMG& s) { s.bFaceCropFailed = 1, s.bFaceBlank = 1; }, false},
        {"book pages", [](QV_SHEET_IMG& s) { s.bFaceCropFailed = 1, s.ucCropMode = 2; }, false},
        {"front scan file gone", [](QV_SHEET_IMG& s) { s.bFaceCropFailed = 1, s.urlFaceScanFile = "/no/such"; }, false},
        {"crop list wins over the flag",
         [](QV_SHEET_IMG& s) {
             s.bFaceCropFailed = 1;
             s.arrFacePageImg.push_back(new QV_CROP_IMAGE{});
         },
         false},
        {"a failed crop",
         [](QV_SHEET_IMG& s) {
             s.arrFacePageImg.push_back(new QV_CROP_IMAGE{});
             s.arrFacePageImg.push_back(new QV_CROP_IMAGE{});
             // One failed entry out of two is enough.
             s.arrFacePageImg.back()->bCropFailed = 1;
         },
         true},
        {"back flag without back file", [](QV_SHEET_IMG& s) { s.bBackCropFailed = 1; }, false},
    };
    for (const Case& c : cases) {
        QVSheetImageArray one;
        auto s = Sheet("s");
        c.setUp(*s);
        one.Append(s);
        EXPECT_EQ(IsCropFailed(one), c.failed) << c.what;
    }
    QVSheetImageArray back;
    // The front is left without a failure, so the result can come only from the back, which now
    // has a real file.
    auto s = Sheet("b");
    s->urlBackScanFile = File(scanFiles, "b.back.jpg");
    s->bBackCropFailed = 1;
    back.Append(s);
    EXPECT_TRUE(IsCropFailed(back));
}

TEST_F(SheetBookkeepingTest, WhichScannersMadeTheSheets)
{
    auto overhead = std::make_shared<QV_SHEET_IMG>();
    overhead->ulHardWareType = 40;
    auto fed = std::make_shared<QV_SHEET_IMG>();
    fed->ulHardWareType = 16;
    auto blankFed = std::make_shared<QV_SHEET_IMG>();
    blankFed->ulHardWareType = 16;
    blankFed->bFaceBlank = 1;
    auto backOnly = std::make_shared<QV_SHEET_IMG>();
    backOnly->bFaceBlank = 1;
    backOnly->urlBackScanFile = "/b.jpg";
    // 0 means only type 40, 1 only other types, 2 a mix, and 3 that no sheet had a face to judge.
    // A blank front takes a sheet out unless it has a back scan path, as backOnly does.
    EXPECT_EQ(CheckIsAllW730AndJ2Files({overhead}), 0);
    EXPECT_EQ(CheckIsAllW730AndJ2Files({fed, blankFed}), 1);
    EXPECT_EQ(CheckIsAllW730AndJ2Files({overhead, fed}), 2);
    EXPECT_EQ(CheckIsAllW730AndJ2Files({blankFed}), 3);
    EXPECT_EQ(CheckIsAllW730AndJ2Files({}), 3);
    EXPECT_EQ(CheckIsAllW730AndJ2Files({backOnly}), 1);
}

TEST_F(SheetBookkeepingTest, BusinessCardFilesOneEntryPerCard)
{
    // The old entry shows both outcomes: it survives when there are no sheets, and is replaced,
    // not added to, when cards are found.
    BizFileList list = {{"/old"}};
    EXPECT_FALSE(TallovexFiles(sheets, &list));
    EXPECT_EQ(list.size(), 1u);

    auto duplex = Sheet("d");
    duplex->urlBackCardImage = scanFiles / "d.back.jpg";
    auto cut = std::make_shared<QV_SHEET_IMG>();
    // In this mode each crop becomes an entry of its own with one path, whereas the duplex sheet
    // gives one entry holding front and back.
    cut->ucCropMode = 1;
    for (const char* n : {"c1.jpg", "c2.jpg"}) {
        cut->arrFacePageImg.push_back(new QV_CROP_IMAGE{});
        cut->arrFacePageImg.back()->urlCardImage = scanFiles / n;
    }
    sheets.Append(duplex);
    sheets.Append(cut);
    sheets.Append(std::make_shared<QV_SHEET_IMG>()); // no card image: no entry
    ASSERT_TRUE(TallovexFiles(sheets, &list));
    EXPECT_EQ(list, (BizFileList{{scanFiles / "d.card.jpg", scanFiles / "d.back.jpg"},
                                 {scanFiles / "c1.jpg"},
                                 {scanFiles / "c2.jpg"}}));
}

TEST_F(SheetBookkeepingTest, CombinedCardSheetKeepsCardImagesForTheQuickMenu)
{
    for (bool toQuickMenu : {false, true}) {
        // Made anew in each pass, because the first pass deletes all three files and the second
        // needs the card image on disk again.
        auto s = Sheet("q");
        RemoveAndReleaseSheetImgForCombineCard(s.get(), toQuickMenu, false);
        EXPECT_FALSE(fs::exists(scanFiles / "q.stemp.jpg"));
        EXPECT_FALSE(fs::exists(imfrFiles / "q.imfr.jpg"));
        EXPECT_EQ(fs::exists(scanFiles / "q.card.jpg"), toQuickMenu);
        // The path is cleared in both passes, even when the file itself stays for the quick menu.
        EXPECT_TRUE(s->urlFaceCardImage.empty());
    }
    RemoveAndReleaseSheetImgForCombineCard(nullptr, false, false); // logged, nothing else
}

} // namespace
} // namespace qv
