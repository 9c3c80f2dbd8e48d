/*
 * Builds one info panel from labels at fixed rectangles and rewrites some of them on request. The
 * abstract flag sets the row height in the constructor, 24 pixels for the compact variant and 46
 * for the detail one. getDefaultString has to run while the finish labels still hold their first
 * texts; after that, nullopt given to setFinishTitle or setFinishMessage brings those texts back.
 * Tool tips last until removeFromHost clears them.
 */
#include "ui/scan/QVContinueScanInfoView.h"

#include <QPixmap>

#include "core/Localization.h"
#include "ui/scan/ScanWindowForm.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

// A key without text leaves the field's present tool tip in place.
void Tip(QLabel* field, const char* key)
{
    if (auto text = FindLocalizedString(key))
        field->setToolTip(QString::fromStdString(*text));
}

QLabel* Icon(QWidget* parent, const QRect& at, const char* name)
{
    QLabel* l = FormLabel(parent, at, QString(), name, false);
    l->setScaledContents(true);
    return l;
}

} // namespace

QVContinueScanInfoView::QVContinueScanInfoView(QWidget* parent, bool abstract)
    : QWidget(parent), m_bAbstractView(abstract)
{
    setAccessibleName(abstract ? "Next steps (short)" : "Next steps");
    // The detail panel writes each hint out; the abstract one is one line per hint.
    const int row = abstract ? 24 : 46;
    // The height comes to 4 * 24 = 96 for abstract and 4 * 46 + 10 = 194 for detail; the
    // controller compares the latter with its room.
    resize(240, abstract ? 4 * row : 4 * row + 10);
    const bool wrap = !abstract;
    m_viewSelectDeviceIcon = Icon(this, QRect(0, 2, 20, 20), "Switch scanner icon");
    m_txtSelectDeviceTitle = FormLabel(this, QRect(26, 0, 214, 18), QString(), "Switch scanner", false);
    m_txtSelectDeviceContext = FormLabel(this, QRect(26, 18, 214, abstract ? 0 : 26), QString(), "Switch scanner text", wrap);
    m_viewImageEditIcon = Icon(this, QRect(0, 2, 20, 20), "Edit icon");
    m_txtEditTips = FormLabel(this, QRect(26, 0, 214, row - 2), Text("EditImageTips"), "Edit the pages", wrap);
    // Pause takes the same rectangle as the edit hint, and Stop that of the save hint, so only one
    // of each pair may be visible at a time.
    m_txtTimerScanPause = FormLabel(this, QRect(26, 0, 214, row - 2), Text("TimerScanPauseTips"), "Pause", wrap);
    m_viewSaveFileIcon = Icon(this, QRect(0, row + 2, 20, 20), "Save icon");
    m_txtSaveTips = FormLabel(this, QRect(26, row, 214, row - 2), Text("SaveImageTips"), "Save the pages", wrap);
    m_txtTimerScanStop = FormLabel(this, QRect(26, row, 214, row - 2), Text("TimerScanStopTips"), "Stop", wrap);
    m_viewFinishIcon = Icon(this, QRect(0, 2 * row + 2, 20, 20), "Finish icon");
    m_txtFinishTitle = FormLabel(this, QRect(26, 2 * row, 214, 18), Text("ContinueWndFinishTitle"), "Finish", false);
    // Detail gives the text 2 * 46 - 18 = 74 pixels under its title; abstract gives it height 0,
    // which leaves only the title.
    m_txtFinishMsg = FormLabel(this, QRect(26, 2 * row + 18, 214, abstract ? 0 : 2 * row - 18),
                               Text("ContinueWndFinishMsg"), "Finish text", wrap);
    QFont bold = m_txtFinishTitle->font();
    bold.setBold(true);
    m_txtFinishTitle->setFont(bold);
    m_txtSelectDeviceTitle->setFont(bold);
    // One device: the switch hint is not shown; the timer-scan hints only in their panels.
    m_viewSelectDeviceIcon->hide();
    // Qt keeps an explicitly hidden child hidden when its parent is shown, so show() on the panel
    // does not bring these back.
    m_txtSelectDeviceTitle->hide();
    m_txtSelectDeviceContext->hide();
    m_txtTimerScanPause->hide();
    m_txtTimerScanStop->hide();
}

void QVContinueScanInfoView::setViewIcon()
{
    m_viewSelectDeviceIcon->setPixmap(QPixmap::fromImage(LoadWindowPicture("InsertButton")));
    m_viewImageEditIcon->setPixmap(QPixmap::fromImage(LoadWindowPicture("Pause")));
    m_viewSaveFileIcon->setPixmap(QPixmap::fromImage(LoadWindowPicture("FinishScanIcon")));
}

void QVContinueScanInfoView::getDefaultString()
{
    // Must run before the first setFinishTitle or setFinishMessage: until then the saved strings
    // are empty and nullopt would blank the labels.
    m_strFinishMsg = m_txtFinishMsg->text().toStdString();
    m_strFinishTitle = m_txtFinishTitle->text().toStdString();
}

void QVContinueScanInfoView::setFinishTitle(const std::optional<std::string>& title)
{
    m_txtFinishTitle->setText(QString::fromStdString(title.value_or(m_strFinishTitle)));
}

void QVContinueScanInfoView::setFinishMessage(const std::optional<std::string>& message)
{
    m_txtFinishMsg->setText(QString::fromStdString(message.value_or(m_strFinishMsg)));
}

void QVContinueScanInfoView::setFinishIcon(const QImage& icon)
{
    // A null image selects the stock finish picture.
    m_viewFinishIcon->setPixmap(QPixmap::fromImage(icon.isNull() ? LoadWindowPicture("FinishScanIcon") : icon));
}

void QVContinueScanInfoView::setDeviceTexts(const std::string& otherDevice)
{
    const std::optional<std::string> title = FindLocalizedString("ContinueScanDevChangeTitle");
    const std::optional<std::string> context = FindLocalizedString("ContinueScanDevChangeContext");
    if (title)
        m_txtSelectDeviceTitle->setText(QString::fromStdString(FillFormat(*title, {otherDevice})));
    if (!context)
        return;
    const QString text = QString::fromStdString(FillFormat(*context, {otherDevice, otherDevice}));
    // The compact panel gives the second line no height, so its text goes to the title's tool tip,
    // which removeFromHost clears.
    if (m_bAbstractView)
        m_txtSelectDeviceTitle->setToolTip(text);
    else
        m_txtSelectDeviceContext->setText(text);
}

void QVContinueScanInfoView::setEditTips() { Tip(m_txtEditTips, "EditImageTipContext"); }
void QVContinueScanInfoView::setSaveTips() { Tip(m_txtSaveTips, "SaveImageTipConext"); }
void QVContinueScanInfoView::setTimerScanPauseTips() { Tip(m_txtTimerScanPause, "ToPauseTimerScanTips"); }
void QVContinueScanInfoView::setTimerScanStopTips() { Tip(m_txtTimerScanStop, "ToStopTimerScanTips"); }

void QVContinueScanInfoView::removeFromHost()
{
    // Only the tips and the visibility change; parent, texts and icons stay, so the panel can be
    // shown again.
    for (QLabel* l : {m_txtSelectDeviceTitle, m_txtEditTips, m_txtSaveTips, m_txtTimerScanPause, m_txtTimerScanStop})
        l->setToolTip(QString());
    hide();
}

} // namespace qv::ui
