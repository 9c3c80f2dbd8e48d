// The crop-info file as other programs see it: the keys written, the strict reader, the
// archived parameters read by an independent reader, the book-page edits and the clean-up.
#include <gtest/gtest.h>

#include <cstring>

#include "core/files/TempFolders.h"
#include "scan/crop/CropInfoPlist.h"
#include "support/PdfTools.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// Writes crop-info files into a temporary home and checks them through CropInfoPlist, the plain
// plist reader and Python's plistlib. For the reader tests, MinimalRoot supplies a root that is
// accepted, a test alters it, and ReadRoot sends it through a real file. Other tests build a
// CropInfoPlist in memory, edit its book pages, and write it out. The clean-up tests need the
// plist on disk first, because CleanFilesByPath takes its path and finds the files to delete from
// it.
class CropInfoPlistTest : public TempHomeTest {
protected:
    fs::path Temp()
    {
        std::string t;
        EXPECT_EQ(GetTempFolder(&t, "CropInfo"), 0);
        return t;
    }
    // A readable file with the required keys; the test adds or removes what it checks.
    static PlistDictionary MinimalRoot()
    {
        return {{"Device Type", PlistValue(40)}, {"Scanned Index", PlistValue(1)}, {"Crop Mode", PlistValue(0)}};
    }
    // Goes through the same file name each time, so a later call replaces the earlier file. An
    // empty result means the reader refused it.
    std::optional<CropInfoPlist> ReadRoot(const PlistDictionary& root)
    {
        const fs::path file = Temp() / "CropInfo_0.plist";
        EXPECT_EQ(platform::WritePlistFileAtomic(file, PlistValue(root)), platform::PlistFileError::None);
        return CropInfoPlist::ReadFile(file);
    }
    // Numbers the eight values 1 to 8 in key order, so each corner can be recognised: right
    // bottomY is 6 and left bottomY is 8.
    static PlistDictionary Rect(bool withoutRightBottomY)
    {
        PlistDictionary r;
        int v = 1;
        for (const char* key : {"left upperX", "left upperY", "right upperX", "right upperY", "right bottomX",
                                "right bottomY", "left bottomX", "left bottomY"})
            r[key] = PlistValue(v++);
        if (withoutRightBottomY)
            r.erase("right bottomY");
        return r;
    }
};

TEST_F(CropInfoPlistTest, TheReaderIsAllOrNothing)
{
    struct Case {
        const char* name;
        std::function<void(PlistDictionary&)> change;
        bool reads;
    };
    // One bad required key or one bad array entry refuses the whole file, whereas an optional flag
    // of the wrong type does not.
    const Case cases[] = {
        {"minimal", [](PlistDictionary&) {}, true},
        {"no crop mode", [](PlistDictionary& r) { r.erase("Crop Mode"); }, false},
        {"no device type", [](PlistDictionary& r) { r.erase("Device Type"); }, false},
        {"scanned index as a string", [](PlistDictionary& r) { r["Scanned Index"] = PlistValue("1"); }, false},
        {"document rect without right bottomY",
         [](PlistDictionary& r) {
             // A Rect may be missing altogether, as the defaults test shows, but one that is
             // present must be complete.
             r["Crop Image Info"] = PlistValue(PlistArray{PlistValue(PlistDictionary{{"Rect", PlistValue(Rect(true))}})});
         },
         false},
        {"a book entry that is no dictionary",
         [](PlistDictionary& r) { r["Book Image Info"] = PlistValue(PlistArray{PlistValue("page")}); }, false},
        {"settings that are no keyed archive",
         [](PlistDictionary& r) { r["Scanned Settings"] = PlistValue(platform::PlistData{'b', 'p', 'l', 'i', 's', 't'}); },
         false},
        {"settings of another class",
         [](PlistDictionary& r) {
             // This is a well-formed keyed archive, so only a check of the archived class can
             // refuse it.
             BookImageInfo other;
             r["Scanned Settings"] = PlistValue(other.archive());
         },
         false},
        {"wrong type of an optional flag", [](PlistDictionary& r) { r["Face"] = PlistValue("yes"); }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh root, so one change cannot influence the next.
        PlistDictionary root = MinimalRoot();
        c.change(root);
        EXPECT_EQ(ReadRoot(root).has_value(), c.reads) << c.name;
    }
}

TEST_F(CropInfoPlistTest, DefaultsOfEntriesAndParameters)
{
    PlistDictionary root = MinimalRoot();
    root["Crop Image Info"] = PlistValue(PlistArray{PlistValue(PlistDictionary{{"Crop Image Path", PlistValue("/c")}}),
                                                    PlistValue(PlistDictionary{{"Rect", PlistValue(Rect(false))}})});
    // An index stored as a string counts as missing and gives the same 0xFFFFFFFF as the book
    // entry below, which has no index at all. The value 0 therefore stays free for a real index.
    root["Cut Image Info"] = PlistValue(PlistArray{PlistValue(PlistDictionary{{"Image Index", PlistValue("7")}})});
    root["Book Image Info"] = PlistValue(PlistArray{PlistValue(PlistDictionary{{"Image Position Type", PlistValue(2)}})});
    const auto file = ReadRoot(root);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->arrCropImageInfo.size(), 2u);
    const MutilCropImageInfo& bare = *file->arrCropImageInfo[0];
    EXPECT_EQ(bare.strCropImagePath, "/c");
    EXPECT_EQ(bare.u32LeftUpperX + bare.u32RightBottomY + bare.u32LeftBottomY, 0u);
    const MutilCropImageInfo& placed = *file->arrCropImageInfo[1];
    EXPECT_EQ(placed.u32LeftUpperX, 1u);
    EXPECT_EQ(placed.u32RightBottomY, 6u);
    EXPECT_EQ(placed.u32LeftBottomY, 8u);
    EXPECT_EQ(file->arrCutImageInfo[0]->u32ImageIndex, 0xFFFFFFFFu);
    EXPECT_EQ(file->arrBookImageInfo[0]->u32ImageIndex, 0xFFFFFFFFu);
    EXPECT_EQ(file->arrBookImageInfo[0]->u8ImagePositionType, 2);
    // The minimal root has no settings key, so the parameters keep their defaults.
    EXPECT_EQ(file->imageStruct, ImageParam{});
}

