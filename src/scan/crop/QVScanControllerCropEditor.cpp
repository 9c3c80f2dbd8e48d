// The crop editor's exchange file written from a sheet and the scan-settings snapshot, the
// page size of an overhead-scanner sheet, and the end of a stopped timed scan. Main thread.
#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropConfigController.h"

namespace qv {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

constexpr uint32_t kNoObject = 0xF0000001;
constexpr uint32_t kTimedScanStopped = 99;
// Sheets with a lower ulHardWareType keep the page size already in the settings snapshot.
constexpr uint32_t kOverheadFirstType = 40;

// Key numbers of the exchange file.
enum Key {
    // The file's keys are built from these numbers through getKeyString, so an existing one must
    // keep its value; 9, 10, 27 and 43 are unassigned here. Some keys sit in nested dictionaries:
    // 12 to 19 inside kRect, kWidth and kHeight inside kPageSize, and the scan settings inside
    // kScanningSettings.
    kOriginalImagePath = 0, kCropMode = 1, kEditedConfirm = 2, kOriginalImageIndex = 3, kScannedCount = 4,
    kSelectedCropImageIndex = 5, kDeviceType = 6, kHasBigPage = 7, kFace = 8, kRect = 11, kLeftUpperX = 12,
    kLeftUpperY = 13, kRightUpperX = 14, kRightUpperY = 15, kRightBottomX = 16, kRightBottomY = 17,
    kLeftBottomX = 18, kLeftBottomY = 19, kCropImagePath = 20, kPreviewImagePath = 21, kCardModeImagePath = 22,
    kScanningSettings = 23, kScanMode = 24, kResolution = 25, kFileFormat = 26, kColorMode = 28,
    kEraseShadow = 29, kKatamuki = 30, kCardMode = 31, kMojikukiri = 32, kMonoLevel = 33, kPageSizeCode = 34,
    kCompressQTbl = 35, kCMCompressQTbl = 36, kPageSize = 37, kMukihosei = 38, kOCROpenMode = 39,
    kLanguageVersion = 40, kOCRRun = 41, kOCRLang = 42, kWidth = 44, kHeight = 45,
};

std::optional<std::string> PathOf(const std::filesystem::path& p)
{
    return p.empty() ? std::nullopt : std::optional<std::string>(p.string());
}

// Each corner takes one index of pos.x and pos.y: index 0 goes to keys 12 and 13, index 3 to keys
// 18 and 19. The numbers turn into text keys here because the dictionary is built by hand, not
// through a config setter.
PlistDictionary RectOf(const QV_DOC_POS& pos)
{
    // Corners clockwise from the top left.
    const std::pair<int, int32_t> corners[] = {{kLeftUpperX, pos.x[0]},   {kLeftUpperY, pos.y[0]},
                                               {kRightUpperX, pos.x[1]},  {kRightUpperY, pos.y[1]},
                                               {kRightBottomX, pos.x[2]}, {kRightBottomY, pos.y[2]},
                                               {kLeftBottomX, pos.x[3]},  {kLeftBottomY, pos.y[3]}};
    PlistDictionary rect;
    for (const auto& [number, value] : corners)
        rect[QVCropConfigController::getKeyString(number)] = PlistValue(int64_t(value));
    return rect;
}

} // namespace

// Collects the snapshot's values in a local dictionary and hands it to config as one
// kScanningSettings entry. The snapshot must already hold the sheet's page size, which is why
// setSettingToQVCropPlist calls setPageSizeCodeToQVCropPlistOfIndexSheetImage first.
uint32_t QVScanController::setScanSettingToDict(QVCropConfigController* config)
{
    if (!config)
        return kNoObject;
    const QV_SCANNING_SETTING& s = m_ScanningSettingForQVCrop;
    PlistDictionary d;
    const std::pair<int, int32_t> ints[] = {
        {kScanMode, s.iScanMode},         {kResolution, s.iResolution},      {kFileFormat, s.iFileFormat},
        {kColorMode, s.iColorMode},       {kKatamuki, s.iKatamukihosei},      {kCardMode, s.iCardMode},
        {kMojikukiri, s.iMojikukiri},     {kMonoLevel, s.iMonoLevel},        {kPageSizeCode, s.iPageSizeCode},
        {kCompressQTbl, s.iCompressQTbl}, {kCMCompressQTbl, s.iCMCompressQTbl}, {kEraseShadow, 0},
        {kMukihosei, s.iIsDoMukihosei},   {kOCROpenMode, s.iResourceID},     {kOCRLang, s.iOCRLanguageID},
    };
    for (const auto& [number, value] : ints)
        config->setIntConfig(number, value, &d);
    // The overhead scanner's automatic sizes have no fixed size to give.
    if (s.iPageSizeCode != 32832 && s.iPageSizeCode != 32833)
        config->setDictConfig(kPageSize,
                              PlistDictionary{{QVCropConfigController::getKeyString(kHeight), PlistValue(s.dPageSizeHeight)},
                                              {QVCropConfigController::getKeyString(kWidth), PlistValue(s.dPageSizeWidth)}},
                              &d);
    config->setBoolConfig(kLanguageVersion, s.bIsEnglishVersion != 0, &d);
    // Either option counts only at exactly 1: iIsDoMarkerOCR of 2 with iIsDoSearchablePDF of 0
    // gives false.
    config->setBoolConfig(kOCRRun, s.iIsDoMarkerOCR == 1 || s.iIsDoSearchablePDF == 1, &d);
    return config->setDictConfig(kScanningSettings, d);
}

