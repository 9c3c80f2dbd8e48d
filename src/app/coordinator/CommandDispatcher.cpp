/*
 * Decides what each notification does on the main thread. Observe sorts it by name into device
 * errors, the quick menu's closing notice and commands; a command's name becomes a code, and Act
 * runs the matching table row against the user interface and the scan job. Rows that cannot finish
 * yet post their code again and go on in a later turn of the loop. Between such rounds the
 * overhead cancel keeps its progress in m_bIsScanWndPreviewRefreshed.
 */
#include "app/coordinator/CommandDispatcher.h"

#include <array>
#include <filesystem>

#include "app/bridge/CommandCodes.h"
#include "app/coordinator/CoordinatorCommands.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "app/coordinator/MonitorStatusRules.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/files/FileDelete.h"
#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"
#include "settings/NConfigMethods.h"

namespace qv::app {
namespace {

using Action = void (*)(CommandDispatcher&, CoordinatorCommands&, ScanJobPort&, const QVNotification&);

// Pairs a code with its action. The action receives all it needs as parameters, so a lambda
// without captures can be stored as a plain function pointer.
struct Row {
    uint32_t code;
    Action act;
};

// Hardware types from 40 up cancel through CancelOverhead, and only they act on the code ssbc;
// lower types cancel directly.
constexpr int kOverheadType = 40;
constexpr int kOverheadCancelPauseMs = 200;
// When the notice carries this value, QMNotification replaces the return code with 0, so no files
// are deleted and no settings tab opens.
constexpr int64_t kQuickMenuReopenError = 0x10000001;

// Missing information and a missing key both give nullopt, so the caller chooses what absence
// means.
std::optional<int64_t> IntOf(const std::optional<UserInfo>& info, std::string_view key)
{
    if (!info)
        return std::nullopt;
    auto it = info->find(key);
    return it == info->end() ? std::nullopt : it->second.integer();
}

int64_t IntOr(const std::optional<UserInfo>& info, std::string_view key, int64_t fallback)
{
    return IntOf(info, key).value_or(fallback);
}

// Only the code goes round again, so the notification comes back without user information; a row
// that tests for that information then does nothing.
void Repost(uint32_t code) { SendNotificationQueueToMonitor(code, 2); }

} // namespace

// Keeps references to all three, so they must outlive the dispatcher.
CommandDispatcher::CommandDispatcher(CoordinatorCommands& ui, ScanJobPort& scan, MainThreadQueue& queue)
    : m_ui(ui), m_scan(scan), m_queue(queue)
{
}


// Translates the name to a code and runs its row, then refreshes the dock. An unknown name gives
// code 0, which matches no row, so only the dock is refreshed.
void CommandDispatcher::QueueNotification(const QVNotification& n)
{
    AssertMainThread("QueueNotification");
    const uint32_t code = GetCommandIDFromNotificationName(n.name);
    // A message box is up: everything but the battery report waits for it to close (the
    // bridge drops what it does not take back).
    if (m_ui.windowType() == kWindowMessageBox && code != FourCC("ktbt")) {
        Repost(code);
        return;
    }
    Act(code, n);
    m_ui.updateDockMenu();
    m_ui.updateDockIcon();
}

void CommandDispatcher::Act(uint32_t code, const QVNotification& n)
{
    // Change the 44 together with the rows. A spare element would hold code 0 and a null action,
    // and code 0 is what unknown names give, so the search would find it and call null.
    static const std::array<Row, 44> kRows{{
        {FourCC("Adbc"), [](auto&, auto&, auto& s, auto&) { if (s.checkCanDeviceAdd()) s.needAddDeviceByController(); }},
        {FourCC("Comp"), [](auto&, auto&, auto& s, auto&) { s.doSearchablePDFFinish(); }},
        {FourCC("InEr"), [](auto&, auto&, auto& s, auto&) { s.doSearchablePDFError(); }},
        {FourCC("ThEr"), [](auto&, auto&, auto& s, auto&) { s.doCreatThreadError(); }},
        {FourCC("Stop"), [](auto&, auto&, auto& s, auto&) {
             s.setFinishSearchablePDF(false);
             s.doCancelSearchablePDF();
         }},
        {FourCC("LoPa"), [](auto&, auto& ui, auto& s, auto&) { ui.startFeedingWithScanningSide(s.getLastScanType() == 2 ? 1 : 2); }},
        {FourCC("OnCS"), [](auto&, auto& ui, auto& s, auto& n) {
             // A missing device type is passed on as 0. The device is changed before the scan
             // continues.
             s.changeActiveDevice(int(IntOr(n.userInfo, "Device type", 0)));
             ui.continueScanWhenCropIsOpenning();
         }},
        {FourCC("bacs"), [](auto&, auto& ui, auto& s, auto&) { if (!s.isTimerScan()) ui.doScanFinishForJ2180(); }},
        {FourCC("baip"), [](auto&, auto&, auto& s, auto&) { s.doScanCancelForJ2180(); }},
        {FourCC("cbfe"), [](auto&, auto& ui, auto&, auto& n) { ui.finishImageCombine(n.userInfo.value_or(UserInfo{})); }},
        {FourCC("dbas"), [](auto&, auto& ui, auto&, auto& n) {
             // Nothing opens without user information; an answer of 0 also turns off the battery
             // disconnect message.
             if (n.userInfo && ui.openDeviceSleepMessage(6, int(IntOr(n.userInfo, "Auto_Sleep_Device_Type", 0))) == 0)
                 ui.setBatteryDevDisconnectMsgCanShow(false);
         }},
        {FourCC("deas"), [](auto&, auto& ui, auto&, auto& n) {
             // The same message with 5 in place of 6; its answer is not used.
             if (n.userInfo)
                 ui.openDeviceSleepMessage(5, int(IntOr(n.userInfo, "Auto_Sleep_Device_Type", 0)));
         }},
        {FourCC("dcoc"), [](auto&, auto& ui, auto&, auto& n) { ui.deviceChangeWithInfo(n.userInfo.value_or(UserInfo{})); }},
        {FourCC("dvcg"), [](auto&, auto& ui, auto& s, auto&) {
             // A scan that has closed its device but not yet ended: the change waits for it.
             if (s.activeDeviceScanningClosed())
                 Repost(FourCC("dvcg"));
             else
                 ui.doDeviceChange();
         }},
        {FourCC("ktbt"), [](auto&, auto& ui, auto&, auto& n) {
             if (n.userInfo) {
                 // Stored first, because the message is built from the stored copy read back on
                 // the next step.
                 ui.setBatteryInfo(*n.userInfo);
                 ui.openBatteryMessage(ui.getBatteryInfo());
             }
         }},
        {FourCC("oerr"), [](auto&, auto& ui, auto&, auto&) { ui.openOccupyErrWindow(); }},
        {FourCC("rewi"), [](auto&, auto& ui, auto&, auto&) { ui.refreshWifiItem(); }},
        {FourCC("rspw"), [](auto&, auto& ui, auto&, auto& n) {
             if (ui.OCRAlertReturnCode() != 1)
                 ui.refreshSearchablePDFWindow(n.userInfo.value_or(UserInfo{}));
         }},
        {FourCC("sccl"), [](auto& d, auto& ui, auto& s, auto&) {
             // Types below 40 cancel in this call; the others may need several rounds of the same
             // code.
             if (s.hardWareType() < kOverheadType)
                 ui.doScanCancel();
             else
                 d.CancelOverhead();
         }},
        {FourCC("sccs"), [](auto&, auto& ui, auto&, auto& n) {
             if (n.userInfo && ui.windowType() != kWindowMessageBox)
                 ui.doScanClick(*n.userInfo);
         }},
        {FourCC("sclk"), [](auto&, auto& ui, auto&, auto& n) {
             // Both conditions must hold for an external application to block the button: it has
             // registered and it asked for the button to be ignored. Registration alone blocks
             // nothing.
             if (n.userInfo && !(ui.isRegisterByExtApp() && ui.getExtAppIgnoreScannerBtn()) &&
                 ui.windowType() != kWindowMessageBox)
                 ui.doScanClick(*n.userInfo);
         }},
        {FourCC("scfn"), [](auto& d, auto&, auto& s, auto&) {
             // The finish runs now, while the device is added in a later turn of the loop, after
             // this row has returned.
             s.doScanFinish();
             d.EnqueueAddDevice();
         }},
        {FourCC("soer"), [](auto& d, auto& ui, auto& s, auto&) {
             ui.doScanError();
             // Unlike scfn, the add depends on the job's consent, asked only after the error has
             // been handled.
             if (s.checkCanDeviceAdd())
                 d.EnqueueAddDevice();
         }},
        {FourCC("ssas"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("ssas")); }},
        {FourCC("qvcs"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("qvcs")); }},
        {FourCC("ssih"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("ssih")); }},
        {FourCC("sssc"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("sssc")); }},
        {FourCC("ssso"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("ssso")); }},
        {FourCC("udss"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("udss")); }},
        {FourCC("ussc"), [](auto&, auto& ui, auto&, auto&) { ui.doUpdateScanStatus(FourCC("ussc")); }},
        {FourCC("ssbc"), [](auto&, auto& ui, auto& s, auto&) { if (s.hardWareType() >= kOverheadType) ui.doHW400StopButtonClick(); }},
        {FourCC("sude"), [](auto&, auto&, auto& s, auto&) { s.terminateAppWhenUSBDriverError(); }},
        {FourCC("hwmc"), [](auto&, auto& ui, auto&, auto& n) {
             // Counts as a scan click only while the continue-scan window is the current one; in
             // other windows it is ignored.
             if (n.userInfo && ui.windowType() == kWindowScanContinueLayout)
                 ui.doScanClick(*n.userInfo);
         }},
        {FourCC("hwws"), [](auto&, auto& ui, auto&, auto&) { ui.class1WaitStart(); }},
        {FourCC("tscd"), [](auto&, auto& ui, auto&, auto&) { ui.timerScanCountdownStart(); }},
        {FourCC("tscp"), [](auto&, auto& ui, auto& s, auto&) { if (s.isTimerScan()) ui.cancelTimerScan(); }},
        {FourCC("vcdc"), [](auto&, auto& ui, auto& s, auto&) { if (s.isTimerScan()) ui.cancelTimerScan(); }},
        {FourCC("ulpm"), [](auto&, auto& ui, auto&, auto&) { ui.openUserLogInPopMessage(); }},
        {FourCC("vcds"), [](auto&, auto& ui, auto&, auto&) { ui.W730ScanCountdownStart(); }},
        // While the user answers the stop question the finish waits once: re-posted, the
        // answer cleared, so the re-posted code runs its finisher.
        {FourCC("vofs"), [](auto& d, auto& ui, auto&, auto&) {
             if (ui.OCRAlertReturnCode() == 1) {
                 Repost(FourCC("vofs"));
                 ui.resetOCRAlertReturnCode();
             } else {
                 // Finishes with the flags the scan job kept, whereas vosf below finishes without
                 // passing any.
                 d.doOCRNotificationForFinishScan();
             }
         }},
        {FourCC("vosf"), [](auto& d, auto& ui, auto&, auto&) {
             if (ui.OCRAlertReturnCode() == 1) {
                 Repost(FourCC("vosf"));
                 ui.resetOCRAlertReturnCode();
             } else {
                 d.doOCRNotificationForDoScanFinish();
             }
         }},
        {FourCC("wiac"), [](auto&, auto& ui, auto&, auto& n) { if (n.userInfo) ui.doWifiAutoConnected(*n.userInfo); }},
        {FourCC("bapo"), [](auto&, auto&, auto&, auto&) {}},
        {FourCC("upde"), [](auto&, auto&, auto&, auto&) {}},
    }};
    for (const Row& r : kRows)
        if (r.code == code) {
            r.act(*this, m_ui, m_scan, n);
            return;
        }
}

