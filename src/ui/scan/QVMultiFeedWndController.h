// The multi-feed review: when the scanner pulled in more than one sheet, the job stops and
// this window shows the run's sheets as thumbnails, the multi-fed one last with its keep or
// delete choice and an enlarged view of it. Continue goes on with the next sheets; Finish
// ends the job with the choice applied, or asks whether to discard the whole scan. Window
// type 18. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "app/windows/MultiFeedWindowPort.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "ui/scan/MultiFeedWindowHost.h"

namespace qv::app {
class QVSheetWndController;
}

namespace qv::ui {

class QVMultiFeedWindowForm;

class QVMultiFeedWndController final : public app::QVMonitorWndController,
                                       public app::MultiFeedWindowPort,
                                       public app::QVSheetWndControllerDelegate {
public:
    explicit QVMultiFeedWndController(MultiFeedWindowHost& host);
    ~QVMultiFeedWndController() override;
    static void RegisterForm();

    // ---- the coordinator's port ----
    int openWithSheets() override { return openWnd(0, m_host.sheets()); }
    void continueScanAction() override;
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;
    void endChildWindow() override;

    // openWnd:Images: — 0, the base's opening error, or -108.
    int openWnd(int status, const std::vector<MultiFeedSheet>& sheets);
    void saveAction();
    void closeWndAction();
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;
    bool saveSheetImg();
    void setMultiPageDelete(bool deleteChosen);
    void setNeedOpenMultiFeedWindow(bool open);
    void needOpenWindowAction(bool checked);
    void faceOrBackAction();
    void helpAction();

    QVMultiFeedWindowForm* form() const;
    bool isLargeViewShown() const;
    int fileNeedDelete() const { return m_iFileNeedDelete; }
    app::QVSheetWndController* sheet() const { return m_sheetWndController.get(); }

private:
    void exchangeLastPage();
    void ShowPage(bool large);
    void setFileNeedDelete(bool deleteChosen);
    void setMultiFeedOpenButtonEnable(bool enable);
    bool deleteChosen() const;
    int MultiFedCount() const;
    // The multi-fed sheet goes with its files when it is the last record and in state 2.
    void DiscardMultiFedSheet();

    MultiFeedWindowHost& m_host;
    int m_iFileNeedDelete = 0;
    std::unique_ptr<app::QVSheetWndController> m_sheetWndController;
    std::vector<MultiFeedSheet> m_arrImageList;
    int m_nStatus = 0;
    bool m_bClosing = false;
};

} // namespace qv::ui
