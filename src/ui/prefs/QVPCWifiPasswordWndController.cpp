/*
 * Keeps the same text in a masked and a plain field, of which the check box shows one. Typing in
 * either runs textDidChange, which copies the text across and enables OK while there is some;
 * okAction can therefore read the masked field whichever is visible. OK and Cancel both finish in
 * End, which gives the code and m_didEnd to EndWifiSheet. setController has to come before the
 * beginSheet that builds the dialog, because the explanation is chosen by m_iWndType at that
 * point.
 */
#include "ui/prefs/QVPCWifiPasswordWndController.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "ui/QVTextFormatter.h"
#include "ui/prefs/WifiSheetFrame.h"
#include "ui/prefs/WifiSheetRules.h"

namespace qv::ui {

namespace {

constexpr uint16_t kMaxPasswordLength = 16;

QString Q(const char* key) { return QString::fromStdString(LocalizedString(key)); }

} // namespace

QVPCWifiPasswordWndController::QVPCWifiPasswordWndController() = default;

QVPCWifiPasswordWndController::~QVPCWifiPasswordWndController()
{
    // The fields held the password: clear them before the widgets go.
    if (m_sheet) {
        // The raw field pointers are valid only while the dialog lives, hence the check on
        // m_sheet. Clearing also fires textDidChange, which uses the OK button, so it must precede
        // the delete.
        m_txtPassword->clear();
        m_txtPassword2->clear();
        delete m_sheet.data();
    }
}

void QVPCWifiPasswordWndController::setController(std::function<void(const std::string&)> setSpecifiedPSW, int kind,
                                                  int connectType)
{
    m_setSpecifiedPSW = std::move(setSpecifiedPSW);
    m_iWndType = kind;
    m_iConnectType = connectType;
}

uint32_t QVPCWifiPasswordWndController::isValidPwdString(const std::optional<std::string>& text)
{
    return IsValidWifiPassword(text) ? 0 : kQVErrGeneral;
}

void QVPCWifiPasswordWndController::Build(QWidget* parent)
{
    WifiSheetFrame f = MakeWifiSheetFrame(parent, "PasswordSheet", LocalizedString("PCWifiPSWWndTitle"),
                                          [this] { cancelAction(); });
    m_sheet = f.dialog;
    m_txtContext = new QLabel(Q(m_iWndType == 1 ? "PCWifiPSWWndContext" : "PCWifiPSWWndContextPlain"), f.dialog);
    m_txtContext->setObjectName("Context");
    m_txtContext->setAccessibleName("Explanation");
    m_txtContext->setWordWrap(true);
    m_txtContext->setMinimumWidth(320);
    f.layout->addWidget(m_txtContext);
    // One builder serves both fields, so a text copied between them is held to the same rules on
    // either side.
    auto field = [&](const char* name, const char* accessible, QLineEdit::EchoMode echo) {
        auto* e = new QLineEdit(f.dialog);
        e->setObjectName(name);
        e->setAccessibleName(accessible);
        e->setEchoMode(echo);
        // Printable ASCII only, no blanks, at most 16 characters.
        auto* formatter = new QVTextFormatter(
            QVTextFormatRules(kMaxPasswordLength, 0, 0,
                              std::vector<std::string>{std::string(kOnlyRomaAttribute),
                                                       std::string(kNotAllowedSpaceAttribute)}),
            e);
        formatter->attach(e);
        f.layout->addWidget(e);
        return e;
    };
    m_txtPassword = field("Password", "Password", QLineEdit::Password);
    m_txtPassword2 = field("PasswordShown", "Password (shown)", QLineEdit::Normal);
    m_txtPassword2->hide();
    m_chkShow = new QCheckBox(Q("PCWifiPSWShowPassword"), f.dialog);
    m_chkShow->setObjectName("ShowPassword");
    m_chkShow->setAccessibleName("Show password");
    f.layout->addWidget(m_chkShow);
    AddWifiSheetButtons(f, "ButtonOK", "PCWifiPswWndHelpURL");
    m_btnOK = f.ok;
    // Set by hand because textChanged, which updates the button later, does not fire until the
    // text changes.
    m_btnOK->setEnabled(false);
    connect(m_txtPassword, &QLineEdit::textChanged, this, [this] { textDidChange(m_txtPassword); });
    connect(m_txtPassword2, &QLineEdit::textChanged, this, [this] { textDidChange(m_txtPassword2); });
    connect(m_chkShow, &QCheckBox::toggled, this, [this] { showPswAsWordsAction(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { okAction(); });
    connect(f.cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    m_txtPassword->setFocus();
}

void QVPCWifiPasswordWndController::beginSheet(QWidget* parent, std::function<void(int)> didEnd)
{
    m_didEnd = std::move(didEnd);
    // Null at first and again if the dialog was destroyed along with its parent; otherwise the
    // existing dialog is reopened and parent is not used.
    if (!m_sheet)
        Build(parent);
    m_sheet->open();
    m_txtPassword->setFocus();
}

void QVPCWifiPasswordWndController::textDidChange(QLineEdit* changed)
{
    // The setText below makes the other field emit textChanged and enter here again; the flag ends
    // that inner call at once.
    if (m_syncing)
        return;
    m_syncing = true;
    QLineEdit* other = changed == m_txtPassword ? m_txtPassword2 : m_txtPassword;
    // Equal texts are left alone, since setText would also move the other field's cursor and drop
    // its undo history.
    if (other->text() != changed->text())
        other->setText(changed->text());
    m_syncing = false;
    m_btnOK->setEnabled(!m_txtPassword->text().isEmpty());
}

void QVPCWifiPasswordWndController::showPswAsWordsAction()
{
    const bool shown = m_chkShow->isChecked();
    QLineEdit* visible = shown ? m_txtPassword2 : m_txtPassword;
    m_txtPassword->setVisible(!shown);
    m_txtPassword2->setVisible(shown);
    // Focus is set after both visibility changes, because hiding the field that has it makes Qt
    // pass it on to another widget.
    visible->setFocus();
}

void QVPCWifiPasswordWndController::okAction()
{
    const std::string typed = m_txtPassword->text().toStdString();
    // The enabled button proves only that there is some text, so the whole rule is checked here
    // before the owner gets the password. A refused text ends the sheet with -2 and never reaches
    // the setter.
    if (isValidPwdString(typed) == 0) {
        if (m_setSpecifiedPSW)
            m_setSpecifiedPSW(typed);
        End(1);
    } else {
        End(-2);
    }
}

void QVPCWifiPasswordWndController::cancelAction() { End(0); }

void QVPCWifiPasswordWndController::End(int code) { EndWifiSheet(m_sheet.data(), m_didEnd, code); }

} // namespace qv::ui
