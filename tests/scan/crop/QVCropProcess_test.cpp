// The crop process on a scan job controller: crop-info files written from sheets, the
// rewrites, collecting from sheets and files, and the combine with its codes and 'cbfe'.
#include "scan/ScanControllerFixture.h"

#include <ctime>

#include <sys/stat.h>

#include "core/files/TempFolders.h"
#include "platform/folders/Folders.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/PlantedNames.h"
#include "scan/TestPages.h"
#include "scan/crop/BookModelData.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/crop/QVCropProcess.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

// Drives the crop process of a started scan job controller on real files in temporary folders,
// from the crop-info files to the combined results. Tests set the job through Settings(), then
// either add sheets with Sheet() and write their crop-info files with Write(), or fill the
// collected list directly with CroppedResults(). A combine leaves its outcome in the controller's
// m_ArrayFilesURL and m_u32PageCnt and in a 'cbfe' event, which LastCombineCode() reads from the
// bridge. Where the combine runs on its thread, joinCombineThread() has to come before those are
// checked.
class CropProcessTest : public ScanControllerTest {
protected:
    fs::path saveFolder;
    // Borrowed from the controller in SetUp and not deleted here.
    QVCropProcess* crop = nullptr;

    void SetUp() override
    {
        Start();
        crop = controller->m_cropProcess;
        ASSERT_NE(crop, nullptr);
        crop->resetForScan();
        saveFolder = home.path() / "Scans";
        fs::create_directories(saveFolder);
        // The configuration is opened with the same 40 that the controller gets as its hardware
        // type below, and before the save folder is stored in it. TearDown closes it ahead of the
        // base class's own clean-up.
        ASSERT_EQ(NConfigMethods::OpenConfig(40, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        controller->m_ucHardWareType = 40;
    }
    void TearDown() override
    {
        NConfigMethods::CloseConfig();
        ScanControllerTest::TearDown();
    }
    QV_SCANNING_SETTING& Settings() { return controller->m_ScanningSettingForQVCrop; }
    // The check is an EXPECT because a fatal ASSERT returns without a value and does not compile
    // in a function that returns a path. After a failure the test therefore runs on with whatever
    // path was filled in.
    static fs::path Temp(const char* folder)
    {
        std::string path;
        EXPECT_EQ(GetTempFolder(&path, folder), 0);
        return path;
    }
    // Sets paths only and creates no files at them, so a test that combines these images must
    // write the files itself first. The raw pointer is meant for a sheet's image array; nothing in
    // this fixture deletes it.
    static QV_CROP_IMAGE* Crop(const std::string& tag)
    {
        auto* c = new QV_CROP_IMAGE;
        c->urlExtra = Temp("ScanFiles") / (tag + ".pdf");
        c->urlIMFRImage = Temp("IMFRFiles") / (tag + ".jpg");
        // Eight different numbers show which corner value lands in which field of the plist: the
        // third of the second group, 7, has to come back as u32RightBottomY.
        c->pCropPos = new QV_DOC_POS{{1, 2, 3, 4}, {5, 6, 7, 8}};
        return c;
    }
    // Documents go into the face array and book pages into the back array, with tags such as
    // "s-d0" and "book-b1" that keep their file names apart. The sheet also joins the controller's
    // list, which the read-back matches against the crop-info files, so each call changes how many
    // files that step expects.
    std::shared_ptr<QV_SHEET_IMG> Sheet(const std::string& tag, int documents, int bookPages)
    {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        sheet->ulHardWareType = 40;
        sheet->urlFaceScanFile = Temp("ScanFiles") / (tag + ".stemp.jpg");
        for (int i = 0; i < documents; ++i)
            sheet->arrFacePageImg.push_back(Crop(tag + "-d" + std::to_string(i)));
        for (int i = 0; i < bookPages; ++i)
            sheet->arrBackPageImg.push_back(Crop(tag + "-b" + std::to_string(i)));
        controller->m_arrSheetImage.Append(sheet);
        return sheet;
    }
    // Writes the crop-info file of one sheet under a zero-based index, which becomes the number in
    // the file name. The result is false when the index is already taken.
    bool Write(QV_SHEET_IMG& sheet, long index)
    {
        QVSVC_IMAGE_PARAMS params{};
        params.u8ScanMode = 1;
        return crop->writeSheetImgAndImgParamToCropPlist(&sheet, &params, index, true);
    }
    // Each page is a bitonal image of 8 by 2 pixels, one byte a row, so files stay tiny and differ
    // in size mainly by page count. A failed ASSERT leaves only this helper, not the test that
    // called it.
    static void MakePdf(const fs::path& file, int pages = 1)
    {
        std::unique_ptr<platform::PdfDocument> pdf;
        ASSERT_EQ(platform::PdfDocument::CreateEmptyFile(file, &pdf), 0);
        const uint8_t rows[2] = {0xF0, 0x0F};
        for (int i = 0; i < pages; ++i)
            ASSERT_EQ(pdf->AddBitonalPage(rows, 8, 2, 1, 72, 72), 0);
        ASSERT_EQ(pdf->Save(), 0);
    }
    // n cropped one-page PDFs to combine; bigPage (1-based) has 300 pages.
    void CroppedResults(int n, int bigPage = 0)
    {
        // Replacing the collected list lets a test call the combine without sheets or crop-info
        // files. The previews are paths only; no file is written for them.
        crop->m_arrCropedFiles.clear();
        for (int i = 1; i <= n; ++i) {
            const fs::path f = Temp("ScanFiles") / ("cut" + std::to_string(i) + ".pdf");
            MakePdf(f, i == bigPage ? 300 : 1);
            crop->m_arrCropedFiles.push_back({f, Temp("IMFRFiles") / ("cut" + std::to_string(i) + ".jpg"), {}});
        }
    }
    // Takes the newest 'cbfe' event. A missing event, or one whose code is not an integer, gives
    // 1, so a combine that never reported cannot pass a comparison with 0.
    int64_t LastCombineCode()
    {
        const auto infos = bridge.Of("cbfe");
        if (infos.empty())
            return 1;
        return infos.back().at("CombineFilesErrorCode").integer().value_or(1);
    }
};

TEST_F(CropProcessTest, ADocumentSheetGivesOneFileWithAnEntryPerDocument)
{
    Settings().iPaperType = 1;
    Settings().iCropModeForPlist = 1;
    auto sheet = Sheet("s", 3, 0);
    sheet->arrFacePageImg[1]->bBigCard = 1;
    ASSERT_TRUE(Write(*sheet, 2));
    ASSERT_EQ(crop->m_arrCropPlist.size(), 1u);
    EXPECT_EQ(crop->m_arrCropPlist[0].filename(), "CropInfo_2.plist");
    const auto file = CropInfoPlist::ReadFile(crop->m_arrCropPlist[0]);
    ASSERT_TRUE(file);
    // The file name keeps the zero-based index while the stored scan index counts from one: index
    // 2 gives CropInfo_2.plist and 3 here.
    EXPECT_EQ(file->u32ScannedIndex, 3u);
    EXPECT_EQ(file->u32DeviceType, 40u);
    EXPECT_EQ(file->u32CropMode, 1u);
    EXPECT_EQ(file->bIsValid, 1);
    EXPECT_EQ(file->imageStruct.u8ScanMode, 1);
    ASSERT_EQ(file->arrCropImageInfo.size(), 3u);
    // All three documents were cut from one scanned page, so each entry names the sheet's own scan
    // file as its original and only the crop paths differ.
    for (const auto& e : file->arrCropImageInfo)
        EXPECT_EQ(e->strOrgImagePath, sheet->urlFaceScanFile.string());
    EXPECT_EQ(file->arrCropImageInfo[1]->strCropImagePath, sheet->arrFacePageImg[1]->urlExtra.string());
    EXPECT_EQ(file->arrCropImageInfo[1]->bHasTallovexBigPage, 1);
    EXPECT_EQ(file->arrCropImageInfo[2]->u32RightBottomY, 7u);
    EXPECT_TRUE(file->arrBookImageInfo.empty());
}

// A second sheet under an index already written would overwrite the first sheet's file, and
// the read-back would give that page twice: it is refused, and the first file stays.
TEST_F(CropProcessTest, ASecondSheetUnderTheSameIndexIsRefused)
{
    Settings().iPaperType = 1;
    Settings().iCropModeForPlist = 1;
    auto first = Sheet("first", 1, 0);
    auto second = Sheet("second", 1, 0);
    ASSERT_TRUE(Write(*first, 0));
    EXPECT_FALSE(Write(*second, 0));
    ASSERT_EQ(crop->m_arrCropPlist.size(), 1u);
    const auto file = CropInfoPlist::ReadFile(crop->m_arrCropPlist[0]);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->arrCropImageInfo.size(), 1u);
    EXPECT_EQ(file->arrCropImageInfo[0]->strOrgImagePath, first->urlFaceScanFile.string());
    // The same sheet is accepted under a free index, which shows that the refusal came from the
    // index and not from the sheet.
    EXPECT_TRUE(Write(*second, 1));
    EXPECT_EQ(crop->m_arrCropPlist.size(), 2u);
}

TEST_F(CropProcessTest, BookPagesAreNumberedForTheDivisionAndKeepTheirModel)
{
    Settings().iPaperType = 2;
    Settings().iCropModeForPlist = 4;
    Settings().iBookDivideType = 2;
    // Two book pages count as saved already, so the first sheet's two pages take numbers 3 and 4
    // and the next sheet goes on at 5.
    crop->m_iBookPageSaveCnt = 2;
    auto sheet = Sheet("book", 0, 2);
    auto model = std::make_unique<tagBOOK_MODEL>();
    model->nCurvePoints[0] = 2;
    model->pdCurveX[0] = {1, 2};
    model->pdCurveY[0] = {3, 4};
    sheet->arrBackPageImg[0]->pBookModel = std::move(model);
    ASSERT_TRUE(Write(*sheet, 0));
    auto next = Sheet("next", 0, 1);
    ASSERT_TRUE(Write(*next, 1));

    const auto file = CropInfoPlist::ReadFile(crop->m_arrCropPlist[0]);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->arrBookImageInfo.size(), 2u);
    struct Expect {
        uint32_t index, position;
    };
    // With divide type 2 the numbers run against the array order: the first entry, position 1,
    // gets 4 and the second, position 2, gets 3. Sorting by image index later puts the second page
    // first.
    const Expect expected[] = {{4, 1}, {3, 2}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(file->arrBookImageInfo[i]->u32ImageIndex, expected[i].index) << i;
        EXPECT_EQ(file->arrBookImageInfo[i]->u8ImagePositionType, expected[i].position) << i;
    }
    // The model hung on the first page only, yet both entries of the sheet name the one file it
    // was saved to. The sheet gives up its model once it is written, and the next sheet, which had
    // none, keeps an empty path.
    const std::string modelFile = file->arrBookImageInfo[0]->strBookModelInfoPath;
    EXPECT_EQ(file->arrBookImageInfo[1]->strBookModelInfoPath, modelFile);
    EXPECT_EQ(fs::file_size(modelFile), 384068u);
    EXPECT_EQ(sheet->arrBackPageImg[0]->pBookModel, nullptr);
    const auto nextFile = CropInfoPlist::ReadFile(crop->m_arrCropPlist[1]);
    ASSERT_TRUE(nextFile);
    EXPECT_EQ(nextFile->arrBookImageInfo[0]->u32ImageIndex, 5u);
    EXPECT_TRUE(nextFile->arrBookImageInfo[0]->strBookModelInfoPath.empty());
}

