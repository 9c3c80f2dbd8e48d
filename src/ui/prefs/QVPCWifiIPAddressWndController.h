// The Wi-Fi address sheet: the IPv4 address of a scanner to reach directly. Connect ends it
// with 1 once the owner has the address (written from its four numbers), -2 for a text that
// is no address, 0 for Cancel. Main thread.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>


class QLineEdit;
class QPushButton;
class QWidget;

namespace qv::ui {

class QVPCWifiIPAddressWndController : public QObject {
public:
    QVPCWifiIPAddressWndController();
    ~QVPCWifiIPAddressWndController() override;

    void setController(std::function<void(const std::string&)> setSpecifiedIP) { m_setSpecifiedIP = std::move(setSpecifiedIP); }
    void beginSheet(QWidget* parent, std::function<void(int)> didEnd);
    // 0 when valid, 0xF0000001 otherwise.
    static uint32_t checkIPIsValid(const std::optional<std::string>& text);

    QDialog* sheet() const { return m_sheet.data(); }
    QLineEdit* addressField() const { return m_txtIPAddress; }
    QPushButton* connectButton() const { return m_btnConnect; }

    void connectAction();
    void cancelAction();

private:
    void End(int code);

    QPointer<QDialog> m_sheet;
    QLineEdit* m_txtIPAddress = nullptr;
    QPushButton* m_btnConnect = nullptr;
    std::function<void(const std::string&)> m_setSpecifiedIP;
    std::function<void(int)> m_didEnd;
};

} // namespace qv::ui
