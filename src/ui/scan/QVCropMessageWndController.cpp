/*
 * Builds and drives a small dialog with one answer, OK, beside a help button and a box that turns
 * the message off. The form factory makes the widgets and names them; Bind finds them by those
 * names and wires them once. Opening carries one result code through loading, icon and text, and
 * the window is shown only if it is still 0 at the end. Closing hides the window, then tells the
 * other application and finally the host. The host is fetched through a callback at each use and
 * may be null, so calls to it are guarded.
 */
#include "ui/scan/QVCropMessageWndController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"
#include "core/log/ConsoleLog.h"
#include "ui/scan/CropWindowHost.h"

namespace qv::ui {
namespace {

constexpr const char* kForm = "CropMessageWindow";
constexpr int kIconSize = 64;
// Result of an opening whose icon can't be loaded; it fits the 16 bits that the alert takes.
constexpr int kNoIcon = -4960;
constexpr int kNotRunning = -600;

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

QWidget* MakeForm()
{
    // With CustomizeWindowHint, only the hints listed here are asked for, so the dialog gets a
    // title bar without a close button and is left through OK.
    auto* w = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(kForm);
    w->setWindowTitle(Text("CropMsgTitle"));
    w->setAccessibleName(w->windowTitle());
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(w);
    // Bind looks the children up by these object names, so a name changed here must change there
    // too, or its pointer stays null.
    icon->setObjectName("m_viewImageIcon");
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setAccessibleName(Text("CropMsgIconAccessible"));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(w);
    text->setObjectName("m_txtMessage");
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    text->setAccessibleName(Text("CropMsgTitle"));
    top->addWidget(text, 1);
    auto* check = new QCheckBox(Text("CropMsgDontShow"), w);
    check->setObjectName("m_btnChk");
    check->setAccessibleName(check->text());
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(Text("CropHelpButton"), w);
    help->setObjectName("m_btnHelp");
    help->setAccessibleName(help->text());
    help->setAutoDefault(false);
    auto* ok = new QPushButton(Text("CropSelectOK"), w);
    ok->setObjectName("m_btnOK");
    ok->setAccessibleName(ok->text());
    // Default-button handling belongs to QDialog and this form is a plain QWidget, which is why
    // Bind adds shortcuts for Return and Enter.
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(top);
    layout->addWidget(check);
    layout->addLayout(buttons);
    QWidget::setTabOrder(check, help);
    QWidget::setTabOrder(help, ok);
    return w;
}

} // namespace

void QVCropMessageWndController::RegisterForm() { RegisterWindowForm(kForm, MakeForm); }

// The comma expression registers the form before the base class receives its name; the
// constructor's body would be too late, as bases are built first.
QVCropMessageWndController::QVCropMessageWndController(std::function<CropWindowHost*()> host)
    : QVMonitorWndController((RegisterForm(), std::string(kForm))), m_host(std::move(host))
{
    // The result is ignored on purpose: when there is no window yet, openWindow binds again after
    // loading it.
    Bind();
}

QVCropMessageWndController::~QVCropMessageWndController() = default;

// Returns false without a window. It may be called repeatedly, since only the first successful
// call looks up the controls and connects them.
bool QVCropMessageWndController::Bind()
{
    QWidget* w = window();
    if (!w)
        return false;
    // A set OK pointer marks the form as wired; connecting twice would run okAction twice for one
    // click.
    if (m_btnOK)
        return true;
    m_btnChk = w->findChild<QCheckBox*>("m_btnChk");
    m_txtMessage = w->findChild<QLabel*>("m_txtMessage");
    m_viewImageIcon = w->findChild<QLabel*>("m_viewImageIcon");
    m_btnOK = w->findChild<QPushButton*>("m_btnOK");
    m_btnHelp = w->findChild<QPushButton*>("m_btnHelp");
    QObject::connect(m_btnOK, &QPushButton::clicked, this, [this] { okAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, this, [this] { helpAction(); });
    // Return and Escape both mean OK: the message has one answer.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        // The shortcuts go through click(), so a disabled OK button ignores the keys as it ignores
        // the mouse. They belong to the form and are deleted with it.
        auto* shortcut = new QShortcut(QKeySequence(key), w);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] {
            if (isWindowOpenning())
                m_btnOK->click();
        });
    }
    return true;
}