TEST_F(CropProcessTest, ASecondBookModelNameInTheSameSecondCarriesACounter)
{
    // The name changes with the clock's second, so two calls can fall on either side of a tick.
    // Such a pair proves nothing and is tried again, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto first = crop->getCropPathByMode(2, 0);
        ASSERT_TRUE(first);
        // The file has to exist for the second call to see a clash; asking for a name does not
        // reserve it.
        WriteFile(*first, "taken");
        const auto second = crop->getCropPathByMode(2, 0);
        ASSERT_TRUE(second);
        // A search from position 0 that returns 0 means the second stem begins with the first. Any
        // other result means the time part moved on.
        if (second->stem().string().rfind(first->stem().string(), 0) != 0)
            continue; // the second changed in between
        EXPECT_EQ(second->stem().string(), first->stem().string() + "_001");
        EXPECT_EQ(second->extension(), ".dat");
        return;
    }
    FAIL() << "no two names in the same second";
}

TEST_F(CropProcessTest, RewritingRecordsTheResultFileOfEachImage)
{
    Settings().iPaperType = 1;
    Settings().iCropModeForPlist = 1;
    Settings().iFileFormat = 0; // JPEG: one result per image
    // Sheets of 3, 3 and 2 documents give eight images for the seven results added further down,
    // so the last image is left without one.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Write(*Sheet("s" + std::to_string(i), i < 2 ? 3 : 2, 0), i));
    std::vector<std::string> before;
    for (const auto& p : crop->m_arrCropPlist)
        before.push_back(ReadFile(p));
    EXPECT_TRUE(crop->setPlistByMode(2)); // no results yet: nothing changes
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(ReadFile(crop->m_arrCropPlist[i]), before[i]);

    for (int i = 0; i < 7; ++i)
        controller->m_ArrayFilesURL.push_back(saveFolder / ("r" + std::to_string(i) + ".jpg"));
    // After both rewrites every file carries the crop mode 0 of the changed setting, and the
    // results run on across the files in order: r0 to r2 in the first, r3 to r5 in the second, r6
    // in the third.
    Settings().iCropModeForPlist = 0;
    EXPECT_TRUE(crop->setPlistByMode(0));
    EXPECT_TRUE(crop->setPlistByMode(2));
    std::vector<std::string> assigned;
    for (const auto& p : crop->m_arrCropPlist) {
        const auto file = CropInfoPlist::ReadFile(p);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->u32CropMode, 0u);
        for (const auto& e : file->arrCropImageInfo)
            assigned.push_back(e->strResultFilePath);
    }
    ASSERT_EQ(assigned.size(), 8u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(assigned[size_t(i)], (saveFolder / ("r" + std::to_string(i) + ".jpg")).string());
    EXPECT_EQ(assigned[7], ""); // past the seventh
}

