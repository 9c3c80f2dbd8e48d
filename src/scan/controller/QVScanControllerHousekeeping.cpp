// The scan job controller's housekeeping around result files and sheets: renaming the
// results after the scan, deleting saved files or working searchable PDFs, the sheet
// array's clean-up, the previews, and the release of every device at shutdown. Main
// thread, except removeSheetImageWithIndex, which the device threads call during a job.
#include "scan/controller/QVScanController.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "core/Localization.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/FileDelete.h"
#include "core/files/FileNoReplace.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/QVDeviceRegistry.h"
#include "scan/output/FileNameCheck.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/output/RenameResultFiles.h"
#include "scan/output/SheetBookkeeping.h"
#include "scan/controller/SystemDisk.h"

namespace qv {
namespace {

inline constexpr uint32_t kRenameFailed = 0xF0000001;
inline constexpr const char* kTitleKey = "KyrQvMon";

void LogFailure(const char* function, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, 0, text.c_str());
}

// Removes the file when it exists; a failure is logged and the caller goes on.
void DeleteExisting(const std::filesystem::path& file, const char* function)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        return;
    if (!std::filesystem::remove(file, ec) || ec)
        LogFailure(function, "delete file " + file.string() + " failed, error object:" + ec.message() + "\n");
}

} // namespace

uint32_t QVScanController::savePanelDidEnd(const std::optional<std::filesystem::path>& panelPath,
                                           const std::optional<std::string>& nameField, bool extensionHidden,
                                           int returnCode, int digits, std::vector<std::filesystem::path>& files,
                                           bool replaceConfirmed)
{
    QVUIControllerServices* ui = m_pUIController;
    if (ui)
        ui->setSuccessRenameFileName(false);
    if (returnCode != 1) {
        const std::filesystem::path folder = files.empty() ? std::filesystem::path() : files.front().parent_path();
        // The text holds one %@: the folder.
        std::string text = LocalizedString("RenameContextCancel");
        if (size_t at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, folder.string());
        // Yes deletes the scan: the default is No, so that a bare Return keeps the files.
        if (ui && ui->msgNotifyYesOrNoDefaultNo(LocalizedString(kTitleKey), text) == 1) {
            for (const auto& file : files)
                if (ScanFilesMayBeDeleted())
                    DeleteExisting(file, __func__);
            files.clear();
        }
        return 0;
    }
    if (!panelPath || panelPath->empty() || !nameField)
        return kRenameFailed;
    const std::filesystem::path folder = panelPath->parent_path();
    // The files' format gives the extension: a typed name with dots in it ("… 09.29.49
    // invoice") must not pass its last part off as one.
    const std::filesystem::path& format = files.empty() ? *panelPath : files.front();
    const std::string extension = format.has_extension() ? format.extension().string().substr(1) : "";
    std::string name = *nameField;
    if (!extensionHidden && !extension.empty() && name.size() > extension.size() + 1 &&
        name.compare(name.size() - extension.size() - 1, std::string::npos, "." + extension) == 0)
        name.resize(name.size() - extension.size() - 1);
    if (ui)
        ui->setCustomFileName(name);
    if (!checkFileNameValid(RenameCheckedName(name, files.size(), digits), extension))
        return kRenameFailed;
    bool renamed = false;
    {
        std::unique_lock<std::mutex> names;
        if (g_OCRResultLock)
            names = std::unique_lock<std::mutex>(*g_OCRResultLock);
        renamed = RenameResultFiles(files, folder, name, extension, digits, replaceConfirmed, &m_placedResultFiles);
    }
    if (!renamed) {
        // Another file at a result name (renamed over it while the panel was open) was left
        // as it is, and so was every file it would have replaced.
        const bool notOurs = errno == EBUSY;
        if (ui)
            ui->msgNotify(LocalizedString(kTitleKey), LocalizedString(notOurs ? "RenameResultNotOurs" : "CanNotSaveFile"));
        return kRenameFailed;
    }
    if (ui)
        ui->setSuccessRenameFileName(true);
    return 0;
}

bool QVScanController::checkFileNameValid(const std::string& name, const std::string& extension)
{
    const auto refusal = FileNameRefusalKey(name, extension);
    if (!refusal)
        return true;
    if (m_pUIController)
        m_pUIController->msgNotify(LocalizedString(kTitleKey), LocalizedString(*refusal));
    return false;
}

int QVScanController::saveFiles(const std::filesystem::path& oldURL, const std::filesystem::path& newURL,
                                std::filesystem::path* moved)
{
    const int answer = SaveFileAsNewFile(oldURL, newURL);
    if (answer == kSaveFileMoved && moved)
        *moved = newURL;
    if (answer == kSaveFileFailed && m_pUIController)
        m_pUIController->msgNotify(LocalizedString(kTitleKey), LocalizedString("CanNotSaveFile"));
    return answer;
}

void QVScanController::deleteSaveFile()
{
    if (!ScanFilesMayBeDeleted())
        return;
    for (const auto& file : m_ArrayFilesURL)
        DeleteExisting(file, __func__);
}

