// The choice after an overhead-scanner scan whose settings leave the handling of its pages
// to the user: cut paper (several documents cut out of each scan) or book (pages corrected
// as a bound book), each shown with its results in the page strip. OK opens the image
// confirmation on the crop-info files, Finish saves the results as they are, closing asks
// whether to delete the scan. Made anew for each opening; window type 23. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "devicectl/imageproc/QVImageProcRecords.h"

class QLabel;
class QPushButton;

namespace qv::app {
class QVSheetWndController;
}

namespace qv::ui {

class CropWindowHost;
class QVScanCropModeSelectItemView;
class QVScanWindowScrollerViewW730;

class QVScanCropModeSelectionWndController final : public app::QVMonitorWndController,
                                                   public app::CoordinatedWindow,
                                                   public app::QVSheetWndControllerDelegate {
public:
    // initControllerWithNibName: "QVScanMultiCropModeSelectionWnd".
    explicit QVScanCropModeSelectionWndController(CropWindowHost& host);
    ~QVScanCropModeSelectionWndController() override;

    static void RegisterForm();

    // openWnd: 0 when shown.
    int openWindow() override;
    void closeWindow() override;
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;
    void endChildWindow() override;

    void okAction();
    void finishAction();
    void helpAction();
    // escBtnClickedAction: / windowShouldClose: — the delete question; never closes itself.
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // The item's choice (a click, or an arrow key on the chosen item).
    void setCropMode(int mode);
    int cropMode() const { return m_nCropMode; }
    int readConfig() override;
    int saveConfig() override;

    // What the strip shows, in order: the preview files and the two counts.
    const std::vector<std::filesystem::path>& shownPreviews() const { return m_shown; }
    int pagesCount() const { return m_pages; }
    int sheetsCount() const { return m_sheetCount; }
    QPushButton* okButton() const { return m_btnOk; }
    QPushButton* finishButton() const { return m_btnFinish; }
    QPushButton* helpButton() const { return m_btnHelp; }
    QVScanCropModeSelectItemView* item(int mode) const { return mode == 1 ? m_itemBook : m_itemCut; }
    app::QVSheetWndController* sheet() const { return m_pSheetWndCtl.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateLayoutByCropMode();
    void updatePreviewImages();
    void rebuildNextKeyViewConnection();
    void ApplyChoice(); // the mode stored and the crop-info files rewritten
    void Close();

    CropWindowHost& m_host;
    QLabel* m_txtTitle = nullptr;
    QVScanWindowScrollerViewW730* m_ssWndScrollerView = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnFinish = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QLabel* m_txtPagesCount = nullptr;
    QLabel* m_txtSheetsCount = nullptr;
    QLabel* m_txtCropModeMsg = nullptr;
    QLabel* m_imgCropMode = nullptr;
    QLabel* m_txtDoCropDetail = nullptr;
    QVScanCropModeSelectItemView* m_itemCut = nullptr;
    QVScanCropModeSelectItemView* m_itemBook = nullptr;
    int m_nCropMode = 0;
    int m_nTmpCropMode = 0;
    std::optional<std::vector<std::shared_ptr<QV_SHEET_IMG>>> m_arrScanedImages;
    std::unique_ptr<app::QVSheetWndController> m_pSheetWndCtl;
    std::vector<std::filesystem::path> m_shown;
    int m_pages = 0;
    int m_sheetCount = 0;
};

} // namespace qv::ui