TEST_F(CropProcessTest, ReadingBackTakesTheEditedFilesIntoTheSheets)
{
    Settings().iPaperType = 2;
    Settings().iCropModeForPlist = 4;
    Settings().iBookDivideType = 2;
    auto a = Sheet("a", 0, 2);
    auto b = Sheet("b", 0, 2);
    ASSERT_TRUE(Write(*a, 0));
    // One file fewer than sheets: nothing is touched.
    EXPECT_FALSE(crop->readCropPlistToSheetImg());
    EXPECT_EQ(a->arrBackPageImg.size(), 2u);
    EXPECT_EQ(b->arrBackPageImg.size(), 2u);

    ASSERT_TRUE(Write(*b, 1));
    // The helper divided nothing but moved a page of the second sheet out.
    auto edited = CropInfoPlist::ReadFile(crop->m_arrCropPlist[1]);
    // The confirmation is stored in the file and comes back as the sheet's bFaceEditConfirmed. The
    // edit goes to the second file only, so it must reach sheet b, and entry 1 must reach page 1
    // of its back array.
    edited->bEditedConfirm = 1;
    edited->arrBookImageInfo[1]->strCropImagePath = "/edited/right.pdf";
    ASSERT_TRUE(edited->writeToPath(crop->m_arrCropPlist[1]));
    ASSERT_TRUE(crop->readCropPlistToSheetImg());
    EXPECT_EQ(b->bFaceEditConfirmed, 1);
    EXPECT_EQ(b->arrBackPageImg[1]->urlExtra, "/edited/right.pdf");
    // Output order by image index: each sheet's right page first.
    std::vector<fs::path> order;
    for (const QVCropedFile& f : crop->m_arrCropedFiles)
        order.push_back(f.result);
    // Page 1 of each sheet has the lower image index under divide type 2, so it comes before page
    // 0, and both pages of the first sheet come before those of the second.
    const std::vector<fs::path> expected{a->arrBackPageImg[1]->urlExtra, a->arrBackPageImg[0]->urlExtra,
                                         "/edited/right.pdf", b->arrBackPageImg[0]->urlExtra};
    EXPECT_EQ(order, expected);
}

