// The error and caution window: one controller per error, made by the coordinator. It
// shows the error's texts, the sheet count and the last scanned page (enlarged on a click),
// and its buttons decide how the interrupted scan ends: Continue, Stop with the delete
// question, finish keeping the pages, or the crop handling. Main thread.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/windows/ErrorWindowPort.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"

namespace qv::app {
class QVSheetWndController;
}

namespace qv::ui {

class ErrorWindowHost;
class QVErrorMessageWindowForm;

class QVErrorMessageWndController final : public app::QVMonitorWndController,
                                          public app::ErrorWindowPort,
                                          public app::QVSheetWndControllerDelegate {
public:
    // initWithController: the form "MessageWindow" and the host (not owned).
    explicit QVErrorMessageWndController(ErrorWindowHost& host);
    ~QVErrorMessageWndController() override;
    // Registers the form "MessageWindow" (once, with the window kinds).
    static void RegisterForm();

    // ---- the coordinator's port ----
    void setErrorWindowMembers(int uiError, long allPages, int sheets, uint32_t unknownCode,
                               const std::string& thumbnail) override;
    int openErrorWindow() override;
    int openCautionWindow() override;
    int getErrorCode() override { return m_lErrorCode; }
    int getLongScanHardWareType() override { return m_ucLongScanHardWareType; }
    void continueScan() override;
    bool canContinueScan() override { return m_bContinueScanEnabled; }
    std::string heading() const override;
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;
    void endChildWindow() override;

    // ---- actions ----
    void resumeAction();
    void stopAction();
    void helpAction();
    void escapeAction();
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // The form, for the tests' look at it; null when it did not load.
    QVErrorMessageWindowForm* form() const;
    bool isEnlarged() const;
    app::QVSheetWndController* sheet() const { return m_sheetWndController.get(); }

private:
    int OpenAs(bool caution);
    int onOpen();
    void drawLastScanned();
    int drawWndTypeImage(const std::string& name);
    void doStop();
    void EndBy(const struct StopOutcome& outcome);
    void exchangeLastPage();
    void ShowEnlarged(bool enlarged);
    void PlaceStopParts(bool atContinue);
    void SetSheetCountVisible(bool visible);

    ErrorWindowHost& m_host;
    int m_lErrorCode = 0;
    int m_siScanCnt = -1;
    uint32_t m_u32AllPages = 0;
    uint32_t m_uiUnkErr = 0;
    std::optional<std::string> m_urlThumbNai;
    bool m_bClosed = false;
    bool m_bCaution = false;
    QString m_strSheetNumMsg, m_strBtnTitle, m_strFinishOrQuit, m_strFinishOrQuitMsg, m_strContinueMsg;
    QRect m_ImageFrame;
    std::optional<std::string> m_strHelpLinkKey;
    QImage m_imageContinueScan, m_imageFinishScan, m_imageQuitScan, m_imageCautionLine, m_imageErrorLine;
    QPoint m_pointContinueIcon, m_pointContinueTitle, m_pointContinueMsg;
    QPoint m_pointQuitIcon, m_pointQuitTitle, m_pointQuitMsg;
    std::unique_ptr<app::QVSheetWndController> m_sheetWndController;
    bool m_bContinueScanEnabled = false;
    uint8_t m_ucLongScanHardWareType = 0;
};

} // namespace qv::ui
