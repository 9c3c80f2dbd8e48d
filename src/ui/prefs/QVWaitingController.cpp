/*
 * Keeps one window-modal sheet for repeated waits. A caller picks the text through setWaitType or
 * setContextString, then showWaitingSheetOnParent builds the sheet if needed and copies the text
 * into it, and closeWaitingSheet hides it for the next wait. The text reaches the label only at a
 * show, so changing it while the sheet is up takes another show call.
 */
#include "ui/prefs/QVWaitingController.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/Localization.h"

namespace qv::ui {
namespace {

// Escape does not end a wait: the window ends it when the work is done.
class WaitDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

} // namespace

QVWaitingController::QVWaitingController() = default;

// The sheet is a child of the parent window, which may have destroyed it already; the QPointer is
// then null and the delete does nothing.
QVWaitingController::~QVWaitingController() { delete m_sheet.data(); }

void QVWaitingController::setWaitType(int kind)
{
    switch (kind) {
    case 0: m_strContext = LocalizedString("PCWifiAutoScanningDeviceMSG"); break;
    case 1: m_strContext = LocalizedString("PCWifiConnectingMSG"); break;
    case 2: m_strContext = LocalizedString("PCWifiDisconnectingDeviceMSG"); break;
    default: break;
    }
}

void QVWaitingController::showWaitingSheetOnParent(QWidget* parent)
{
    if (!parent)
        return;
    // The label and the progress bar belong to the sheet, so all three are replaced together when
    // the sheet is gone or sits on another parent.
    if (!m_sheet || m_sheet->parentWidget() != parent) {
        delete m_sheet.data();
        auto* d = new WaitDialog(parent, Qt::Sheet);
        d->setObjectName("WaitingSheet");
        d->setAccessibleName("Please wait");
        d->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(d);
        m_txtRepProg = new QLabel(d);
        m_txtRepProg->setAccessibleName("Waiting for");
        m_txtRepProg->setMinimumWidth(280);
        m_txtRepProg->setWordWrap(true);
        m_piRepProg = new QProgressBar(d);
        m_piRepProg->setAccessibleName("Progress");
        m_piRepProg->setTextVisible(false);
        layout->addWidget(m_txtRepProg);
        layout->addWidget(m_piRepProg);
        m_sheet = d;
        // The flag may still be true from a sheet destroyed while it was up; without this reset
        // the new one would not be opened.
        m_bSheetShowing = false;
    }
    m_txtRepProg->setText(QString::fromStdString(m_strContext));
    m_sheet->setWindowTitle({});
    if (!m_bSheetShowing) {
        m_piRepProg->setRange(0, 0); // busy
        m_sheet->open();
        m_bSheetShowing = true;
    }
    m_sheet->repaint();
}

void QVWaitingController::closeWaitingSheet()
{
    if (!m_bSheetShowing || !m_sheet)
        return;
    // A range other than 0 to 0 ends the busy animation while the sheet is hidden.
    m_piRepProg->setRange(0, 1);
    m_sheet->hide();
    m_bSheetShowing = false;
}

} // namespace qv::ui