TEST_F(CropProcessTest, StartingACombine)
{
    struct Case {
        const char* name;
        // The sheets number is how many cropped documents are put on a single sheet, not how many
        // sheets are made.
        int hw, format, split, sheets;
        bool readFiles;
        int32_t expected;
    };
    const Case cases[] = {
        {"1001 results in one PDF", 40, 1, 0, 1001, false, kCropTooManyPages},
        {"1001 results split", 40, 1, 1, 1001, false, 0},
        {"nothing collected", 40, 1, 0, 0, false, kCropNothingToCombine},
        {"the kT300 without document unite", 32, 1, 0, 3, false, kCropNotForThisJob},
    };
    Settings().iPaperType = 0;
    Settings().iCropModeForPlist = 0;
    for (const Case& c : cases) {
        // The cases share one controller, so the list is emptied first; otherwise the 1001 images
        // of an earlier case would count in the later ones.
        controller->m_arrSheetImage.Clear();
        controller->m_ucHardWareType = uint8_t(c.hw);
        Settings().iFileFormat = c.format;
        Settings().iPageCntSplit = c.split;
        Settings().iPageSplitCnt = 10;
        Settings().iDocuniteMode = 0;
        auto sheet = Sheet("many", 0, 0);
        for (int i = 0; i < c.sheets; ++i) {
            auto* one = new QV_CROP_IMAGE;
            // These paths only have to be present for the start to count them as results; the test
            // creates no files behind them.
            one->urlExtra = "/t/" + std::to_string(i) + ".pdf";
            sheet->arrFacePageImg.push_back(one);
        }
        EXPECT_EQ(crop->startCombineCropFiles(c.readFiles), c.expected) << c.name;
    }
}

