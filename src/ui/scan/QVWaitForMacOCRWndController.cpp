/*
 * Shows a wait window and a busy pointer around a longer step. The constructor only registers the
 * form; opening loads it, finds its widgets, sets the text and starts the indicator, and closing
 * undoes this. One flag pairs each pointer override with one restore, because Qt stacks overrides.
 */
#include "ui/scan/QVWaitForMacOCRWndController.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"

namespace qv::ui {
namespace {

constexpr const char* kForm = "QVWaitForMacOCRWindow";

const char* TextKeyOf(int kind)
{
    switch (kind) {
    case 1: return "WaitMarkerOCRMsg";
    case 2: return "WaitResolutionMsg";
    case 3: return "WaitResolutionJPEGMsg";
    case 4: return "WaitMergerPDFFileMsg";
    case 5: return "WaitCombineImageMsg";
    default: return nullptr;
    }
}

QWidget* MakeForm()
{
    // CustomizeWindowHint drops the default frame buttons, which leaves a title bar without a
    // close box.
    auto* w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(kForm);
    w->setWindowTitle(QString::fromStdString(LocalizedString("KyrQvMon")));
    w->setAccessibleName(w->windowTitle());
    auto* layout = new QVBoxLayout(w);
    auto* busy = new QProgressBar(w);
    busy->setObjectName("m_progressIndicator");
    // A range of 0 to 1 keeps the indicator still; opening changes it to 0 to 0, which Qt
    // animates.
    busy->setRange(0, 1);
    busy->setTextVisible(false);
    busy->setAccessibleName(QString::fromStdString(LocalizedString("WaitIndicatorAccessible")));
    layout->addWidget(busy);
    auto* text = new QLabel(w);
    text->setObjectName("m_txtContent");
    text->setMinimumWidth(320);
    text->setWordWrap(true);
    text->setAccessibleName(busy->accessibleName());
    layout->addWidget(text);
    return w;
}

} // namespace

QVWaitForMacOCRWndController::QVWaitForMacOCRWndController() : QVMonitorWndController()
{
    RegisterWindowForm(kForm, MakeForm);
}

QVWaitForMacOCRWndController::~QVWaitForMacOCRWndController()
{
    // Covers destruction while the window is still up, which would otherwise leave the whole
    // application with a busy pointer.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

// Empty until the first opening, when the label is found.
std::string QVWaitForMacOCRWndController::text() const
{
    return m_txtContent ? m_txtContent->text().toStdString() : std::string();
}

int QVWaitForMacOCRWndController::openWithWaitType(int kind)
{
    const std::string form = kForm;
    if (const int rc = open(&form); rc != 0) {
        app::MsgAlert("MarkerOCR Waiting Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    QWidget* w = window();
    m_progressIndicator = w->findChild<QProgressBar*>("m_progressIndicator");
    m_txtContent = w->findChild<QLabel*>("m_txtContent");
    const char* key = TextKeyOf(kind);
    m_txtContent->setText(key ? QString::fromStdString(LocalizedString(key)) : QString());
    w->adjustSize();
    repositionWindow(nullptr);
    w->show();
    setWindowOpened(true);
    // Opening again with another kind while the window is up changes the text but adds no second
    // override.
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursor = true;
    }
    m_progressIndicator->setRange(0, 0); // spinning
    return 0;
}

int QVWaitForMacOCRWndController::closeWindowResult()
{
    QWidget* w = window();
    // Fails only before a first successful opening; closing twice answers 0 both times.
    if (!w || !m_txtContent)
        return int(kQVErrGeneral);
    m_progressIndicator->setRange(0, 1);
    m_txtContent->clear();
    setWindowOpened(false);
    w->hide();
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    return 0;
}

// The port's close has no result, so the code is dropped here.
void QVWaitForMacOCRWndController::closeWindow() { (void)closeWindowResult(); }

} // namespace qv::ui
