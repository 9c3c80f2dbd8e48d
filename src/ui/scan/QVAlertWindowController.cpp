/*
 * Asks the user a question about a scan error and ends the scan according to the answer.
 * openWindowWithErrorCode() stores the code, opens the form and lets UpdateControlsInfo() fill it
 * before it is shown. Either button leads to Finish(), which derives the cancel decision from the
 * same stored code, tells the scan job and then closes the window. The form is only hidden on
 * closing, so its controls are filled anew at each opening.
 */
#include "ui/scan/QVAlertWindowController.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "core/ResultCodes.h"
#include "core/services/MonitorBridge.h"
#include "platform/folders/Folders.h"
#include "ui/scan/AlertWindowRules.h"

namespace qv::ui {
namespace {

constexpr const char* kForm = "QVAlertWindow";
constexpr int kIconSize = 64;

// CustomizeWindowHint turns off the default title bar buttons, so the form asks for a title
// without a close button. The object names are the keys the constructor looks the controls up by;
// a changed name would leave its pointer null.
QWidget* MakeForm()
{
    auto* w = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(kForm);
    w->setWindowTitle(QString::fromStdString(LocalizedString("KyrQvMon")));
    w->setAccessibleName(w->windowTitle());
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(w);
    icon->setObjectName("m_imgViewCaution");
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setAccessibleName(QString::fromStdString(LocalizedString("AlertIconAccessible")));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(w);
    text->setObjectName("m_txtErrorMessage");
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    text->setAccessibleName(QString::fromStdString(LocalizedString("AlertMessageAccessible")));
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* no = new QPushButton(QString::fromStdString(LocalizedString("SheetWindowNoText")), w);
    no->setObjectName("m_btnNO");
    // Created without a title, because the wording depends on the error code and is set by
    // UpdateControlsInfo().
    auto* yes = new QPushButton(w);
    yes->setObjectName("m_btnYES");
    buttons->addWidget(no);
    buttons->addWidget(yes);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(top);
    layout->addLayout(buttons);
    return w;
}

} // namespace

// The comma expression registers the form before the base constructor receives its name;
// registering in the body would come too late for the base.
QVAlertWindowController::QVAlertWindowController()
    : QVMonitorWndController((RegisterWindowForm(kForm, MakeForm), std::string(kForm)))
{
    QWidget* w = window();
    if (!w)
        return;
    m_txtErrorMessage = w->findChild<QLabel*>("m_txtErrorMessage");
    m_btnYES = w->findChild<QPushButton*>("m_btnYES");
    m_btnNO = w->findChild<QPushButton*>("m_btnNO");
    m_imgViewCaution = w->findChild<QLabel*>("m_imgViewCaution");
    QObject::connect(m_btnYES, &QPushButton::clicked, this, [this] { confirmAction(); });
    QObject::connect(m_btnNO, &QPushButton::clicked, this, [this] { denyAction(); });
    // Return answers the default button unless a button has the focus (that one answers).
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut.
        auto* enter = new QShortcut(QKeySequence(key), w);
        QObject::connect(enter, &QShortcut::activated, this, [this] {
            if (isWindowOpenning())
                (m_btnNO->isDefault() ? m_btnNO : m_btnYES)->click();
        });
    }
}

QVAlertWindowController::~QVAlertWindowController() = default;

app::ScanJobPort* QVAlertWindowController::Scan() const
{
    // The cast gives null both when there is no controller and when it is of another type, so
    // callers must check the result.
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    return ui ? &ui->scanJob() : nullptr;
}

std::string QVAlertWindowController::message() const
{
    return m_txtErrorMessage ? m_txtErrorMessage->text().toStdString() : std::string();
}

std::optional<std::string> QVAlertWindowController::getSaveFolderPath()
{
    app::ScanJobPort* scan = Scan();
    return scan ? scan->saveFolderPath() : std::nullopt;
}