TEST_F(CropProcessTest, ACombineThatRunsOutOfSpaceKeepsWhatItMade)
{
    Settings().iFileFormat = 1;
    Settings().iPageCntSplit = 1;
    Settings().iPageSplitCnt = 3;
    CroppedResults(7, 5);
    FakeVolumes volumes;
    const uint64_t fourth = fs::file_size(crop->m_arrCropedFiles[3].result);
    const uint64_t fifth = fs::file_size(crop->m_arrCropedFiles[4].result);
    // One byte less than the fourth and fifth inputs together. The fifth has 300 pages and is by
    // far the largest, so the first three fit and so does the fourth alone, and the space runs out
    // exactly when the fifth is to be added.
    volumes.Set(saveFolder, fourth + fifth - 1, 1);

    EXPECT_EQ(crop->combinePDFForCrop(), kCropNoSpace);
    EXPECT_EQ(LastCombineCode(), kCropNoSpace);
    // At three pages a file, the first result holds inputs 1 to 3. The second is closed early with
    // input 4 alone, which makes two files and four pages in all.
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 2u);
    EXPECT_EQ(platform::PdfPageCount(controller->m_ArrayFilesURL[0]), 3);
    EXPECT_EQ(platform::PdfPageCount(controller->m_ArrayFilesURL[1]), 1);
    EXPECT_EQ(controller->m_u32PageCnt, 4u);
    EXPECT_TRUE(crop->m_bCropCombined);
    EXPECT_TRUE(crop->m_bCropCombinedError);
    // The collected list is cut to the inputs that really went into a result, so inputs 5 to 7 are
    // gone from it.
    EXPECT_EQ(crop->m_arrCropedFiles.size(), 4u);
    // Counting on disk as well as in the list shows that no partly written file stays behind in
    // the save folder.
    size_t pdfs = 0;
    for (const auto& f : fs::directory_iterator(saveFolder))
        pdfs += f.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 2u);
}

TEST_F(CropProcessTest, ACombineFillsFilesOfThePagesPerFile)
{
    Settings().iFileFormat = 1;
    Settings().iPageCntSplit = 1;
    Settings().iPageSplitCnt = 3;
    CroppedResults(7);
    // An earlier name is reused, its old file replaced.
    const fs::path earlier = saveFolder / "earlier.pdf";
    MakePdf(earlier, 5);
    controller->m_ArrayFilesURL = {earlier};
    EXPECT_EQ(crop->combinePDFForCrop(), 0);
    EXPECT_EQ(LastCombineCode(), 0);
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 3u);
    EXPECT_EQ(controller->m_ArrayFilesURL[0], earlier);
    // Seven one-page inputs at three a file fill two files and leave one page for the third.
    const int pages[] = {3, 3, 1};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(platform::PdfPageCount(controller->m_ArrayFilesURL[i]), pages[i]) << i;
    EXPECT_EQ(controller->m_u32PageCnt, 7u);
    EXPECT_FALSE(crop->m_bCropCombinedError);
    // The picture for the error window is the preview of the last collected input, index 6 of
    // seven.
    EXPECT_EQ(controller->getThumbNailImgForErrWnd(), crop->m_arrCropedFiles[6].preview);
}

