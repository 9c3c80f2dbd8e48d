// The crop editor's exchange file "CropInfo.plist" as the scan job controller writes it, and
// its reader and writer by key number.
#include "scan/ScanControllerFixture.h"

#include "core/files/TempFolders.h"
#include "scan/crop/QVCropConfigController.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::PlistDictionary;
using platform::PlistValue;

// Has the scan controller write the crop editor's exchange file and reads it back as a property
// list. SetUp starts the controller and fills its scan settings, AddSheet appends a sheet to its
// list, and after setSettingToQVCropPlist has run, Written parses the file. A separate test
// without the fixture works on QVCropConfigController in memory, where values are addressed by key
// number. The last test checks how a stopped timed scan is reported.
class CropEditorExchangeTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        Start();
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
        file = fs::path(temp) / "CropInfo.plist";
        auto& s = controller->m_ScanningSettingForQVCrop;
        s.iScanMode = 2;
        s.iResolution = 3;
        s.iPageSizeCode = 1;
        s.dPageSizeWidth = 210;
        s.dPageSizeHeight = 297;
        s.iIsDoSearchablePDF = 1;
        s.iOCRLanguageID = 7;
    }
    std::shared_ptr<QV_SHEET_IMG> AddSheet(uint8_t cropMode, int documents)
    {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        sheet->ulHardWareType = 16;
        sheet->ucCropMode = cropMode;
        sheet->urlFaceScanFile = "/t/page.jpg";
        sheet->urlFaceCropImage = "/t/result.pdf";
        sheet->bFaceEditConfirmed = 1;
        for (int i = 0; i < documents; ++i) {
            auto* crop = new QV_CROP_IMAGE;
            crop->urlExtra = "/t/doc" + std::to_string(i) + ".pdf";
            // Only document 1 is a big card and only document 0 has a position, so a sheet with
            // two documents covers both forms.
            crop->bBigCard = uint8_t(i == 1);
            // The four x values come first, then the four y values, each in the order left upper,
            // right upper, right bottom, left bottom.
            if (i == 0)
                crop->pCropPos = new QV_DOC_POS{{1, 2, 3, 4}, {5, 6, 7, 8}};
            sheet->arrFacePageImg.push_back(crop);
        }
        controller->m_arrSheetImage.Append(sheet);
        return sheet;
    }
    PlistValue Written()
    {
        PlistValue root;
        // ASSERT cannot be used in a function that returns a value. If reading fails, the failure
        // is recorded and the caller goes on with whatever root then holds.
        EXPECT_EQ(platform::ReadPlistFile(file, root), platform::PlistFileError::None);
        return root;
    }
    fs::path file;
};

TEST_F(CropEditorExchangeTest, APageOfDocumentsGivesItsImagesAndSettings)
{
    AddSheet(1, 2);
    // Sheet 0 is the one just added. The 4, 1 and 9 come back as the original image index, the
    // selected crop index and the scanned count.
    ASSERT_EQ(controller->setSettingToQVCropPlist(file, 0, 4, 1, 9, true), 0u);
    const PlistValue root = Written();
    EXPECT_EQ(root.find("Original Image Index")->integer(), 4);
    EXPECT_EQ(root.find("Selected Crop Image Index")->integer(), 1);
    EXPECT_EQ(root.find("Scanned Count")->integer(), 9);
    EXPECT_EQ(*root.find("Original Image Path")->string(), "/t/page.jpg");
    EXPECT_EQ(root.find("Crop Mode")->integer(), 1);
    EXPECT_EQ(root.find("Edited Confirm")->boolean(), true);
    EXPECT_EQ(root.find("Face")->boolean(), true);
    const auto& images = *root.find("Crop Image Info")->array();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(*images[0].find("Crop Image Path")->string(), "/t/doc0.pdf");
    // Right bottom is the third corner, so its y is the third of {5, 6, 7, 8}; left bottom is the
    // fourth, so its x is 4.
    EXPECT_EQ(images[0].find("Rect")->find("right bottomY")->integer(), 7);
    EXPECT_EQ(images[0].find("Rect")->find("left bottomX")->integer(), 4);
    // A document without a position has no Rect key at all, rather than a rectangle of zeros.
    EXPECT_FALSE(images[1].find("Rect"));
    EXPECT_EQ(images[1].find("Has Tallovex Big Page")->boolean(), true);
    EXPECT_FALSE(images[1].find("Card Mode Image Path"));
    const PlistValue& settings = *root.find("Scanning Settings");
    EXPECT_EQ(settings.find("Scan Mode")->integer(), 2);
    // SetUp does not set this one, yet the key is present with 0, so a zero setting is not
    // dropped.
    EXPECT_EQ(settings.find("Erase Shadow")->integer(), 0);
    EXPECT_EQ(settings.find("bOCRRun")->boolean(), true);
    EXPECT_EQ(settings.find("OCRLang")->integer(), 7);
    // The width is the whole number 210, but it must still be stored as a real, since the type is
    // part of what the reader sees.
    EXPECT_TRUE(settings.find("Page Size")->find("Width")->isReal());
    EXPECT_EQ(settings.find("Page Size")->find("Height")->real(), 297.0);
}