TEST_F(CropInfoPlistTest, WrittenFileCarriesEveryKeyAndReadsBack)
{
    CropInfoPlist empty;
    const fs::path bare = Temp() / "CropInfo_1.plist";
    ASSERT_TRUE(empty.writeToPath(bare));
    EXPECT_FALSE(empty.writeToPath(""));
    PlistValue root;
    ASSERT_EQ(platform::ReadPlistFile(bare, root), platform::PlistFileError::None);
    // Empty lists are written as empty arrays, not left out. The pointer test comes first because
    // find gives null for a missing key.
    for (const char* key : {"Crop Image Info", "Book Image Info", "Cut Image Info"}) {
        ASSERT_TRUE(root.find(key) && root.find(key)->isArray()) << key;
        EXPECT_TRUE(root.find(key)->array()->empty()) << key;
    }
    for (const char* key : {"Device Type", "Scanned Index", "Scanned Settings", "Crop Mode", "Edited Confirm", "Face",
                            "IsValid"})
        EXPECT_TRUE(root.find(key)) << key;

    CropInfoPlist full;
    full.u32DeviceType = 40;
    full.u32ScannedIndex = 3;
    full.u32CropMode = 1;
    full.bFace = 1;
    full.bIsValid = 1;
    // All x values come before the y values: the right upper corner is (90, 22) and the right
    // bottom one is (95, 80).
    const QV_DOC_POS corners{{10, 90, 95, 12}, {20, 22, 80, 85}};
    // The size is 2^32 + 2, so cutting it to 32 bits anywhere on the way would give 2.
    full.addMutilCropImageInfo("/t/crop.pdf", "/t/prev.jpg", "", "/t/org.jpg", true, &corners, 0x100000002ull);
    full.addBookImageInfo("/t/b.pdf", "", "/t/cm.jpg", false, 1, "/t/org.jpg", "/t/model.dat", "", 4);
    const fs::path path = Temp() / "CropInfo_2.plist";
    ASSERT_TRUE(full.writeToPath(path));
    const auto back = CropInfoPlist::ReadFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strPlistFilePath, path);
    // Comparing the two root dictionaries covers all the keys written, beyond the few fields
    // checked one by one.
    EXPECT_EQ(back->rootDictionary(), full.rootDictionary());
    const MutilCropImageInfo& doc = *back->arrCropImageInfo[0];
    EXPECT_EQ(doc.u32RightUpperX, 90u);
    EXPECT_EQ(doc.u32RightBottomY, 80u);
    EXPECT_EQ(doc.u32LeftBottomX, 12u);
    EXPECT_EQ(doc.u64PaperResultSize, 0x100000002ull);
    EXPECT_TRUE(doc.strCardModeImagePath.empty()); // an empty path is not written
}