// In a save folder shared with others, sticky or not, another user takes each combined file's
// name (and the first numbered one after it) between its naming and its writing: every file
// goes under a free name with all its pages, the job's list names those, and their files are
// left as they were.
class SharedCombineFolderTest : public CropProcessTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SharedCombineFolderTest, CombinedFilesTakeTheNextFreeNameAndLeaveTheirsAlone)
{
    // chmod is not subject to the umask, so the folder gets exactly the mode of the parameter,
    // including the sticky bit.
    ASSERT_EQ(chmod(saveFolder.c_str(), GetParam()), 0);
    Settings().iFileFormat = 1;
    Settings().iPageCntSplit = 1;
    Settings().iPageSplitCnt = 3;
    CroppedResults(4);
    PlantedNames other(saveFolder, [&] { return controller->m_ArrayFilesURL; });

    EXPECT_EQ(crop->combinePDFForCrop(), 0);
    EXPECT_EQ(LastCombineCode(), 0);
    const std::set<fs::path> planted = other.Planted();
    // Four pages at three a file make two results, and for each both its name and the first
    // numbered one are taken, hence at least four. With fewer, the names were not contested and
    // the checks below would pass without meaning anything.
    ASSERT_GE(planted.size(), 4u) << "nothing was planted at the names";
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 2u);
    const int pages[] = {3, 1};
    for (size_t i = 0; i < 2; ++i) {
        const fs::path& ours = controller->m_ArrayFilesURL[i];
        EXPECT_EQ(planted.count(ours), 0u) << ours;
        EXPECT_EQ(ours.parent_path(), saveFolder);
        EXPECT_EQ(platform::PdfPageCount(ours), pages[i]) << ours;
        ASSERT_EQ(controller->m_placedResultFiles.count(ours), 1u) << "not recorded as the job's: " << ours;
    }
    for (const fs::path& theirs : planted) {
        struct stat st {};
        // lstat looks at the entry itself and does not follow a link, so a planted name swapped
        // for a link would show.
        ASSERT_EQ(lstat(theirs.c_str(), &st), 0) << theirs;
        EXPECT_EQ(st.st_uid, 65534u) << theirs;
        EXPECT_EQ(ReadFile(theirs), PlantedNames::kTheirs) << theirs;
    }
}
// With the sticky bit a user cannot remove or rename another user's entry; without it anyone who
// may write to the folder can. Both modes are run because the result must not depend on the system
// refusing the replacement.
INSTANTIATE_TEST_SUITE_P(StickyOrNot, SharedCombineFolderTest, ::testing::Values(mode_t(01777), mode_t(0777)));

TEST_F(CropProcessTest, CardModePostsTheEndAtOnce)
{
    Settings().iCardMode = 1;
    CroppedResults(2);
    // There is no join here on purpose: in card mode the end event has to be there when the call
    // returns, and no result file is written.
    EXPECT_EQ(crop->dealWithcombinePDFForCrop(), 0);
    EXPECT_EQ(LastCombineCode(), 0);
    EXPECT_TRUE(fs::is_empty(saveFolder));
}

TEST_F(CropProcessTest, AJpegCombineCopiesEachResult)
{
    Settings().iFileFormat = 0;
    crop->m_arrCropedFiles.clear();
    for (int i = 0; i < 2; ++i) {
        const fs::path f = Temp("ScanFiles") / ("j" + std::to_string(i) + ".jpg");
        WriteFile(f, "jpeg " + std::to_string(i));
        crop->m_arrCropedFiles.push_back({f, {}, {}});
    }
    crop->m_arrCropedFiles.push_back({}); // no result file: passed over
    ASSERT_EQ(crop->dealWithcombinePDFForCrop(), 0);
    // The copying runs on the combine thread, so the event, the list and the page count can be
    // read only after the join.
    crop->joinCombineThread();
    EXPECT_EQ(LastCombineCode(), 0);
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 2u);
    EXPECT_EQ(ReadFile(controller->m_ArrayFilesURL[1]), "jpeg 1");
    EXPECT_EQ(controller->m_u32PageCnt, 2u);
}

