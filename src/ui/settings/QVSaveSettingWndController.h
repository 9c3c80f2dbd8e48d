// The save-settings window of the profile area: saves the settings shown in the scan-settings
// window as a named profile, new at the end of the list (and current), or, after a question,
// over the profile of the same name. A new or replaced profile gets a fresh settings folder
// with a copy of the current profile's files; the folders are committed with the settings
// (the host's lists). A window over the settings window, which is disabled meanwhile.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"

class QLineEdit;
class QPushButton;

namespace qv::ui {

class QVMainWndController;

class QVSaveSettingWndController final : public app::QVMonitorWndController, public app::QVSheetWndControllerDelegate {
public:
    QVSaveSettingWndController();
    ~QVSaveSettingWndController() override;

    // The settings window and the shown profile's index; 0.
    int openWindow(QVMainWndController* mainWindow, int16_t configItemIndex);
    // Trimmed of blanks, 1 to 32 characters; otherwise the user is told and the answer is false.
    bool isValidName(const std::string& name);
    // OK: 0, 4353 for a refused name (the window stays), 0xF0000001 after a failure alert.
    int saveConfig() override;
    void closeWindow() override;
    void okAction();
    void cancelAction();
    void helpAction();
    // The replace question: 0 replaces, 1 keeps the window for another name.
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    QLineEdit* nameField() const { return m_txtProfileName; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    app::QVSheetWndController* sheet() const { return m_sheetWindowController.get(); }

private:
    void Build();
    std::string TrimmedName() const;
    // Replaces the profile of that name; false when a store call or the folder failed.
    bool Replace(const std::string& name);
    void Fail(int code);

    QVMainWndController* m_mainWindow = nullptr; // not owned
    int16_t m_configItemIndex = 0;
    bool m_bAnyWindowValueChanged = false;
    std::unique_ptr<app::QVSheetWndController> m_sheetWindowController;
    QLineEdit* m_txtProfileName = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
