// The continue layout of the scan window: when a job ends while continued scanning
// applies, the same window keeps its page strip and asks, with an icon, a title, a message
// and an info panel, whether to scan more sheets into the job (Continue, or the scanner's
// button) or to finish it (Finish). It shares the scan window's form; only the UI
// coordinator opens and closes it. In an overhead job a page chosen in the strip opens
// in the crop editor, which this window starts and watches. Main thread.
#pragma once

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>
#include <string>

#include "app/windows/ContinueScanWindowPort.h"
#include "ui/scan/CropEditorProcess.h"
#include "scan/start/QVScanningSetting.h"

namespace qv::ui {

class QVScanWndControllerW730;
class ScanWindowHost;
class ScanWindowW730Form;

class QVContinueScanWndControllerW730 final : public QObject, public app::ContinueScanWindowPort {
public:
    // setScanWndController: the scan window whose form this layout shares.
    explicit QVContinueScanWndControllerW730(QVScanWndControllerW730& scanWindow);
    ~QVContinueScanWndControllerW730() override;

    // ---- the coordinator's port ----
    bool isWindowOpenning() const override { return m_bOpen; }
    // openContinueScanWindow: enters the waiting layout.
    int openWindow() override;
    void closeWindow() override;
    void setEnable(bool enable) override;
    void setErrorWindowMembers(int code, long allPages, int sheets, uint32_t unknownCode,
                               const std::string& thumbnail) override;
    void setScanningSettings(const QV_SCANNING_SETTING& settings) override { m_ScanningSettings = settings; }
    void updateLayout(bool forScanWindow) override;
    void continueScan() override;
    void stopAction() override;

    // ---- actions and the scan window's calls ----
    void resumeAction();
    void helpAction();
    int readConfig();
    void keepOnScreen();
    void updateLayoutForDeviceChange();
    void placeSingleDevicePanel();
    void setPauseButtonTitle(const std::string& title);
    void setPauseButtonEnable(bool enable);
    void setPauseButtonHide(bool hide);
    void setContinueScanDevice(int slot);
    int continueMode() const { return m_iContinueScanWndMode; }
    const std::optional<std::string>& thumbnail() const { return m_urlThumbNai; }
    // The help page key a help action opens now.
    std::string helpKey() const;
    // handleNotification: — the page of the strip's view index was chosen: in an overhead
    // job its exchange file "CropInfo.plist" in the temporary folder is written and the
    // crop editor started on it; while the editor runs the window is disabled and reports
    // type 15, and type 14 again once the editor has ended.
    void handleNotification(int index);
    bool cropEditorRunning() const { return m_cropEditor.isRunning(); }

private:
    ScanWindowW730Form* form() const;
    ScanWindowHost* host() const;
    void drawLastScanned();
    void setTitleAndMessage();

    QVScanWndControllerW730& m_wndControllerScan;
    std::optional<std::string> m_urlThumbNai;
    QRect m_ImageFrame;
    std::string m_strContinueMsg;
    std::string m_strContinueBtnTitle;
    QRect m_rectSingleDevContinueBtnRect;
    int m_iSpaceBetweeenContinueFinish = 0;
    QImage m_imgFinishScanIcon, m_imgStopScanIcon;
    std::unique_ptr<QMenu> m_menuDeviceSelectMenu;
    int m_iContinueScanDeviceIndex = 0;
    int m_iContinueScanWndMode = 0;
    bool m_bOpen = false;
    bool m_bFace = true; // the overhead scanner reads the front only
    QV_SCANNING_SETTING m_ScanningSettings{};
    CropEditorProcess m_cropEditor;
};

} // namespace qv::ui