// Lists the codes of Act's rows in the same order. It is kept by hand, so a row added or removed
// there must be changed here too. The array is static, so the returned span stays valid.
std::span<const uint32_t> CommandDispatcher::TableCodes()
{
    static const std::array<uint32_t, 44> kCodes{
        FourCC("Adbc"), FourCC("Comp"), FourCC("InEr"), FourCC("ThEr"), FourCC("Stop"), FourCC("LoPa"),
        FourCC("OnCS"), FourCC("bacs"), FourCC("baip"), FourCC("cbfe"), FourCC("dbas"), FourCC("deas"),
        FourCC("dcoc"), FourCC("dvcg"), FourCC("ktbt"), FourCC("oerr"), FourCC("rewi"), FourCC("rspw"),
        FourCC("sccl"), FourCC("sccs"), FourCC("sclk"), FourCC("scfn"), FourCC("soer"), FourCC("ssas"),
        FourCC("qvcs"), FourCC("ssih"), FourCC("sssc"), FourCC("ssso"), FourCC("udss"), FourCC("ussc"),
        FourCC("ssbc"), FourCC("sude"), FourCC("hwmc"), FourCC("hwws"), FourCC("tscd"), FourCC("tscp"),
        FourCC("vcdc"), FourCC("ulpm"), FourCC("vcds"), FourCC("vofs"), FourCC("vosf"), FourCC("wiac"),
        FourCC("bapo"), FourCC("upde")};
    return kCodes;
}