// plistlib, an independent reader, sees the keyed archive the other programs expect.
TEST_F(CropInfoPlistTest, ArchivedParametersAsAnIndependentReaderSeesThem)
{
    QVSVC_IMAGE_PARAMS block;
    // Fields not set below must be 0, because the archive and the block read back are compared
    // with known values.
    std::memset(&block, 0, sizeof block);
    block.bDoubleFace = 1;
    block.ulPaperLength = 4200;
    block.iOCRLang = -1;
    block.dPaperSizeWidth = 210.5;
    block.bDarkMode = 1;
    block.bDoUSM = 7;        // never carried
    block.ucDocUniteMode = 1; // no counterpart
    block.ucMukihoseiMode = 3;
    block.u8ScanMode = 1;
    CropInfoPlist file;
    file.setImageParam(&block);
    const fs::path archive = home.path() / "settings.bplist";
    const platform::PlistData bytes = file.imageStruct.archive();
    // Built from a pair of iterators, so zero bytes inside the binary plist do not end the string.
    WriteFile(archive, std::string(bytes.begin(), bytes.end()));
    // A keyed archive is a table of objects linked by index: the script follows the root index to
    // the object, then its $class index to the class name. The $class entry is left out of the key
    // count.
    const std::string script =
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],'rb'))\n"
        "o=a['$objects']; r=o[a['$top']['root'].data]; c=o[r['$class'].data]\n"
        "keys=sorted(k for k in r if k!='$class')\n"
        "print(a['$archiver'], c['$classname'], len(keys), r['_bDoubleFace'], r['_ulPaperLength'], "
        "r['_dPaperSizeWidth'], r['_bDarkMode'], r['_u8USMParam'], r['_u8ScanMode'])\n";
    const fs::path py = home.path() / "read.py";
    WriteFile(py, script);
    std::string out;
    ASSERT_EQ(RunTool("python3 " + ShellQuote(py) + " " + ShellQuote(archive), &out), 0) << out;
    // The double-face flag prints as True because it is archived as a boolean, while dark mode
    // prints as 1 because it is archived as an integer. The USM parameter is 0, as the block left
    // it.
    EXPECT_EQ(out, "NSKeyedArchiver ImageParam 29 True 4200 210.5 1 0 1\n");

    // Converts the stored parameters back to a block; a field with no place in the archive returns
    // as 0, whatever the source block held.
    const QVSVC_IMAGE_PARAMS back = file.imageParam();
    EXPECT_EQ(back.bDoubleFace, 1);
    EXPECT_EQ(back.iOCRLang, -1);
    EXPECT_EQ(back.dPaperSizeWidth, 210.5);
    EXPECT_EQ(back.u8ScanMode, 1);
    EXPECT_EQ(back.bDoUSM + back.ucDocUniteMode + back.ucMukihoseiMode, 0); // the 26th, 29th and 30th
    EXPECT_EQ(ImageParam::Unarchive(bytes), file.imageStruct);
}

TEST_F(CropInfoPlistTest, DividingAndJoiningBookPages)
{
    const PlistDictionary left{{"Crop Image Path", PlistValue("/t/L.pdf")}, {"Preview Image Path", PlistValue("/t/L.jpg")}};
    const PlistDictionary right{{"Crop Image Path", PlistValue("/t/R.pdf")},
                                {"Preview Image Path", PlistValue("/t/R.jpg")}};
    const PlistDictionary whole{{"Crop Image Path", PlistValue("/t/W.pdf")},
                                {"Preview Image Path", PlistValue("/t/W.jpg")}};
    // The joined page may be named by either half, so the whole round runs once with the left path
    // and once with the right.
    for (const char* joinBy : {"/t/L.pdf", "/t/R.pdf"}) {
        CropInfoPlist file;
        file.addBookImageInfo("/t/spread.pdf", "/t/spread.jpg", "/t/card.jpg", true, 0, "/t/org.jpg", "/t/m.dat", "",
                              5);
        // A second, unrelated page shows that the halves take the place of the spread and do not
        // go to the end of the list.
        file.addBookImageInfo("/t/other.pdf", "", "", false, 0, "/t/org2.jpg", "", "", 6);
        // The dictionaries supply only the crop and preview paths of the halves; the original
        // image, model path and index come from the spread. The position type goes from 0 to 1 for
        // the left page and 2 for the right.
        file.detachBookImageInfo("/t/spread.pdf", left, right);
        ASSERT_EQ(file.arrBookImageInfo.size(), 3u);
        const BookImageInfo& l = *file.arrBookImageInfo[0];
        const BookImageInfo& r = *file.arrBookImageInfo[1];
        EXPECT_EQ(l.strCropImagePath, "/t/L.pdf");
        EXPECT_EQ(l.u8ImagePositionType, 1);
        // The left half keeps the card path of the spread, unlike the right half checked below.
        EXPECT_EQ(l.strCardModeImagePath, "/t/card.jpg");
        EXPECT_EQ(r.strCropImagePath, "/t/R.pdf");
        EXPECT_EQ(r.strPreviewImagePath, "/t/R.jpg");
        EXPECT_EQ(r.u8ImagePositionType, 2);
        EXPECT_EQ(r.strOrgImagePath, "/t/org.jpg");
        EXPECT_EQ(r.strBookModelInfoPath, "/t/m.dat");
        EXPECT_EQ(r.u32ImageIndex, 5u);
        EXPECT_TRUE(r.strCardModeImagePath.empty()); // the archive does not carry it

        // Joining replaces both halves with one entry at the position of the left one, and the
        // position type returns to 0.
        file.mergeToOneBookImageInfo(joinBy, whole);
        ASSERT_EQ(file.arrBookImageInfo.size(), 2u) << joinBy;
        EXPECT_EQ(file.arrBookImageInfo[0]->strCropImagePath, "/t/W.pdf");
        EXPECT_EQ(file.arrBookImageInfo[0]->u8ImagePositionType, 0);
        EXPECT_EQ(file.arrBookImageInfo[1]->strCropImagePath, "/t/other.pdf");
    }
}

