// The add/edit window of one custom paper size: its name, width, length and unit. What the
// families share lives here; each family's class says which unit a radio tag means, which
// ranges apply, where the size is written and which help page it has. A new size starts
// as 8.5 × 11 inches in English and 210.0 × 297.0 mm otherwise. Switching the unit converts
// the fields (to inches cut to two decimals) unless nothing was typed since the values
// were in that unit, in which case the typed values come back exactly; with values that
// are out of range the unit snaps back after 0.05 s. Window-modal over its list, which is
// disabled meanwhile. Main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/windows/QVMonitorWndController.h"
#include "core/ResultCodes.h"
#include "ui/settings/CustomSizeRules.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv::ui {

class CustomSizeListWindow;
class QVMainWndController;

// A row of a custom-size list: the texts as shown.
struct CustomSizeRow {
    QString name, width, length, denommination;
};

inline constexpr uint32_t kCustomSizeRefused = 0xC0001101;

class CustomSizeAddWindow : public app::QVMonitorWndController {
public:
    ~CustomSizeAddWindow() override;

    // mode 0 add, 1 edit (row required); index: the 1-based slot to write. 0 when shown.
    uint32_t openWindow(CustomSizeListWindow* list, int openMode, const CustomSizeRow* row, int index);
    // 0, or 0xF0000001 when the form cannot be filled.
    int readConfig() override;
    // 0, 0xC0001101 (refused input, nothing written) or the store's error.
    int saveConfig() override;
    void closeWindow() override;
    // The checks tell the user why they refuse.
    bool isValidSetting(double width, double length, int unitTag);
    bool isValidName(const QString& name);
    void okAction();
    void cancelAction();
    void radioAction();
    void beginChangeText();
    void recoverUnit();
    // The range texts for the family in force.
    void updateRangeTexts();

    QLineEdit* nameField() const { return m_txtCustomSizeName; }
    QLineEdit* widthField() const { return m_txtWidth; }
    QLineEdit* lengthField() const { return m_txtLength; }
    QRadioButton* unitRadio(int tag) const;
    QLabel* validWidthText() const { return m_txtValidWidth; }
    QLabel* validHeightText() const { return m_txtValidHeight; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    int unitInForce() const { return m_iRadioIndex; }
    bool recoveryPending() const;

protected:
    // lengthFirst: the length field stands where the width field usually is.
    CustomSizeAddWindow(const char* formName, bool lengthFirst);
    void Build();

    virtual bool TagIsMM(int tag) const = 0;
    virtual CustomSizeFamily Family() const = 0;
    // Writes the size at slot and saves the list at once; the store's result.
    virtual QVResult Store(int slot, const std::string& name, double width, double length, int8_t unit) = 0;
    // After a failed Store: tells the user (and ends the application when it must).
    virtual void StoreFailed(QVResult result) = 0;
    virtual const char* HelpKey() const = 0;
    // Before the form is filled at opening.
    virtual void WillOpen() {}
    // The settings window, made key after a refusal.
    QVMainWndController* SettingsWindow() const;
    CustomSizeListWindow* list() const { return m_custSizeWnd; }

private:
    void SetFormatters(int tag);
    void ShowLength(QLineEdit* field, double value, bool mm);
    double Parse(const QLineEdit* field) const;
    void Refused(const char* textKey, bool withSeparators);

    CustomSizeListWindow* m_custSizeWnd = nullptr;
    bool m_bLengthFirst = false;
    int16_t m_siOpenMode = 0;
    int32_t m_s32Index = 0;
    std::optional<CustomSizeRow> m_pcpsDt;
    int m_iRadioIndex = 0;
    double m_dWidth = 0, m_dLength = 0;
    int m_nUnit = 0;
    QTimer* m_timer = nullptr;
    QLineEdit* m_txtCustomSizeName = nullptr;
    QLineEdit* m_txtWidth = nullptr;
    QLineEdit* m_txtLength = nullptr;
    QButtonGroup* m_rdIchOrMm = nullptr;
    QLabel* m_txtValidWidth = nullptr;
    QLabel* m_txtValidHeight = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