TEST(CropProcessRules, PagesPerFileAndValidity)
{
    struct Split {
        int format;
        bool split;
        int count;
        uint32_t expected;
    };
    // Format 0 gives one page a file whatever the split says. Format 1 without a split gives 9999,
    // with a split it gives the count itself, and a count of 0 or -3 is raised to 1.
    for (const Split& s : {Split{0, true, 5, 1}, Split{1, false, 5, 9999}, Split{1, true, 5, 5}, Split{1, true, 0, 1},
                           Split{1, true, -3, 1}})
        EXPECT_EQ(QVCropProcess::getCorrectSplitCnt(s.format, s.split, s.count), s.expected)
            << s.format << s.split << s.count;

    QV_SHEET_IMG single;
    EXPECT_FALSE(QVCropProcess::getSheetImgIsValid(&single));
    // A single sheet without crop images is not valid by itself, but becomes so when its face is
    // marked blank.
    single.bFaceBlank = 1;
    EXPECT_TRUE(QVCropProcess::getSheetImgIsValid(&single));
    QV_SHEET_IMG book;
    book.ucCropMode = 2;
    EXPECT_FALSE(QVCropProcess::getSheetImgIsValid(&book));
    book.arrBackPageImg.push_back(new QV_CROP_IMAGE);
    book.arrBackPageImg[0]->urlExtra = "/t/p.pdf";
    EXPECT_TRUE(QVCropProcess::getSheetImgIsValid(&book));
    // One book page with a path is enough for crop mode 2, while the same sheet is not valid in
    // mode 4. A null sheet is answered with false.
    book.ucCropMode = 4;
    EXPECT_FALSE(QVCropProcess::getSheetImgIsValid(&book));
    EXPECT_FALSE(QVCropProcess::getSheetImgIsValid(nullptr));
}

// The quit (SIGTERM, a logout, the tray's Quit) with book pages still waiting for the combine,
// as one-page files in the temporary folder that the next start empties: they go into result
// files as the combine would make them, where results are kept when the save folder went
// away, once however often the quit's keeping runs; a job whose combine ran keeps only what
// it made.
TEST_F(CropProcessTest, BookPagesWaitingForTheCombineAreKeptAtTheQuit)
{
    struct Case {
        const char* name;
        int format;
        bool folderGone, combined, listed; // listed: its pages went into result files as they came
        int files, pages; // kept, the save folder and the places results are kept taken together
    };
    // Three sheets of two book pages give six pages. As PDF at four a file they make files of 4
    // and 2 pages; as JPEG each page is a file of its own. The last two rows expect nothing to be
    // added.
    const Case cases[] = {
        {"PDF, four pages a file", 1, false, false, false, 2, 6},
        {"PDF, the save folder removed", 1, true, false, false, 2, 6},
        {"JPEG", 2, false, false, false, 6, 6},
        {"the combine ran", 1, false, true, false, 0, 0},
        {"pages in result files", 1, false, false, true, 0, 0},
    };
    const fs::path pictures = home.path() / "Pictures", keptScans = platform::TempFolder() / kKeptScansFolder;
    Settings().iPaperType = 0;
    Settings().iCropModeForPlist = 2;
    Settings().iPageCntSplit = 1;
    Settings().iPageSplitCnt = 4;
    for (const Case& c : cases) {
        // All three places are emptied before each case, because the counts at the end add up
        // whatever lies in them.
        for (const fs::path& place : {saveFolder, pictures, keptScans})
            fs::remove_all(place);
        fs::create_directories(saveFolder);
        controller->m_arrSheetImage.Clear();
        controller->m_ArrayFilesURL.clear();
        crop->resetForScan();
        Settings().iFileFormat = c.format;
        for (int i = 0; i < 3; ++i) {
            // The distance from the start of the table is the number of the case, so page files of
            // one case are not mistaken for those of another.
            auto sheet = Sheet("book" + std::to_string(&c - cases) + "-" + std::to_string(i), 0, 2);
            for (QV_CROP_IMAGE* page : sheet->arrBackPageImg) {
                if (c.format == 1)
                    MakePdf(page->urlExtra);
                else
                    WriteFile(page->urlExtra.replace_extension(".jpg"), "jpeg");
            }
        }
        crop->m_bCropCombined = c.combined;
        if (c.listed)
            controller->m_ArrayFilesURL = {saveFolder / "result.pdf"};
        // The folder goes away only after the pages are prepared, as when it is lost in the middle
        // of a job.
        if (c.folderGone)
            fs::remove_all(saveFolder);

        // The second call must find nothing left to keep; if it wrote the pages again, the file
        // and page counts would double.
        controller->keepOpenResultAtQuit();
        controller->keepOpenResultAtQuit();

        int files = 0, pages = 0;
        for (const fs::path& place : {saveFolder, pictures, keptScans}) {
            std::error_code ec;
            // With the error code a place that does not exist ends the loop at once instead of
            // throwing, and so counts as empty.
            for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
                ++files;
                pages += c.format == 1 ? int(platform::PdfPageCount(it->path())) : 1;
            }
        }
        EXPECT_EQ(files, c.files) << c.name;
        EXPECT_EQ(pages, c.pages) << c.name;
        if (c.folderGone) {
            // The results have to go elsewhere; the removed save folder must not be created again
            // to hold them.
            EXPECT_FALSE(fs::exists(saveFolder)) << c.name;
        }
    }
}

