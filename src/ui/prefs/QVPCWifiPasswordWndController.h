// The Wi-Fi password sheet: the scanner's password typed hidden or shown (two fields kept in
// step), at most 16 printable ASCII characters without blanks, OK only with text. It ends
// with 1 (the owner got the password), -2 (the password breaks the rule) or 0 (Cancel); the
// password stays in memory and goes nowhere else. Main thread.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qv::ui {

class QVPCWifiPasswordWndController : public QObject {
public:
    QVPCWifiPasswordWndController();
    ~QVPCWifiPasswordWndController() override;

    // setController:WndType:ConnectType: — kind 1: the stored password was refused.
    void setController(std::function<void(const std::string&)> setSpecifiedPSW, int kind, int connectType);
    // Begins the sheet on parent; didEnd gets the return code once it ends.
    void beginSheet(QWidget* parent, std::function<void(int)> didEnd);
    // 0 when valid, 0xF0000001 otherwise.
    static uint32_t isValidPwdString(const std::optional<std::string>& text);

    QDialog* sheet() const { return m_sheet.data(); }
    QLineEdit* passwordField() const { return m_txtPassword; }
    QLineEdit* plainField() const { return m_txtPassword2; }
    QCheckBox* showCheck() const { return m_chkShow; }
    QLabel* context() const { return m_txtContext; }
    QPushButton* okButton() const { return m_btnOK; }

    void okAction();
    void cancelAction();
    void showPswAsWordsAction();

private:
    void Build(QWidget* parent);
    void textDidChange(QLineEdit* changed);
    void End(int code);

    QPointer<QDialog> m_sheet;
    QLineEdit* m_txtPassword = nullptr;
    QLabel* m_txtContext = nullptr;
    QPushButton* m_btnOK = nullptr;
    QLineEdit* m_txtPassword2 = nullptr;
    QCheckBox* m_chkShow = nullptr;
    std::function<void(const std::string&)> m_setSpecifiedPSW;
    std::function<void(int)> m_didEnd;
    int m_iWndType = 0;
    int m_iConnectType = 0;
    bool m_syncing = false;
};

} // namespace qv::ui
