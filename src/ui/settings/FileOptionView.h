// The file-option tab: the file format (PDF or JPEG), and for PDF the page split (through the
// file-format sheet), searchable PDF with its target pages and OCR language, and marker OCR
// with its mode. It is also the model of those values: the window reads the profile into
// its fields and writes them back, and decides which controls may be used (the recognition
// rules, QVMainWndControllerOcr.cpp). Where an extension application fixes a value the
// fixed value is kept apart (the Ext fields) and the profile's value stays as it is.
// Main thread.
#pragma once

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "ui/settings/SettingsTabView.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace qv::ui {

class QVFileFormatOptionWndController;

class FileOptionView final : public SettingsTabView, public app::QVSheetWndControllerDelegate {
public:
    explicit FileOptionView(QVMainWndController* owner);
    ~FileOptionView() override;

    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;

    // ---- properties (what the controls show and set)
    // "fileFormat": F − 1, F the format in force.
    int fileFormat() const;
    void setFileFormat(int position);
    int effectiveFileFormat() const;
    int isDoSearchablePDF() const;
    void setIsDoSearchablePDF(int v);
    // Radio rows: row 0 = 1 (first page / marked pages), row 1 = 0.
    int searchablePDFMode() const;
    void setSearchablePDFMode(int row);
    int isDoMarkerOCR() const;
    void setIsDoMarkerOCR(int v);
    int markerOCRMode() const;
    void setMarkerOCRMode(int row);
    int ocrLanguage() const;
    void setOcrLanguage(int position);

    void setBEnableChange(bool on);
    void setBEnableChangeOption(bool on);
    void setBEnableTxtNote(bool on);
    void setBHideTxtNote(bool hide);
    void setBEnableSearchablePDF(bool on);
    void setBEnableMarkerOCR(bool on);
    void setBEnableMarkerOCRSetting(bool on);
    void setBEnableTargetPages(bool on);
    void setBEnableChooseLanguage(bool on);
    void setBHideMarkerOCR(bool hide);
    // Answers NO, and clears the field, while JPEG is in force.
    bool bEnableMarkerOCR();

    // ---- calls of the window
    void updateForDeviceChange();
    void setTipsForDeviceChanged();
    void updateFileFormatMenu();
    int getCurrentOCRLanguageCount() const { return int(m_arrLanguageID.size()); }
    int getLangPopUpButtonValueFromConfig(int languageId) const;
    int getConfigValueFromLANPopUpButton(int position) const;
    int getLangIDAtIndex(int index) const;
    // Lists the installed languages again (all, or those with marker OCR); -1 when none.
    int creatItemArray(bool markerOnly);
    void addItemToBtnTextLanguageMenu();
    // Shows every property in its control again (after the window set fields directly).
    void refreshControls();
    void setBtnTargetPagesTip(const QString& tip);
    void setPopSearchablePDFLangTip(const QString& tip);
    void setBtnSearchablePDFTip(const QString& tip);
    void setBtnMarkerOCRModeTip(const QString& tip);
    void setBtnMarkerOCRTip(const QString& tip);

    // ---- actions
    void optionAction();
    void addOtherLanguagesAction();
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;
    QVFileFormatOptionWndController* fileFormatSheet() const { return m_fileFormatOptionWndController.get(); }

    // ---- controls (the tests reach them)
    QComboBox* fileFormatButton() const { return m_btnFileFormat; }
    QComboBox* languageButton() const { return m_btnTextLanguage; }
    QCheckBox* searchablePDFBox() const { return m_btnSearchablePDF; }
    QCheckBox* markerOCRBox() const { return m_btnMarkOCR; }
    QRadioButton* targetPageRow(int row) const;
    QRadioButton* markerModeRow(int row) const;
    QPushButton* optionButton() const { return m_btnOption; }
    QLabel* noteLabel() const { return m_txtNote; }
    app::QVSheetWndController* sheet() const { return m_SheetWindow.get(); }

    // ---- fields (the window reads and writes them)
    int m_fileFormat = 1;                // key 18: 1 PDF, 2 JPEG
    int m_nExtFileFormat = 0;            // fixed by the extension application
    int m_nCustAppSupportFileFormat = 0; // 0 any, 1 PDF only, 2 JPEG only
    int m_iIsDoSearchablePDF = 1;        // key 23
    int m_iSearchablePDFMode = 1;        // key 24
    int m_iIsDoMarkerOCR = 1;            // key 21
    int m_iMarkerOCRMode = 1;            // key 22
    int m_iLanguageValue = 1;            // key 25
    int m_nPageCntSplit = 0;             // key 19
    int m_nSplitPageCnt = 0;             // key 20
    int m_iExtIsDoMarkerOCR = 0, m_iExtIsDoSearchablePDF = 0, m_iExtMarkerOCRMode = 1, m_iExtSearchablePDFMode = 1,
        m_iExtLanguageValue = 1;
    bool m_bEnableChange = true, m_bEnableChangeOption = true, m_bEnableTxtNote = true, bHideTxtNote = false;
    bool m_bEnableMarkerOCR = true, m_bEnableSearchablePDF = true, m_bEnableChooseLanguage = false;
    bool m_bEnableMarkerOCRSetting = true, m_bEnableTargetPages = false, m_bHideMarkerOCR = false;

private:
    struct LanguageEntry {
        int id;
        QString icon;
        QString name;
    };
    void Build();
    // A user edit: the Quick Menu preset rule (short form) and Apply.
    void Edited();
    void ShowNotice(uint32_t sheetId, const char* textKey);
    void AddJpegItem();
    void ShowFileFormat();
    void ShowLanguage();
    void RestoreLanguagePopup();
    bool ReadingDone() const;

    QComboBox* m_btnFileFormat = nullptr;
    QComboBox* m_btnTextLanguage = nullptr;
    QLabel* m_txtNote = nullptr;
    QLabel* m_txtMarkerMode = nullptr;
    QLabel* m_txtSearchMode = nullptr;
    QLabel* m_txtSelectLang = nullptr;
    QLabel* m_txtFileFormat = nullptr;
    QCheckBox* m_btnSearchablePDF = nullptr;
    QCheckBox* m_btnMarkOCR = nullptr;
    QButtonGroup* m_rdMarkerOCRMode = nullptr;
    QButtonGroup* m_rdTargetPage = nullptr;
    QWidget* m_markerRow = nullptr;
    QPushButton* m_btnOption = nullptr;
    QPushButton* m_btnHelp = nullptr;
    std::unique_ptr<QVFileFormatOptionWndController> m_fileFormatOptionWndController;
    std::unique_ptr<app::QVSheetWndController> m_SheetWindow;
    std::vector<LanguageEntry> m_arrLanguageID;
    QString m_strJPEG;
};

} // namespace qv::ui