TEST_F(CropProcessTest, TheCleanUpLeavesResultsAndFilesOutsideTheTemporaryFolder)
{
    const fs::path result = saveFolder / "result.pdf", stranger = home.path() / "stranger.txt";
    const fs::path cropped = Temp("ScanFiles") / "c.pdf", page = Temp("ScanFiles") / "p.jpg";
    for (const fs::path& f : {result, stranger, cropped, page})
        WriteFile(f, "x");
    CropInfoPlist file;
    // One entry names files on both sides of the line: the cropped file and the page lie in the
    // temporary folder, the stranger and the result outside it. Being named in a crop-info file
    // must not be enough to get a file deleted.
    file.addMutilCropImageInfo(cropped.string(), stranger.string(), "", page.string(), false, nullptr, 0);
    file.arrCropImageInfo[0]->strResultFilePath = result.string();
    const fs::path info = Temp("CropInfo") / "CropInfo_0.plist";
    ASSERT_TRUE(file.writeToPath(info));
    controller->deleteCropInfoArray({info});
    EXPECT_TRUE(fs::exists(result));
    EXPECT_TRUE(fs::exists(stranger));
    EXPECT_FALSE(fs::exists(cropped));
    EXPECT_FALSE(fs::exists(page));
    // Not only the plist but the folder that held it is removed.
    EXPECT_FALSE(fs::exists(info.parent_path()));
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The finish of a kT300 job in document-unite mode hands the kept pages to the crop
// process, whose combine ends with 'cbfe'; the united sheet replaces the page before it.
TEST_F(CropProcessTest, ADocumentUniteFinishCombinesTheKeptPages)
{
    controller->m_ucHardWareType = 32;
    ui.monitorStatus = 6;
    Settings().iDocuniteMode = 1;
    Settings().iFileFormat = 1;
    Settings().iCropModeForPlist = 1;
    controller->m_uiScannedPaperCount = 3;
    controller->m_iScanButtonClickedStatusJ2180 = 1; // the scanner's button ended the job
    std::vector<fs::path> pages;
    for (int i = 0; i < 3; ++i) {
        auto sheet = Sheet("u" + std::to_string(i), 1, 0);
        // Sheet() gives only the path, so the page must be written before the finish, which reads
        // it on the combine thread.
        MakePdf(sheet->arrFacePageImg[0]->urlExtra);
        pages.push_back(sheet->arrFacePageImg[0]->urlExtra);
        // Only the third sheet is marked as united with the one before. It takes the place of the
        // second page, so three sheets leave two pages: those of the first and the third.
        sheet->ulUnitedWithPrevious = i == 2 ? 1 : 0;
    }
    controller->doScanFinish();
    // doScanFinish() may return while the combine still runs; the join makes its event and lists
    // complete before they are checked.
    crop->joinCombineThread();
    EXPECT_EQ(LastCombineCode(), 0);
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 1u);
    EXPECT_EQ(controller->m_ArrayFilesURL[0].parent_path(), saveFolder);
    EXPECT_EQ(platform::PdfPageCount(controller->m_ArrayFilesURL[0]), 2);
    ASSERT_EQ(crop->m_arrCropedFiles.size(), 2u);
    EXPECT_EQ(crop->m_arrCropedFiles[1].result, pages[2]);
}

} // namespace
} // namespace qv::test
