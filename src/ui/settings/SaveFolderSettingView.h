// The save-folder tab: the folder scanned files go to (chosen with the desktop's folder
// dialog; a folder we cannot write to is refused and the dialog comes back), the file-name
// sheet, a sample of the resulting name and the choice to rename files after scanning. It
// also holds the naming values for the window. Main thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/settings/SettingsTabView.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class QVFileNameSetWndController;

class SaveFolderSettingView final : public SettingsTabView {
public:
    explicit SaveFolderSettingView(QVMainWndController* owner);
    ~SaveFolderSettingView() override;

    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;

    // "SaveFolder": the folder in force (the temporary card-mode folder in business-card mode).
    std::string SaveFolder() const;
    void setSaveFolder(const std::string& path);
    void setIsExtAppSaveFolder(bool fixed) { m_bExtAppSaveFolder = fixed; }
    void setBEnableBrowser(bool on);
    void setFileNameEx(const QString& sample);
    void updateControlStatusForCardMode(bool cardMode);
    void setRenameAfterScanning(int value);
    void setBGOCRTextHidden(bool hidden);
    void displayFolderNoteWithApplicationName(const QString& name);

    // Actions.
    void browserAction();
    void fileNameAction();
    void renameAfterScanningAction(bool checked);
    // The folder dialog ended: accepted with path, or cancelled.
    void openPanelDidEnd(bool accepted, const std::string& path);

    // Whether a chosen folder may be written to (replaced by tests).
    std::function<bool(const std::string&)> isWritable;

    QLineEdit* folderField() const { return m_txtSaveFolder; }
    QPushButton* browseButton() const { return m_btnBrowse; }
    QPushButton* fileNameButton() const { return m_btnFileName; }
    QLabel* sampleLabel() const { return m_txtFileNameEx; }
    QCheckBox* renameBox() const { return m_chkRename; }
    QFileDialog* panel() const { return m_panel; }
    QVFileNameSetWndController* fileNameSheet();

    std::optional<std::string> m_SaveFolder, m_ExtAppSaveFolder;
    bool m_bExtAppSaveFolder = false;
    bool m_bCardMode = false;
    std::string m_strUserTmpFolder;
    QString m_FileNameEx;
    bool m_bEnableBrowser = true, m_bEnableFileNameFormat = true, m_bHideFileNameEx = false;
    bool m_bPanelOpen = false;
    std::string m_strFnamHed;
    int m_nFcntDigit = 0, m_nTypeFname = 0, m_iRename = 0;

private:
    void Refresh();

    QLineEdit* m_txtSaveFolder = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnFileName = nullptr;
    QLabel* m_txtFileNameEx = nullptr;
    QLabel* m_txtBGOCRFolder = nullptr;
    QCheckBox* m_chkRename = nullptr;
    QString m_strFolderPathNote;
    QFileDialog* m_panel = nullptr;
    std::unique_ptr<QVFileNameSetWndController> m_fileNameSetWndController;
};

} // namespace qv::ui