void QVScanController::deleteTempFileAndFinishSearchablePDF(bool launchApp)
{
    // A searchable file that never reached its folder leaves its pages in the plain file
    // about to be deleted: that goes in its place (or where results are kept) first.
    if (launchApp)
        keepPlainResultFiles(true);
    if (ScanFilesMayBeDeleted()) {
        for (const auto& file : m_aFileURL)
            DeleteExisting(file, __func__);
        if (DeleteTempFolder("SearchablePDFFiles") != 0)
            LogFailure(__func__, "delete foler SearchablePDFFiles failed\n");
    }
    m_aFileURL.clear();
    finishScan(false, true, launchApp);
}

void QVScanController::cleanSheetArray()
{
    CleanSheetArray(m_arrSheetImage);
}

void QVScanController::releaseSheetArray(bool removeFolders)
{
    ReleaseSheetArray(m_arrSheetImage, removeFolders, m_ScanningSettingForQVCrop.iSeletedOrganize != 0);
}

void QVScanController::removeSheetImageWithIndex(size_t index)
{
    RemoveSheetImageWithIndex(m_arrSheetImage, index, m_ScanningSettingForQVCrop.iSeletedOrganize != 0);
}

void QVScanController::setSheetIMGStatusWhenContinueScan()
{
    SetSheetIMGStatusWhenContinueScan(m_arrSheetImage);
}

void QVScanController::countIMFROccurPages(uint32_t* multiFeed, uint32_t* continued, uint32_t* repeated,
                                           uint32_t scanCount)
{
    CountIMFROccurPages(m_arrSheetImage, multiFeed, continued, repeated, scanCount);
}

void QVScanController::releaseThumbNailImg()
{
    if (ScanFilesMayBeDeleted(m_ScanningSettingForQVCrop.iSeletedOrganize != 0))
        DeleteFile(m_urlThumbNail);
    m_urlThumbNail.clear();
    m_urlThumbNailForErrWnd.clear();
    m_PreOnePDFInfo.urlPreThumbNail.clear();
    m_PreOnePDFInfo.urlPreThumbNailForErrWnd.clear();
}

void QVScanController::endScanJobs()
{
    for (auto* owner : {&m_7342DevCtl, &m_J840DevCtl, &m_J620DevCtl, &m_J860DevCtl, &m_J3960DevCtl,
                        &m_kT900WifiDevCtl, &m_J2180DevCtl, &m_J2460DevCtl, &m_J2460iDevCtl, &m_W730DevCtl})
        if (*owner)
            (*owner)->EndScanJob();
}

void QVScanController::releaseScanObserver()
{
    StopButtonDetectorThread();
    {
        std::lock_guard lock(*g_Lock);
        g_pobjActiveDeviceCtl = nullptr;
        m_DeviceCtl = nullptr;
        m_DeviceCtl2 = nullptr;
        DeviceRegistry().Detach(1);
        DeviceRegistry().Detach(2);
    }
    // A job still running ends first, with the device still open (see endScanJobs).
    endScanJobs();
    auto release = [](auto& owner) {
        if (owner && owner->m_bDeviceCreated)
            owner->ReleaseDevice();
        owner.reset();
    };
    release(m_7342DevCtl);
    release(m_J840DevCtl);
    release(m_J620DevCtl);
    release(m_J860DevCtl);
    release(m_J3960DevCtl);
    release(m_kT900WifiDevCtl);
    release(m_J2180DevCtl);
    release(m_J2460DevCtl);
    release(m_J2460iDevCtl);
    release(m_W730DevCtl);
    m_IsDeviceConnected = false;
    m_bIsDevicePowerOff = true;
    m_uiConnectingDeviceLocationID = 0;
    m_uiConnectingDeviceLocationID2 = 0;
    m_bIsMobileOccupyOfWifi = false;
    m_bIsToolOccupyOfWifi = false;
    m_bIsQvCloudToolOccupyOfWiFi = false;
    keepOpenResultAtQuit();
    m_strCSVFile.reset();
}

bool QVScanController::checkFileIsInSystemDisk(const std::filesystem::path& file)
{
    return CheckFileIsInSystemDisk(file);
}

bool QVScanController::fileManagerShouldProceedAfterError(const UserInfo& error)
{
    auto text = [&](const char* key) {
        auto it = error.find(key);
        const std::string* s = it == error.end() ? nullptr : it->second.string();
        return s ? *s : std::string("(null)");
    };
    LogFailure(__func__, "NSFileManager operation error: " + text("Error") + " with file: " + text("Path") + ".");
    return false;
}

void QVScanController::removeBizTempFileWithURL(const std::filesystem::path& file)
{
    auto it = std::find_if(m_arrBizTempFile.begin(), m_arrBizTempFile.end(),
                           [&](const std::filesystem::path& entry) { return SameFile(entry, file); });
    if (it != m_arrBizTempFile.end())
        m_arrBizTempFile.erase(it);
}

} // namespace qv
