/*
 * Shows a one-check-box dialog on top of another controller's window and gives control back when
 * it closes. openWindow creates the form, binds its signals once, loads the stored value and
 * disables the covered controller; closeWindow undoes this in turn. The value is written at each
 * click, so closing has nothing to save. The covered controller's pointer is kept from open to
 * close and must stay valid that long.
 */
#include "ui/prefs/QVEScanMessageSettingWndController.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/services/UIControllerServices.h"
#include "ui/prefs/PrefsPictures.h"

namespace qv::ui {
namespace {

const std::string kFormName = "EScanMessageSetting";

QWidget* MakeForm()
{
    // Has to be a QDialog, since Bind casts the window to one to reach its rejected signal.
    auto* window = new QDialog;
    window->setWindowTitle(QString::fromStdString(LocalizedString("EScanMessageSettingTitle")));
    window->setAccessibleName(window->windowTitle());
    auto* layout = new QVBoxLayout(window);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(window);
    icon->setObjectName("Icon");
    icon->setAccessibleName("Icon");
    top->addWidget(icon);
    auto* text = new QLabel(QString::fromStdString(LocalizedString("EScanMessageSettingText")), window);
    text->setWordWrap(true);
    text->setAccessibleName("Message");
    top->addWidget(text, 1);
    layout->addLayout(top);
    auto* check = new QCheckBox(QString::fromStdString(LocalizedString("EScanMessageSettingCheck")), window);
    check->setObjectName("ShowMessage");
    check->setAccessibleName("Show the eScan notice");
    layout->addWidget(check);
    auto* buttons = new QDialogButtonBox(window);
    // The button's role decides which signal the box emits: HelpRole gives helpRequested and
    // AcceptRole gives accepted, the two that Bind connects.
    QPushButton* help = buttons->addButton(QString::fromStdString(LocalizedString("ButtonHelp")),
                                           QDialogButtonBox::HelpRole);
    help->setAccessibleName("Help");
    QPushButton* ok = buttons->addButton(QString::fromStdString(LocalizedString("ButtonOK")),
                                         QDialogButtonBox::AcceptRole);
    ok->setAccessibleName("OK");
    ok->setDefault(true);
    layout->addWidget(buttons);
    return window;
}

} // namespace

void QVEScanMessageSettingWndController::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

void QVEScanMessageSettingWndController::Bind()
{
    // The check box pointer marks the form as bound; connecting again would run each handler
    // twice.
    if (m_chkShowMessage)
        return;
    QWidget* w = window();
    m_chkShowMessage = w->findChild<QCheckBox*>("ShowMessage");
    // The setting follows each click; OK and the close box only close.
    QObject::connect(m_chkShowMessage, &QCheckBox::clicked, this, [this](bool on) {
        if (g_pUIController)
            g_pUIController->saveIntValueForMainConfigValue(on ? 1 : 0, kShowEScanMessageKey);
    });
    auto* buttons = w->findChild<QDialogButtonBox*>();
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { closeWindow(); });
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        const std::string page = LocalizedString("DlgEScanMessageSettingURL");
        app::LocateHelpPage(&page, nullptr);
    });
    // Escape and the close box both end in QDialog's rejected signal, so this one connection
    // covers them.
    QObject::connect(static_cast<QDialog*>(w), &QDialog::rejected, this, [this] { closeWindow(); });
}

int QVEScanMessageSettingWndController::openWindow(app::QVMonitorWndController* about)
{
    m_aboutWndController = about;
    const int err = open(&kFormName);
    if (err != 0) {
        std::fprintf(stderr, "Escan setting Window Failed to Open!\n");
        return err;
    }
    Bind();
    window()->findChild<QLabel*>("Icon")->setPixmap(AppPicture().scaled(48, 48, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
    // A missing or invalid value shows the notice.
    const int value = g_pUIController ? g_pUIController->readIntValueFromMainConfigWithKey(kShowEScanMessageKey) : 1;
    // Only 0 clears the box; any other number ticks it.
    m_chkShowMessage->setChecked(value != 0);
    // A sheet of the About window: it covers it and takes its keys until it closes.
    if (about && about->window()) {
        // Changing the parent hides a widget, and modality set on a visible window has no effect
        // until it is shown again, so both come before show.
        window()->setParent(about->window(), Qt::Dialog);
        window()->setWindowModality(Qt::WindowModal);
    }
    repositionWindow(about ? about->window() : nullptr);
    window()->show();
    setWindowOpened(true);
    if (about)
        about->setEnable(false);
    return 0;
}

void QVEScanMessageSettingWndController::closeWindow()
{
    // Closing a visible QDialog rejects it, and rejected is connected to this method. After OK the
    // path is accepted, closeWindow, close, rejected, and the second closeWindow returns here, so
    // the covered window is enabled and raised once.
    if (!isWindowOpenning() || m_bClosing)
        return;
    m_bClosing = true;
    setWindowOpened(false);
    window()->close();
    m_bClosing = false;
    if (m_aboutWndController) {
        // The keys go back to the window the sheet covered.
        m_aboutWndController->setEnable(true);
        m_aboutWndController->makeWindowFront();
    }
}

} // namespace qv::ui