// Cancels over several rounds of sccl. While the preview is incomplete, a round pauses and
// re-posts. With the preview complete and the flag clear, one round pauses, sets the flag and
// re-posts; the next pauses again and cancels. From a clear flag that makes two rounds and 400 ms
// of pauses before doScanCancel.
void CommandDispatcher::CancelOverhead()
{
    // The scan window's preview must be complete before the cancel runs; the 200 ms pauses
    // block the main thread, as the preview is drawn by a device thread meanwhile.
    if (!m_ui.isScanWindowPreviewShowComplete()) {
        platform::SleepMs(kOverheadCancelPauseMs);
        Repost(FourCC("sccl"));
        return;
    }
    const bool refreshed = m_bIsScanWndPreviewRefreshed;
    platform::SleepMs(kOverheadCancelPauseMs);
    if (refreshed) {
        m_ui.doScanCancel();
    } else {
        m_bIsScanWndPreviewRefreshed = true;
        Repost(FourCC("sccl"));
    }
}

// Queued, not called directly, so the add follows the current notification. Name and null sender
// are the same each time, so repeated requests merge while one is waiting.
void CommandDispatcher::EnqueueAddDevice()
{
    m_queue.EnqueueNotificationOnMainThread(QVNotification{"AddDeviceByController", nullptr, std::nullopt},
                                            PostingStyle::ASAP);
}

