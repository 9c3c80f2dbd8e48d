// The file-name sheet of the save-folder tab: files are named by one of three date formats
// or by a name head with a counter of 0..6 digits; a sample shows the result. OK checks
// the head and copies what changed back to the save-folder tab (turning on Apply); Cancel
// drops everything. A window-modal window over the settings window, which is disabled
// meanwhile. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/windows/QVMonitorWndController.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv::ui {

class QVMainWndController;

class QVFileNameSetWndController final : public app::QVMonitorWndController {
public:
    QVFileNameSetWndController();
    ~QVFileNameSetWndController() override;

    // 0 when shown; fileType 1 PDF, 2 JPEG.
    uint32_t openWindow(QVMainWndController* mainWindow, int fileType);
    int readConfig() override;
    // 0, or 0xC0001101 when the head is refused (the sheet stays open).
    int saveConfig() override;
    void closeWindow() override;
    void okAction();
    void cancelAction();
    int getSelectFileNameFormatType() const;
    void setSelectTagWithFileFormatType(int tag);
    void switchRadio();
    void updateFileName();

    QRadioButton* radio(int tag) const;
    QLineEdit* nameField() const { return m_txtFileName; }
    QComboBox* counterButton() const { return m_btnCounter; }
    QLabel* sampleLabel() const { return m_txtFileNameExample; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }

private:
    void Build();
    // Extension-application values fixed for the open sheet.
    std::optional<long> Fixed(int key) const;

    QVMainWndController* m_MainWindow = nullptr;
    int32_t m_s32FileType = 1;
    bool m_bExtApp = false;
    QButtonGroup* m_group = nullptr;
    QLineEdit* m_txtFileName = nullptr;
    QComboBox* m_btnCounter = nullptr;
    QLabel* m_txtFileNameExample = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