TEST_F(CropEditorExchangeTest, WhatIsLeftOut)
{
    AddSheet(2, 0);
    // With this code the page size is left out, although the width and height from SetUp are still
    // 210 and 297.
    controller->m_ScanningSettingForQVCrop.iPageSizeCode = 32832;
    ASSERT_EQ(controller->setSettingToQVCropPlist(file, 0, 0, 0, 1, false), 0u);
    PlistValue root = Written();
    EXPECT_TRUE(root.find("Scanning Settings"));
    EXPECT_TRUE(root.find("Device Type"));
    EXPECT_FALSE(root.find("Crop Image Info")); // a book sheet has none
    EXPECT_FALSE(root.find("Scanning Settings")->find("Page Size"));
    // The earlier file is removed so that one found afterwards could come only from the next call.
    fs::remove(file);
    // An index past the list still returns 0, so a caller cannot tell from the result that nothing
    // was written.
    EXPECT_EQ(controller->setSettingToQVCropPlist(file, 5, 0, 0, 1, true), 0u);
    EXPECT_FALSE(fs::exists(file)); // no such sheet: no file
}

TEST(QVCropConfigController, KeysElementsAndFailures)
{
    QVCropConfigController c;
    // The value starts at 5 so that the 0 checked below proves that a failed read clears the
    // output.
    int32_t v = 5;
    EXPECT_EQ(c.getIntConfig(1, &v), kCropConfigError); // nothing open
    // Opens an empty configuration; from here on a failure is due to the key or the value.
    c.resetConfig();
    EXPECT_EQ(c.getIntConfig(9, &v), kCropConfigError);
    EXPECT_EQ(v, 0);
    // Key numbers have gaps: 43 has no name although 45 does, and setting a value under 43 fails
    // too.
    EXPECT_EQ(QVCropConfigController::getKeyString(43), nullptr);
    EXPECT_EQ(QVCropConfigController::getKeyString(46), nullptr);
    EXPECT_STREQ(QVCropConfigController::getKeyString(45), "Height");
    // 65537 gives the same key as 1, because the number wraps at 65536.
    EXPECT_STREQ(QVCropConfigController::getKeyString(65536 + 1), "Crop Mode");
    EXPECT_EQ(c.setIntConfig(43, 1), kCropConfigError);
    // An absent dictionary is refused, while an absent string is accepted and simply leaves the
    // key without a value.
    EXPECT_EQ(c.setDictConfig(11, std::nullopt), kCropConfigError);
    EXPECT_EQ(c.setStringConfig(0, std::nullopt), 0u);
    EXPECT_FALSE(c.getStringConfig(0));

    EXPECT_EQ(c.setCropImageInfo(0, 20, "/a"), 0u);
    EXPECT_EQ(c.setCropImageInfo(1, 20, "/b"), 0u);
    EXPECT_EQ(c.setCropImageInfo(5, 21, "/c"), 0u); // past the end: a third element
    EXPECT_EQ(c.getCropImgCount(), 3u);
    // The value given for index 5 is found at index 2, as elements are appended without filling
    // the gap. The new element holds only the key it was created with.
    EXPECT_EQ(c.getCropImageInfo(2, 21), "/c");
    EXPECT_FALSE(c.getCropImageInfo(2, 20));
    // Unlike setStringConfig, this setter refuses an absent string.
    EXPECT_EQ(c.setCropImageInfo(0, 21, std::nullopt), kCropConfigError);
    EXPECT_FALSE(c.getCropImageInfo(3, 20));
}

TEST_F(CropEditorExchangeTest, AStoppedTimedScanEndsAsAnError)
{
    // No scan is started first; the stop alone must leave the code 99 and send one message.
    controller->W730CountDownStopped();
    EXPECT_EQ(controller->m_lastQVReturn, 99u);
    EXPECT_EQ(bridge.Count("soer"), 1);
}

} // namespace
} // namespace qv::test
