// The book-division sheet of the paper-size tab: how a scanned book spread is divided into
// pages (0..2, key 31), each choice with its picture. OK copies a changed choice to the tab
// and turns on Apply; an extension application that fixes the division shows its value,
// disabled, and OK changes nothing. A window over the settings window, which is disabled
// meanwhile. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "app/windows/QVMonitorWndController.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv::ui {

class QVMainWndController;

class QVBookDivideTypeOptionWndController final : public app::QVMonitorWndController {
public:
    QVBookDivideTypeOptionWndController();
    ~QVBookDivideTypeOptionWndController() override;

    // 0 when shown.
    uint32_t openWindow(QVMainWndController* mainWindow);
    int readConfig() override;
    int saveConfig() override;
    void closeWindow() override;
    void okAction();
    void cancelAction();

    QRadioButton* choice(int tag) const;
    QLabel* picture(int tag) const { return m_imgBook[tag]; }
    QPushButton* okButton() const { return m_btnOK; }

private:
    void Build();
    // The value the chosen extension application fixes, when it fixes one.
    std::optional<long> Fixed() const;

    QVMainWndController* m_MainWindow = nullptr;
    bool m_bExtApp = false;
    QButtonGroup* m_rgpBookFormat = nullptr;
    QLabel* m_imgBook[3] = {};
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