// Describes one side of the sheet. Mode 0 gives a single crop entry at index 0 from the chosen
// side, mode 1 one entry per page image, and another mode leaves only the sheet-level values.
uint32_t QVScanController::setSheetImgToDict(const QV_SHEET_IMG* sheet, QVCropConfigController* config, bool face)
{
    if (!sheet || !config)
        return kNoObject;
    config->setStringConfig(kOriginalImagePath, PathOf(face ? sheet->urlFaceScanFile : sheet->urlBackScanFile));
    config->setIntConfig(kCropMode, sheet->ucCropMode);
    config->setBoolConfig(kEditedConfirm, (face ? sheet->bFaceEditConfirmed : sheet->bBackEditConfirmed) != 0);
    config->setIntConfig(kDeviceType, int32_t(sheet->ulHardWareType));
    config->setBoolConfig(kFace, face);
    std::vector<const QV_DOC_POS*> rects;
    if (sheet->ucCropMode == 1) {
        for (size_t i = 0; i < sheet->arrFacePageImg.size(); ++i) {
            const QV_CROP_IMAGE* crop = sheet->arrFacePageImg[i];
            // Stopping here, not skipping, keeps i equal to the position in rects: with a null at
            // index 2, entries 0 and 1 are written and rects holds two.
            if (!crop)
                break;
            config->setCropImageBoolInfo(i, kHasBigPage, crop->bBigCard != 0);
            config->setCropImageInfo(i, kCropImagePath, PathOf(crop->urlExtra));
            config->setCropImageInfo(i, kPreviewImagePath, PathOf(crop->urlIMFRImage));
            config->setCropImageInfo(i, kCardModeImagePath, PathOf(crop->urlCardImage));
            rects.push_back(crop->pCropPos);
        }
    } else if (sheet->ucCropMode == 0) {
        config->setCropImageInfo(0, kCropImagePath, PathOf(face ? sheet->urlFaceCropImage : sheet->urlBackCropImage));
        config->setCropImageInfo(0, kPreviewImagePath, PathOf(face ? sheet->urlFaceIMFRImage : sheet->urlBackIMFRImage));
        config->setCropImageInfo(0, kCardModeImagePath,
                                 PathOf(face ? sheet->urlFaceCardImage : sheet->urlBackCardImage));
        config->setCropImageBoolInfo(0, kHasBigPage, (face ? sheet->bFaceBigCard : sheet->bBackBigCard) != 0);
        rects.push_back(face ? sheet->pFaceCropPos : sheet->pBackCropPos);
    }
    // rects may hold null positions, pushed so that later indexes still match their crop entries;
    // those crops get no rectangle.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i])
            config->setCropImageRectInfo(i, kRect, RectOf(*rects[i]));
    return 0;
}

// Changes the shared settings snapshot, not a plist: the code and size set here stay in
// m_ScanningSettingForQVCrop for the next setScanSettingToDict.
void QVScanController::setPageSizeCodeToQVCropPlistOfIndexSheetImage(long sheetIndex)
{
    if (sheetIndex < 0)
        return;
    const std::shared_ptr<QV_SHEET_IMG> sheet = m_arrSheetImage.At(size_t(sheetIndex));
    if (!sheet || sheet->ulHardWareType < kOverheadFirstType)
        return;
    QV_SCANNING_SETTING& s = m_ScanningSettingForQVCrop;
    s.iPageSizeCode = int32_t(getPaperSizeCodeOfSheetImageIndex(size_t(sheetIndex)));
    double width = 0, height = 0;
    // Only a zero result replaces width and height; otherwise the snapshot keeps the ones it had.
    if (paperSizeWidthHeight(&width, &height, uint32_t(s.iPageSizeCode), uint8_t(sheet->ulHardWareType)) == 0) {
        s.dPageSizeWidth = width;
        s.dPageSizeHeight = height;
    }
}

// Builds the whole exchange file and returns the first nonzero result among the steps it tracks.
// Without a sheet at sheetIndex the config is filled but not saved, and the result can still be 0.
uint32_t QVScanController::setSettingToQVCropPlist(const std::filesystem::path& file, long sheetIndex, int scanIndex,
                                                   int cropIndex, int scanCount, bool face)
{
    const bool inside = sheetIndex >= 0 && size_t(sheetIndex) < m_arrSheetImage.Count();
    if (inside)
        setPageSizeCodeToQVCropPlistOfIndexSheetImage(sheetIndex);
    QVCropConfigController config;
    config.resetConfig();
    uint32_t rc = config.setIntConfig(kOriginalImageIndex, scanIndex);
    config.setIntConfig(kSelectedCropImageIndex, cropIndex);
    config.setIntConfig(kScannedCount, scanCount);
    // The call sits in the if's initializer, so it runs whatever rc holds; only the assignment
    // depends on rc. With rc at 0, if this step returns 5 and saveConfig later 7, the save is
    // still attempted and 5 is returned.
    if (const uint32_t r = setScanSettingToDict(&config); rc == 0)
        rc = r;
    if (inside) {
        const std::shared_ptr<QV_SHEET_IMG> sheet = m_arrSheetImage.At(size_t(sheetIndex));
        if (sheet) {
            if (const uint32_t r = setSheetImgToDict(sheet.get(), &config, face); rc == 0)
                rc = r;
            if (const uint32_t r = config.saveConfig(file); rc == 0)
                rc = r;
        }
    }
    config.closeConfig();
    return rc;
}

void QVScanController::W730CountDownStopped()
{
    if (m_pUIController)
        m_pUIController->timerScanStopTimer();
    // Set before the notification goes out, so that its receiver finds 99 already in place.
    m_lastQVReturn = kTimedScanStopped;
    SendNotificationQueueToMonitor(FourCC("soer"), 1);
}

} // namespace qv