void CommandDispatcher::doOCRNotificationForFinishScan()
{
    // The scan job controller kept them when its finish began to wait.
    const ScanJobPort::OCRFinishFlags kept = m_scan.ocrFinishFlags();
    m_scan.finishScan(kept.deleteFiles, kept.imfrValidate, kept.launchApp);
}

void CommandDispatcher::doOCRNotificationForDoScanFinish() { m_scan.doScanFinish(); }

// Picks a text and a help entry from the device error code and shows them in a message box. It can
// end without that box: when several devices are in error and another window already covers it,
// when the code has no text here, or when a box is already up.
void CommandDispatcher::handleErrorQueue(const QVNotification& n)
{
    AssertMainThread("handleErrorQueue");
    // A missing code becomes 0, which the switch ignores. The value was stored as a positive
    // 64-bit integer, so 0xD00400A0 comes back unchanged when narrowed.
    const uint32_t code = uint32_t(IntOr(n.userInfo, kErrorCodeKey, 0));
    const bool multi = m_scan.isMultiDevError();
    // Tested before the code is looked at, so with several devices in error the continue window
    // gives way to error window 24 whatever the code.
    if (multi && m_ui.isContinueScanWindowOpenning()) {
        m_ui.closeContinueScanWindow();
        m_ui.openErrorWindow(24, 0, false);
        return;
    }
    if (multi && (m_ui.isErrorWindowOpenning() || m_ui.monitorStatus() == kStatusMultiFeed))
        return;

    std::string text;
    std::string help;
    switch (code) {
    case 0xD0010002:
        text = LocalizedString("MoreThanOneScanner");
        help = "AlertMoreThanOneScannerURL";
        break;
    case 0xD00400A0:
        help = "AlertFailToCreateDeviceURL";
        // A scanner left in its boot firmware cannot be helped by reconnecting it: the
        // user is told which file is missing and where it goes.
        if (const std::filesystem::path file = m_scan.missingFirmwareFile(); !file.empty())
            text = FillFormat(LocalizedString("FailToFindFirmware"),
                              {file.filename().string(), file.parent_path().string()});
        else
            text = LocalizedString("FailToCreateDevice");
        break;
    case 0xD00400A1:
        text = LocalizedString("DeviceUsed");
        help = "AlertDeviceUsedURL";
        break;
    case 0xD00400A3:
    case 0xD00400A5: {
        // The device name fills both places of the format; the format is ours, the name
        // is inserted as text, never read as a format.
        const std::string name = m_ui.creatDeviceNameByNameFormat(code == 0xD00400A3 ? 16 : 32);
        text = LocalizedString("DeviceUsedkT900");
        // At most two places are filled; a translation with one or none ends the loop early.
        for (int i = 0; i < 2; ++i) {
            const size_t at = text.find("%@");
            if (at == std::string::npos)
                break;
            text.replace(at, 2, name);
        }
        help = "AlertDeviceUsedkT900URL";
        break;
    }
    default:
        return;
    }
    // An error arriving under an open box is dropped here, not posted again as QueueNotification
    // does with commands.
    if (m_ui.windowType() == kWindowMessageBox)
        return;
    // The flag is set only around the message, so the scan job can tell that a device error is on
    // show. A return added before the reset would leave it set.
    m_scan.setAbsoluteErr(true);
    m_ui.setFrontProcess();
    MsgNotifyHasHelp(LocalizedString("KyrQvMon"), text, &help);
    m_scan.setAbsoluteErr(false);
}

