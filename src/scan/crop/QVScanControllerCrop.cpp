// The scan job controller's forwards to its crop process, and the clean-up of the crop-info
// files once the quick menu has finished with a job.
#include "core/files/DeleteFileMode.h"
#include "core/files/TempFolders.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/crop/QVCropProcess.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// deleteCropInfoImageInfoFileWithArray: — every file an image dictionary names, but the
// result file, which stays with the user.
void DeleteImageFiles(const platform::PlistValue* images)
{
    if (!images || !images->isArray())
        return;
    for (const platform::PlistValue& image : *images->array()) {
        if (!image.isDictionary())
            continue;
        for (const auto& [key, value] : *image.dictionary()) {
            std::error_code ec;
            if (key == "Result File Path" || !value.isString() || value.string()->empty() ||
                !fs::is_regular_file(*value.string(), ec) || !CropFileMayBeDeleted(*value.string()))
                continue;
            fs::remove(*value.string(), ec);
        }
    }
}

} // namespace

bool QVScanController::writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params,
                                                           long sheetIndex, bool face)
{
    return m_cropProcess && m_cropProcess->writeSheetImgAndImgParamToCropPlist(sheet, params, sheetIndex, face);
}

bool QVScanController::setPlistByModeForCrop(int mode) { return m_cropProcess && m_cropProcess->setPlistByMode(mode); }

int32_t QVScanController::startCombineCropFiles(bool readCropInfo)
{
    return m_cropProcess ? m_cropProcess->startCombineCropFiles(readCropInfo) : kCropOtherFailure;
}

int32_t QVScanController::combinePDFForCrop()
{
    return m_cropProcess ? m_cropProcess->dealWithcombinePDFForCrop() : kCropOtherFailure;
}

void QVScanController::deleteCropInfoArray(const std::vector<fs::path>& cropInfoFiles)
{
    if (!ScanFilesMayBeDeleted())
        return;
    for (const fs::path& file : cropInfoFiles) {
        platform::PlistValue root;
        if (file.empty() || platform::ReadPlistFile(file, root) != platform::PlistFileError::None)
            continue;
        DeleteImageFiles(root.find("Book Image Info"));
        DeleteImageFiles(root.find("Crop Image Info"));
    }
    DeleteTempFolder("CropInfo");
}

} // namespace qv