// Keeps its own copy of the dictionary. Null clears the previous one, after which opening and
// closing notify nobody.
void QVCropMessageWndController::setExtAppConfig(const platform::PlistDictionary* config)
{
    m_dictConfig.reset();
    if (config)
        m_dictConfig = *config;
}

int QVCropMessageWndController::onOpen()
{
    const std::optional<std::string> text = FindLocalizedString("CropMsg");
    if (!text)
        return int(kParamErr);
    m_txtMessage->setText(QString::fromStdString(*text));
    return 0;
}

// The first failing step sets rc and the later steps are skipped, so the alert and the return
// value speak of that step alone.
int QVCropMessageWndController::openWindow()
{
    int rc = open();
    if (rc == 0 && !Bind())
        rc = int(kQVErrGeneral);
    if (rc == 0) {
        const QPixmap icon(QString::fromStdString(BundleFile("icon.png").string()));
        // The longer side becomes 64: a 128 by 64 picture is drawn as 64 by 32.
        if (icon.isNull())
            rc = kNoIcon;
        else
            m_viewImageIcon->setPixmap(icon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Whatever onOpen returns, the caller sees only the general error.
    if (rc == 0 && onOpen() != 0)
        rc = int(kQVErrGeneral);
    if (rc != 0) {
        app::MsgAlert("Crop Message Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    // The size depends on the wrapped text, so it is settled after onOpen and before the window is
    // placed.
    window()->adjustSize();
    repositionWindow(nullptr);
    window()->show();
    m_btnOK->setFocus();
    setWindowOpened(true);
    if (CropWindowHost* host = m_host(); host && host->activeScan())
        sendAppleEventToReisdingAppFromCropMsgWnd(2);
    return 0;
}

// The value for no window is negative as an int, -268435455, so compare it after the same cast.
int QVCropMessageWndController::closeWindowResult()
{
    QWidget* w = window();
    if (!w)
        return int(0xF0000001);
    CropWindowHost* host = m_host();
    if (host)
        host->updateDockIcon();
    setWindowOpened(false);
    w->hide();
    if (host && host->activeScan())
        sendAppleEventToReisdingAppFromCropMsgWnd(0);
    // Called last, when the window is hidden and the other application has been told, because the
    // host goes on with its work from here.
    if (host)
        host->cropMsgWindowCloseCallBack();
    return 0;
}

// The setting is stored before closing, so it already holds when the close calls the host back. An
// unticked box changes nothing.
void QVCropMessageWndController::okAction()
{
    if (m_btnChk->isChecked())
        if (CropWindowHost* host = m_host())
            host->setCropReportOff();
    closeWindowResult();
}

// The window stays open, so the message can still be answered after reading.
void QVCropMessageWndController::helpAction()
{
    if (CropWindowHost* host = m_host())
        host->openHelp("DlgCropURL");
}

void QVCropMessageWndController::sendAppleEventToReisdingAppFromCropMsgWnd(uint32_t code)
{
    if (!m_dictConfig)
        return;
    auto need = m_dictConfig->find("NeedAENotify");
    auto target = m_dictConfig->find("AENotifyBundleID");
    // The number must be exactly 1 and the target a string; a missing entry or one of another type
    // counts as not asked for.
    if (need == m_dictConfig->end() || !need->second.isNumber() || int32_t(need->second.integer().value_or(0)) != 1 ||
        target == m_dictConfig->end() || !target->second.isString())
        return;
    CropWindowHost* host = m_host();
    if (!host)
        return;
    const int rc = host->sendEvent(*target->second.string(), int(code));
    // An application that has quit meanwhile is an ordinary case and is not logged.
    if (rc != 0 && rc != kNotRunning)
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, uint32_t(rc),
                        "sendAppleEventToReisdingAppFromCropMsgWnd failed");
}

} // namespace qv::ui
