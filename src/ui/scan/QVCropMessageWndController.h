// The message after a scan in which automatic cropping failed on some pages: the text, the
// application's icon, a box that turns these reports off, OK and help. Made once with the
// UI coordinator and reused; its close lets the coordinator hand the files on. A scan
// started by another application hears of the opening (2) and the closing (0). Main thread.
#pragma once

#include <functional>
#include <optional>

#include "app/windows/CropMessageWindowPort.h"
#include "app/windows/QVMonitorWndController.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class CropWindowHost;

class QVCropMessageWndController final : public app::QVMonitorWndController, public app::CropMessageWindowPort {
public:
    // initWithController: the form "CropMessageWindow"; the host is found when needed
    // (the window is made before the coordinator is published).
    explicit QVCropMessageWndController(std::function<CropWindowHost*()> host);
    ~QVCropMessageWndController() override;

    static void RegisterForm();

    // openWindow: 0 when shown; else the failure, after the failure alert.
    int openWindow() override;
    void closeWindow() override { closeWindowResult(); }
    // closeWindow: 0, or 0xF0000001 when no window was ever loaded (no callback then).
    int closeWindowResult();
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }
    void setExtAppConfig(const platform::PlistDictionary* config) override;

    void okAction();
    void helpAction();
    // The message text; -50 when it has none.
    int onOpen();
    // sendAppleEventToReisdingAppFromCropMsgWnd: — only to an application that asked.
    void sendAppleEventToReisdingAppFromCropMsgWnd(uint32_t code);

    QCheckBox* checkBox() const { return m_btnChk; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* helpButton() const { return m_btnHelp; }
    QLabel* message() const { return m_txtMessage; }

private:
    bool Bind();

    std::function<CropWindowHost*()> m_host;
    QCheckBox* m_btnChk = nullptr;
    QLabel* m_txtMessage = nullptr;
    QLabel* m_viewImageIcon = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnHelp = nullptr;
    std::optional<platform::PlistDictionary> m_dictConfig;
};

} // namespace qv::ui