int QVAlertWindowController::UpdateControlsInfo()
{
    // The checks that can fail come before the first change to a control, so a failure leaves the
    // form as it was.
    const std::optional<AlertLayout> layout = AlertLayoutFor(m_lErrorCode);
    const auto ok = FindLocalizedString("SheetWindowOkText");
    const auto yes = FindLocalizedString("SheetWindowYesText");
    if (!layout || !ok || !yes)
        return int(kQVErrGeneral);
    std::string text = LocalizedString(layout->textKey);
    // Only these layouts have placeholders: the save folder fills the first and the formatted file
    // size the second. Without a folder or a scan job the message cannot be completed, and the
    // opening fails.
    if (layout->needsSaveFolder) {
        const std::optional<std::string> folder = getSaveFolderPath();
        app::ScanJobPort* scan = Scan();
        if (!folder || !scan)
            return int(kQVErrGeneral);
        text = FillFormat(text, {*folder, AlertSizeText(scan->scanFileSize())});
    }
    m_btnYES->setText(QString::fromStdString(LocalizedString(layout->yesTitleKey)));
    m_btnYES->setAccessibleName(m_btnYES->text());
    m_btnNO->setAccessibleName(m_btnNO->text());
    m_btnYES->setVisible(true);
    m_btnNO->setVisible(layout->noVisible);
    // Return presses the default; the other gets no key of its own.
    QPushButton* def = layout->yesIsDefault ? m_btnYES : m_btnNO;
    QPushButton* other = layout->yesIsDefault ? m_btnNO : m_btnYES;
    // The buttons are reused between openings, so the default left by an earlier code is cleared
    // before the new one is set.
    other->setDefault(false);
    other->setAutoDefault(false);
    def->setAutoDefault(true);
    def->setDefault(true);
    def->setFocus();
    m_txtErrorMessage->setText(QString::fromStdString(text));
    // The application's own icon, at the width of its place.
    const QPixmap icon(QString::fromStdString(BundleFile("icon.png").string()));
    // A missing icon file leaves the label as it is. Otherwise the picture is fitted into a 64 by
    // 64 square with its proportions kept, so 256 by 128 becomes 64 by 32.
    if (!icon.isNull())
        m_imgViewCaution->setPixmap(
            icon.scaled(m_imgViewCaution->width(), m_imgViewCaution->width(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return 0;
}

int QVAlertWindowController::openWindowWithErrorCode(int code)
{
    // Stored before anything can fail, since UpdateControlsInfo(), Finish() and a later
    // openWindow() all read it.
    m_lErrorCode = code;
    // Code 0 stands for no error to ask about: open() is skipped and the call goes straight to the
    // failure alert.
    int rc = code == 0 ? int(kParamErr) : open();
    if (rc == 0)
        rc = UpdateControlsInfo();
    if (rc != 0) {
        app::MsgAlert("Alert Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    // The size depends on the message just set, so it is settled before the window is placed and
    // shown.
    window()->adjustSize();
    repositionWindow(nullptr);
    window()->show();
    setWindowOpened(true);
    // UpdateControlsInfo() gave the focus while the window could still be hidden; it is given
    // again now that the window is shown.
    if (m_btnNO->isDefault())
        m_btnNO->setFocus();
    else
        m_btnYES->setFocus();
    return 0;
}

void QVAlertWindowController::Finish(bool yesPressed)
{
    // The job is told to finish before the window closes, because closeWindow() then asks the same
    // job whether a device can be added. Without a job the window still closes.
    if (app::ScanJobPort* scan = Scan())
        scan->finishScan(AlertCancelsScan(m_lErrorCode, yesPressed), true, false);
    closeWindow();
}

void QVAlertWindowController::confirmAction() { Finish(true); }

void QVAlertWindowController::denyAction() { Finish(false); }

// Called directly, this hides the window without finishing the scan; only the buttons do that.
void QVAlertWindowController::closeWindow()
{
    QWidget* w = window();
    if (!w)
        return;
    // Cleared first, which also makes the Return and Enter shortcuts do nothing from here on.
    setWindowOpened(false);
    w->hide();
    if (app::ScanJobPort* scan = Scan(); scan && scan->checkCanDeviceAdd())
        SendNotificationQueueToMonitor(FourCC("Adbc"), 2);
}

} // namespace qv::ui