// Winds up after the quick menu: reads its answer, deletes files where the answer calls for it,
// clears the job's results, and only then opens settings or lets a device be added.
void CommandDispatcher::QMNotification(const QVNotification& n)
{
    AssertMainThread("QMNotification");
    m_ui.makeQuickMenuTaskTerminate();
    // Missing keys count as 0, so a notice without user information deletes nothing and opens no
    // settings tab.
    const int64_t reopenError = IntOr(n.userInfo, "QMREOPENERROR", 0);
    int64_t returnCode = IntOr(n.userInfo, "QMReturnCode", 0);
    const bool eScanMode = IntOr(n.userInfo, "bEscanMode", 0) == 1;

    if (reopenError == kQuickMenuReopenError) {
        returnCode = 0;
    } else {
        // Only the files this job produced are deleted: the job's own result list, never
        // paths that arrive with the notice.
        if (returnCode == 17 || returnCode == 34 || returnCode == 65544)
            for (const std::string& file : m_scan.resultFiles()) {
                // The error-code form does not throw when a file is already gone. symlink_status
                // does not follow links, so a link in the list is skipped.
                std::error_code ec;
                if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)))
                    DeleteFileAsURL(file);
            }
        // Runs for any nonzero code: 17, 34 and 65544 pass through both steps, while 5 would leave
        // the result files alone and remove only the setting files.
        if (returnCode != 0)
            if (auto resultFile = m_ui.scanResultFilePath()) {
                // Only the last part of the path is passed on: /a/b/scan.pdf gives scan.pdf. A
                // path ending in a slash gives an empty name and is skipped.
                const std::string name = std::filesystem::path(*resultFile).filename().string();
                if (!name.empty())
                    deleteExtAppSettingFiles(name.c_str());
            }
    }

    // Must follow the deletions above, which read the result list that is emptied here.
    m_scan.clearResultFiles();
    m_scan.deleteCropInfoArray();
    m_scan.releaseSheetArray(true);
    m_scan.clearBizTempFiles();
    m_ui.setQMLaunched(false);
    m_ui.updateMonitorStatus();

    // Return code 17 leads to stored tab value 3 and 34 to 4. After the re-open error the code is
    // 0, so no tab opens.
    if (returnCode == 17 || returnCode == 34)
        OpenSettingsTab(int(returnCode), eScanMode);
    // Posted with Now from the main thread, the entry is dispatched before the call returns, so
    // the dock updates below come after it. EnqueueAddDevice leaves the same name for a later
    // turn.
    if (m_scan.checkCanDeviceAdd())
        m_queue.EnqueueNotificationOnMainThread(QVNotification{"AddDeviceByController", nullptr, std::nullopt},
                                                PostingStyle::Now);
    m_ui.updateDockIcon();
    m_ui.updateDockMenu();
}

// Saves the tab to show, then opens the window for the mode. The window opens even when the
// settings could not be, just without a new tab choice.
void CommandDispatcher::OpenSettingsTab(int returnCode, bool eScanMode)
{
    using settings::NConfigMethods;
    // Remembers who opened the settings: if they were open already, they are used as they are and
    // left open at the end, since another user still relies on them.
    const bool openedHere = !NConfigMethods::IsOpen();
    if (openedHere && NConfigMethods::OpenConfig(uint8_t(m_scan.hardWareType()), eScanMode) != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "QMNotification", kQVErrGeneral,
                        "The settings could not be opened for the quick menu's tab");
    } else {
        constexpr uint32_t kShowContentView = 74, kEScanTabID = 64, kTabID = 63;
        NConfigMethods::SetConfig(kShowContentView, 1L);
        NConfigMethods::SaveConfig(kShowContentView);
        // The two modes keep their tab under separate keys, so choosing one in eScan mode leaves
        // the other mode's tab unchanged.
        const uint32_t tabKey = eScanMode ? kEScanTabID : kTabID;
        NConfigMethods::SetConfig(tabKey, long(returnCode == 34 ? 4 : 3));
        NConfigMethods::SaveConfig(tabKey);
        if (openedHere)
            NConfigMethods::CloseConfig();
    }
    if (eScanMode)
        m_ui.openEscanMainWindow();
    else
        m_ui.openMainWindow();
}

// Entry point for every notification. The names in the first two branches bypass the message-box
// wait of QueueNotification; all others go there, where an unknown name finds no row.
void CommandDispatcher::Observe(const QVNotification& n)
{
    if (n.name == "MultiDeviceConnect" || n.name == "DeviceTimeOut" || n.name == "DeviceIsUsed")
        handleErrorQueue(n);
    else if (n.name == "QMCLOSE")
        QMNotification(n);
    else
        QueueNotification(n);
}

} // namespace qv::app
