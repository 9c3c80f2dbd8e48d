// An info panel of the scan window's continue area: what the user can do next (switch the
// scanner, edit or save the pages, pause or stop a timer scan, finish). A detail variant
// with the texts written out and a compact (abstract) one that carries them as tool tips.
// Main thread.
#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

namespace qv::ui {

class ScanWindowHost;

class QVContinueScanInfoView : public QWidget {
public:
    // abstract: the compact variant (shorter, texts as tool tips).
    QVContinueScanInfoView(QWidget* parent, bool abstract);

    void setUIControllerToInfoView(ScanWindowHost* host) { m_pUIController = host; }
    void setIsAbstractView(bool abstract) { m_bAbstractView = abstract; }
    bool isAbstractView() const { return m_bAbstractView; }
    void setViewIcon();
    void getDefaultString();
    void setFinishTitle(const std::optional<std::string>& title);
    void setFinishMessage(const std::optional<std::string>& message);
    void setFinishIcon(const QImage& icon);
    // Device-change texts: the other device's name (the host finds which one is current).
    void setDeviceTexts(const std::string& otherDevice);
    void setEditTips();
    void setSaveTips();
    void setTimerScanPauseTips();
    void setTimerScanStopTips();
    // Leaves its host, clearing its five tool tips.
    void removeFromHost();

    QLabel* m_viewSelectDeviceIcon;
    QLabel* m_viewImageEditIcon;
    QLabel* m_viewSaveFileIcon;
    QLabel* m_txtSelectDeviceTitle;
    QLabel* m_txtSelectDeviceContext;
    QLabel* m_txtEditTips;
    QLabel* m_txtSaveTips;
    QLabel* m_txtTimerScanPause;
    QLabel* m_txtTimerScanStop;
    QLabel* m_txtFinishMsg;
    QLabel* m_txtFinishTitle;
    QLabel* m_viewFinishIcon;

private:
    std::string m_strFinishMsg, m_strFinishTitle;
    bool m_bAbstractView;
    ScanWindowHost* m_pUIController = nullptr;
};

} // namespace qv::ui
