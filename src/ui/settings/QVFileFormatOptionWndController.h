// The file-format sheet of the file-option tab: a PDF is written as one file, or split
// into files of n pages (1..999). Typing anything else into the page number beeps and puts
// the last valid number back. OK copies what changed to the tab (turning on Apply); Cancel
// and Escape drop it. A window-modal window over the settings window, which is disabled
// meanwhile. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "app/windows/QVMonitorWndController.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv::ui {

class QVMainWndController;

// Whether text is a page number the sheet takes: digits only, 1..999.
std::optional<uint32_t> PageNumberFromText(const QString& text);

class QVFileFormatOptionWndController final : public app::QVMonitorWndController {
public:
    QVFileFormatOptionWndController();
    ~QVFileFormatOptionWndController() override;

    // 0 when shown.
    uint32_t openWindow(QVMainWndController* mainWindow);
    int readConfig() override;
    // 0, or 0xC0001101 when a split is asked with page number 0 (nothing is stored).
    int saveConfig() override;
    void closeWindow() override;
    void okAction();
    void cancelAction();
    void switchRadio();
    void beginChangePageNum();
    void changePageNum();
    void arrawAction(int value);

    QRadioButton* radio(int tag) const;
    QLineEdit* pageNumberField() const { return m_txtPageNum; }
    QSpinBox* stepper() const { return m_arrawPageNum; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    // The number of beeps sounded for refused input (the tests count them).
    int beeps() const { return m_beeps; }

private:
    void Build();
    // The value the chosen extension application fixes for the split, when it fixes one.
    std::optional<long> FixedSplit() const;
    void ShowPageNumber(uint32_t n);

    QVMainWndController* m_MainWindow = nullptr;
    uint32_t m_uiPageNum = 1;
    bool m_bExtApp = false;
    int m_beeps = 0;
    QButtonGroup* m_radiogpFileFormat = nullptr;
    QLineEdit* m_txtPageNum = nullptr;
    QSpinBox* m_arrawPageNum = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
