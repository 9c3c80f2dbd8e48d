/*
 * Asks for an address in a dialog that beginSheet builds when none exists and reopens otherwise.
 * Connect checks the text, passes the resulting address to the owner's setter and ends the sheet;
 * Cancel ends it without one. Both finish in End, which gives the code and m_didEnd to
 * EndWifiSheet. The setter has to be in place before Connect, or the address reaches nobody.
 */
#include "ui/prefs/QVPCWifiIPAddressWndController.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "ui/prefs/QVIPTextFormatter.h"
#include "ui/prefs/WifiSheetFrame.h"
#include "ui/prefs/WifiSheetRules.h"

namespace qv::ui {

QVPCWifiIPAddressWndController::QVPCWifiIPAddressWndController() = default;
// The QPointer reads null once the parent has destroyed the dialog, and deleting null does
// nothing.
QVPCWifiIPAddressWndController::~QVPCWifiIPAddressWndController() { delete m_sheet.data(); }

uint32_t QVPCWifiIPAddressWndController::checkIPIsValid(const std::optional<std::string>& text)
{
    return CheckWifiAddress(text) ? 0 : kQVErrGeneral;
}

void QVPCWifiIPAddressWndController::beginSheet(QWidget* parent, std::function<void(int)> didEnd)
{
    // Replaced on every call, so a reopened dialog reports to the latest caller; parent matters
    // only when the dialog is built.
    m_didEnd = std::move(didEnd);
    if (!m_sheet) {
        WifiSheetFrame f = MakeWifiSheetFrame(parent, "AddressSheet", LocalizedString("PCWifiAddressWndTitle"),
                                              [this] { cancelAction(); });
        m_sheet = f.dialog;
        auto* label = new QLabel(QString::fromStdString(LocalizedString("PCWifiAddressWndContext")), f.dialog);
        label->setWordWrap(true);
        label->setMinimumWidth(300);
        label->setAccessibleName("Explanation");
        f.layout->addWidget(label);
        m_txtIPAddress = new QLineEdit(QStringLiteral("0.0.0.0"), f.dialog);
        m_txtIPAddress->setObjectName("Address");
        m_txtIPAddress->setAccessibleName("Scanner address");
        m_txtIPAddress->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferNumbers);
        (new QVIPTextFormatter(false, m_txtIPAddress))->attach(m_txtIPAddress);
        label->setBuddy(m_txtIPAddress);
        f.layout->addWidget(m_txtIPAddress);
        AddWifiSheetButtons(f, "PCWifiButtonTitleConnect", "PCWifiAddressWndHelpURL");
        m_btnConnect = f.ok;
        connect(m_btnConnect, &QPushButton::clicked, this, [this] { connectAction(); });
        connect(f.cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    }
    m_sheet->open();
    m_txtIPAddress->setFocus();
    m_txtIPAddress->selectAll();
}

void QVPCWifiIPAddressWndController::connectAction()
{
    const std::optional<std::string> address = CheckWifiAddress(m_txtIPAddress->text().toStdString());
    if (address) {
        // The address goes out before the sheet ends, so by the time End gets 1 the setter, if
        // there is one, has run.
        if (m_setSpecifiedIP)
            m_setSpecifiedIP(*address);
        End(1);
    } else {
        m_txtIPAddress->selectAll();
        End(-2);
    }
}

void QVPCWifiIPAddressWndController::cancelAction() { End(0); }

void QVPCWifiIPAddressWndController::End(int code) { EndWifiSheet(m_sheet.data(), m_didEnd, code); }

} // namespace qv::ui