TEST_F(CropInfoPlistTest, RemovingTheOnlyBookPageClearsValidity)
{
    CropInfoPlist file;
    file.bIsValid = 1;
    file.addBookImageInfo("/t/only.pdf", "", "", false, 0, "/t/org.jpg", "", "", 1);
    // A path that matches no page changes nothing, so the file stays valid.
    file.removeBookImageInfo("/t/none.pdf");
    EXPECT_EQ(file.bIsValid, 1);
    file.removeBookImageInfo("/t/only.pdf");
    const fs::path path = Temp() / "CropInfo_0.plist";
    ASSERT_TRUE(file.writeToPath(path));
    // Validity is checked in the file read back, since that is what other programs see.
    const auto back = CropInfoPlist::ReadFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bIsValid, 0);
}

TEST_F(CropInfoPlistTest, CleaningDeletesOnlyInsideTheTemporaryFolder)
{
    const fs::path temp = Temp();
    const fs::path outside = home.path() / "Documents" / "keep.pdf";
    const fs::path crop = temp / "crop.pdf", preview = temp / "prev.jpg", model = temp / "m.dat";
    for (const fs::path& f : {outside, crop, preview, model})
        WriteFile(f, "x");
    CropInfoPlist file;
    // The outside file is named twice: directly, and by a path that begins with the temporary
    // folder but climbs out of it through "..". A comparison of path prefixes alone would accept
    // the second.
    file.addBookImageInfo(crop.string(), preview.string(), "", false, 0, outside.string(), model.string(),
                          (temp / ".." / ".." / "Documents" / "keep.pdf").string(), 1);
    const fs::path path = temp / "CropInfo_0.plist";
    ASSERT_TRUE(file.writeToPath(path));
    // Files outside the folder are skipped without counting as a failure, so the result is true
    // and the plist itself is deleted too.
    EXPECT_TRUE(CropInfoPlist::CleanFilesByPath(path));
    EXPECT_TRUE(fs::exists(outside));
    for (const fs::path& f : {crop, preview, model, path})
        EXPECT_FALSE(fs::exists(f)) << f;
}

TEST_F(CropInfoPlistTest, CleaningStopsAtTheFirstFileThatCannotBeDeleted)
{
    const fs::path temp = Temp();
    const fs::path locked = temp / "locked";
    fs::create_directories(locked);
    const fs::path first = locked / "org.jpg", second = temp / "crop.pdf";
    WriteFile(first, "x");
    WriteFile(second, "x");
    CropInfoPlist file;
    // The original image is deleted before the crop image, so it has to be the one in the locked
    // folder for the crop image to show that cleaning stopped.
    file.addBookImageInfo(second.string(), "", "", false, 0, first.string(), "", "", 1);
    const fs::path path = temp / "CropInfo_0.plist";
    ASSERT_TRUE(file.writeToPath(path));
    // Deleting a file needs write permission on its folder, not on the file, so taking that away
    // from the folder is enough.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The result is kept and the permissions are restored before the checks, so the folder does
    // not stay locked.
    const bool cleaned = CropInfoPlist::CleanFilesByPath(path);
    fs::permissions(locked, fs::perms::owner_all);
    if (fs::exists(first)) { // root may delete anyway
        EXPECT_FALSE(cleaned);
        EXPECT_TRUE(fs::exists(second));
        // The plist survives a stopped clean-up, so the list of files still to be deleted is not
        // lost.
        EXPECT_TRUE(fs::exists(path));
    }
}

} // namespace
} // namespace qv::test
