/*
 * Builds the controls of both window layouts once, as children that Qt deletes with the form, and
 * places them by hand from the window's size and the length of the texts. The constructor creates
 * them without a position, then relayout() places those that sit directly on the form, shown or
 * not. A resize runs relayout() first and the resize handler after it. No Qt layout watches the
 * labels, so a new summary value or message needs another relayout() call, and so does a switch
 * between the layouts.
 */
#include "ui/scan/ScanWindowW730Form.h"

#include <QShortcut>

#include <algorithm>
#include <utility>

#include "core/Localization.h"
#include "ui/scan/PageStripRules.h"
#include "ui/scan/QVContinueScanInfoView.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVPopupButton.h"
#include "ui/scan/QVScanWindowHelpTextField.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"

namespace qv::ui {
namespace {

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

// B lets the same setup build a QVPopupButton. Push buttons in a QDialog are auto-default unless
// told otherwise, and Return would then press the one with the focus; switched off, Return is left
// to a button made the default explicitly.
template <class B = QPushButton>
B* Button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new B(parent);
    b->setText(text);
    b->setAccessibleName(name);
    b->setAutoDefault(false);
    return b;
}

QWidget* Divider(QWidget* parent, const char* name)
{
    auto* box = new QWidget(parent);
    box->setAccessibleName(name);
    box->setStyleSheet("background-color: #c8c8c8;");
    return box;
}

// The index ties these two tables to m_txtScanInfo and m_txtScanInfoTitle, and relayout() puts 0
// to 3 in the left column and 4 to 6 in the right, so a change of order has to be made in all of
// them.
constexpr const char* kCaptionKeys[7] = {"ScanInfoAppTitle",       "ScanInfoImageQualityTitle", "ScanInfoColorModeTitle",
                                         "ScanInfoScanningSideTitle", "ScanInfoFileFormatTitle", "ScanInfoPaperSizeTitle",
                                         "ScanInfoOthersTitle"};
constexpr const char* kValueNames[7] = {"Application", "Image quality", "Color mode", "Scanning side",
                                        "File format", "Paper size", "Others"};

// The heights of the fixed bands: the summary above the strip, the buttons below.
constexpr int kMargin = 20;
// The summary's height when no value wraps. The right column is the taller: 76 + 3 rows of 20 + 40
// for the counts + 2 = 178, against 76 + 4 rows of 20 + 2 = 158 on the left.
constexpr int kTopBand = 178;
// 12 above the buttons, their height of 32, and 12 below.
constexpr int kBottomBand = 56;
constexpr int kPanelWidth = 240;

} // namespace

ScanWindowW730Form::ScanWindowW730Form()
{
    setAccessibleName("Scanning");
    setWindowTitle(Text("ScanWindowTitle"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
    setSizeGripEnabled(true);

    // ---- scanning ----
    m_imgViewScanWndIcon = FormLabel(this, QRect(), QString(), "Scan icon", false);
    m_imgViewScanWndIcon->setScaledContents(true);
    m_viewScanStatus = new QVErrorMessageWndTitleView(this);
    m_viewScanStatus->setAccessibleName("Scan status");
    QFont heading = m_viewScanStatus->font();
    heading.setBold(true);
    m_viewScanStatus->setFont(heading);
    m_imgWndLine = FormLabel(this, QRect(), QString(), "Status line picture", false);
    m_imgWndLine->setScaledContents(true);
    m_txtScanMode = FormLabel(this, QRect(), QString(), "Scan mode", false);
    for (int i = 0; i < 7; ++i) {
        m_txtScanInfoTitle[size_t(i)] = FormLabel(this, QRect(), Text(kCaptionKeys[i]), kCaptionKeys[i], false);
        // A value longer than its field wraps onto more lines rather than being cut.
        m_txtScanInfo[size_t(i)] = FormLabel(this, QRect(), QString(), kValueNames[i], true);
    }
    m_txtPageCount = FormLabel(this, QRect(), "0", "Pages scanned", false);
    m_txtPageCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_txtPageCountUnit = FormLabel(this, QRect(), Text("ScanWndPageUnit"), "Page unit", false);
    m_txtSheetCount = FormLabel(this, QRect(), "0", "Sheets scanned", false);
    m_txtSheetCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_txtSheetCountUnit = FormLabel(this, QRect(), Text("ScanWndSheetUnit"), "Sheet unit", false);
    m_boxDivision = Divider(this, "Divider");
    m_boxDivision2 = Divider(this, "Lower divider");

    m_viewScanWindowScrollerView = new QVScanWindowScrollerViewW730(this);
    m_viewScanningPreview = new QVErrorMessageWndView(this);
    m_viewScanningPreview->setAccessibleName("Last scanned page");
    m_viewScanningPreview->hide();

    m_viewTimerScanBackgroundView = new QWidget(this);
    m_viewTimerScanBackgroundView->setAccessibleName("Timer scan hints");
    m_viewTimerScanDetailView = new QVContinueScanInfoView(m_viewTimerScanBackgroundView, false);
    m_viewTimerScanAbstractView = new QVContinueScanInfoView(m_viewTimerScanBackgroundView, true);
    // The views end up hidden, but the texts inside keep their own state, so showing a view later
    // brings up the pause and stop tips without further setup.
    for (QVContinueScanInfoView* v : {m_viewTimerScanDetailView, m_viewTimerScanAbstractView}) {
        v->m_txtEditTips->hide();
        v->m_txtSaveTips->hide();
        v->m_txtTimerScanPause->show();
        v->m_txtTimerScanStop->show();
        v->hide();
    }

    m_btnHelp = Button(this, "?", "Help");
    m_btnScanCancel = Button(this, Text("ScanCancelBtn"), "Cancel");
    m_btnPauseButton = Button(this, Text("TimerScanPauseBtn"), "Pause");
    m_btnPauseButton->hide();
    // Takes the focus when the scanning layout begins, so no control is pressed by Return
    // or Space by chance; it has no look of its own.
    m_btnFirstResponder = Button(this, QString(), "Scan window");
    m_btnFirstResponder->setFlat(true);
    m_btnFirstResponder->setFixedSize(1, 1);

    // ---- continue ----
    m_imgContinueWndIcon = FormLabel(this, QRect(), QString(), "Continue icon", false);
    m_imgContinueWndIcon->setScaledContents(true);
    m_viewContinueWndTitle = new QVErrorMessageWndTitleView(this);
    m_viewContinueWndTitle->setAccessibleName("Continue title");
    m_viewContinueWndTitle->setFont(heading);
    m_txtContinueMsg = FormLabel(this, QRect(), Text("ContinueWndMSGJ2XXX"), "Continue message", true);
    m_imgViewFinishScanIcon = FormLabel(this, QRect(), QString(), "Finish icon", false);
    m_imgViewFinishScanIcon->setScaledContents(true);
    m_boxContinueDivision = Divider(this, "Continue divider");
    m_viewContinueScanInfoBaseView = new QWidget(this);
    m_viewContinueScanInfoBaseView->setAccessibleName("Next steps");
    m_viewSingleDeviceDetailInfoView = new QVContinueScanInfoView(m_viewContinueScanInfoBaseView, false);
    m_viewSingleDeviceAbstractInfoView = new QVContinueScanInfoView(m_viewContinueScanInfoBaseView, true);
    m_viewDetailInfoView = new QVContinueScanInfoView(m_viewContinueScanInfoBaseView, false);
    m_viewAbstractInfoView = new QVContinueScanInfoView(m_viewContinueScanInfoBaseView, true);
    // Of the four views, this pair alone is given the device choice here; the abstract one gets
    // its icon and title but not the context text.
    for (QVContinueScanInfoView* v : {m_viewDetailInfoView, m_viewAbstractInfoView}) {
        v->m_viewSelectDeviceIcon->show();
        v->m_txtSelectDeviceTitle->show();
        v->m_txtSelectDeviceContext->setVisible(!v->isAbstractView());
    }
    m_btnMultiDevContinueScanButton = Button<QVPopupButton>(this, Text("ContinueScanBtnTitle"), "Continue with");
    m_btnMultiDevContinueScanButton->hide();
    m_btnContinue = Button<QVPopupButton>(this, Text("ContinueScanBtnTitle"), "Continue");
    m_btnFinish = Button(this, Text("FinishScanBtnTitle"), "Finish");
    m_btnContinueFirstResponder = Button(this, QString(), "Continue window");
    m_btnContinueFirstResponder->setFlat(true);
    m_btnContinueFirstResponder->setFixedSize(1, 1);
    m_txtTrouble = new QVScanWindowHelpTextField(this);
    m_txtTrouble->setLinkText(Text("ContinueScanHelpLink"));
    m_txtTrouble->setAccessibleName("Help on continuing");

    // Tab order: the strip, then the buttons left to right, then the help.
    setTabOrder(m_viewScanWindowScrollerView, m_btnContinue);
    setTabOrder(m_btnContinue, m_btnFinish);
    setTabOrder(m_btnFinish, m_btnScanCancel);
    setTabOrder(m_btnScanCancel, m_btnHelp);
    setTabOrder(m_btnHelp, m_txtTrouble);
    // The arrows move the strip's selection whichever control has the focus.
    const std::pair<Qt::Key, uint16_t> arrows[] = {
        {Qt::Key_Up, kUpArrow}, {Qt::Key_Down, kDownArrow}, {Qt::Key_Left, kLeftArrow}, {Qt::Key_Right, kRightArrow}};
    // The init-capture copies the character, as the loop's binding is gone when the key is
    // pressed. onArrow is looked up at each press, so it can be set after construction or left
    // empty.
    for (const auto& [key, c] : arrows) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, c = c] {
            if (onArrow)
                onArrow(c);
        });
    }
    relayout();
}

// Chains neighbours: {a, b, c} gives setTabOrder(a, b) and then (b, c). Qt puts the second control
// right after the first, so the pairs must run front to back. A list of none or one changes
// nothing.
void ScanWindowW730Form::SetKeyOrder(std::initializer_list<QWidget*> order)
{
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Works from the top down: the wrapped summary fixes the scanning band, the band sets the minimum
// height, and the strip gets what remains above the bottom band. The two layouts share places,
// Cancel with Finish and Pause with Continue, so the controls of one have to be hidden while the
// other shows.
void ScanWindowW730Form::relayout()
{
    const int w = width();
    int h = height();
    const int inner = w - 2 * kMargin;
    // top: icon, status, line, mode line, summary in two columns, counts
    m_imgViewScanWndIcon->setGeometry(kMargin, 10, 32, 32);
    m_viewScanStatus->setGeometry(kMargin + 42, 8, inner - 42, 36);
    m_imgWndLine->setGeometry(kMargin, 46, inner, 3);
    m_txtScanMode->setGeometry(kMargin, 54, inner, 18);
    const int col = inner / 2;
    // Each row of the summary is as tall as its value's text; the counts follow the right
    // column, and the band ends below the taller column.
    int bottom[2] = {76, 76};
    for (int i = 0; i < 7; ++i) {
        const int side = i < 4 ? 0 : 1;
        const int x = kMargin + side * col;
        const int y = bottom[side];
        const int valueWidth = col - 118;
        // The floor of 18 keeps the row of an empty value as high as its caption. At the minimum
        // width a value has 280 - 118 = 162 to wrap in.
        const int valueHeight = std::max(18, m_txtScanInfo[size_t(i)]->heightForWidth(valueWidth));
        m_txtScanInfoTitle[size_t(i)]->setGeometry(x, y, 110, 18);
        m_txtScanInfo[size_t(i)]->setGeometry(x + 112, y, valueWidth, valueHeight);
        bottom[side] = y + valueHeight + 2;
    }
    const int counts = bottom[1];
    m_txtPageCount->setGeometry(kMargin + col + 112, counts, 50, 18);
    m_txtPageCountUnit->setGeometry(kMargin + col + 166, counts, 60, 18);
    m_txtSheetCount->setGeometry(kMargin + col + 112, counts + 20, 50, 18);
    m_txtSheetCountUnit->setGeometry(kMargin + col + 166, counts + 20, 60, 18);
    bottom[1] = counts + 40;
    // If one value in the right column is 36 high instead of 18, the counts move to 154 and the
    // column ends at 194, so the band grows to 196 and the minimum height to 404 + 18 = 422.
    const int scanningBand = std::max({kTopBand, bottom[0] + 2, bottom[1] + 2});
    m_boxDivision->setGeometry(kMargin, scanningBand - 2, inner, 1);
    // A summary that wraps takes its lines from the window, not from the strip: the strip
    // keeps the height of a whole row of pages.
    const int minHeight = kMinHeight + (scanningBand - kTopBand);
    // Raising the minimum can enlarge the window at once and re-enter through resizeEvent(); the
    // inner call finds the minimum already set and goes no deeper. The height is read again
    // because h may now be too small. A shorter summary lowers the minimum but does not shrink the
    // window.
    if (minimumHeight() != minHeight) {
        setMinimumHeight(minHeight);
        h = height();
    }

    // The continue layout's top: the message as tall as its text, the finish icon right of it.
    // Its band ends below them, so the strip takes the room the summary has while scanning.
    const bool continueShown = !m_viewContinueScanInfoBaseView->isHidden();
    const int msgWidth = inner - 42;
    const int msgHeight = std::max(18, m_txtContinueMsg->heightForWidth(msgWidth));
    m_imgContinueWndIcon->setGeometry(kMargin, 10, 32, 32);
    m_viewContinueWndTitle->setGeometry(kMargin + 42, 8, inner - 42, 36);
    m_txtContinueMsg->setGeometry(kMargin, 54, msgWidth, msgHeight);
    m_imgViewFinishScanIcon->setGeometry(w - kMargin - 32, 50, 32, 32);
    // Under a one-line message the finish icon reaches lower, 82 against 72, so the band is 96
    // instead of at least 178. continueShown comes from isHidden(), since isVisible() would be
    // false until the form itself is on the screen.
    const int topBand = continueShown ? std::max(54 + msgHeight, 50 + 32) + 14 : scanningBand;
    m_boxContinueDivision->setGeometry(kMargin, topBand - 2, inner, 1);

    // the strip in the middle
    const int stripHeight = std::max(60, h - topBand - kBottomBand);
    // The panel and its gap narrow the strip in the continue layout alone: at the minimum width
    // 560 - 250 = 310, against the full 560 while scanning.
    const int panelRoom = continueShown ? kPanelWidth + 10 : 0;
    const QRect strip(kMargin, topBand + 4, inner - panelRoom, stripHeight - 8);
    m_viewScanWindowScrollerView->setGeometry(strip);
    m_viewScanningPreview->setGeometry(strip);
    m_viewContinueScanInfoBaseView->setGeometry(w - kMargin - kPanelWidth, topBand + 4, kPanelWidth, stripHeight - 8);
    m_viewTimerScanBackgroundView->setGeometry(w - kMargin - kPanelWidth, topBand + 4, kPanelWidth, stripHeight - 8);
    m_boxDivision2->setGeometry(kMargin, h - kBottomBand + 2, inner, 1);

    // the bottom: help at the left, the buttons at the right
    const int by = h - kBottomBand + 12;
    m_btnHelp->setGeometry(kMargin, by + 2, 28, 28);
    m_txtTrouble->setGeometry(kMargin + 36, by + 6, 180, 20);
    m_btnScanCancel->setGeometry(w - kMargin - 120, by, 120, 32);
    m_btnPauseButton->setGeometry(w - kMargin - 250, by, 120, 32);
    m_btnFinish->setGeometry(w - kMargin - 120, by, 120, 32);
    m_btnContinue->setGeometry(w - kMargin - 250, by, 120, 32);
    // Ends 130 short of the right margin, as Continue does, which leaves 10 before Finish.
    m_btnMultiDevContinueScanButton->setGeometry(w - kMargin - 330, by, 200, 32);
    m_btnFirstResponder->move(0, 0);
    m_btnContinueFirstResponder->move(0, 0);
}

// Just 1 takes the singular unit; 0 reads as a plural, in step with the text the constructor
// starts with.
void ScanWindowW730Form::showPageCount(uint32_t pages)
{
    m_txtPageCount->setText(QString::number(pages));
    m_txtPageCountUnit->setText(Text(pages == 1 ? "ScanWndPageUnitOne" : "ScanWndPageUnit"));
}

void ScanWindowW730Form::showSheetCount(uint32_t sheets)
{
    m_txtSheetCount->setText(QString::number(sheets));
    m_txtSheetCountUnit->setText(Text(sheets == 1 ? "ScanWndSheetUnitOne" : "ScanWndSheetUnit"));
}

// The handler comes after relayout() so that it finds the new positions. It also runs for a resize
// that relayout() itself causes by raising the minimum height.
void ScanWindowW730Form::resizeEvent(QResizeEvent* e)
{
    ScanWindowForm::resizeEvent(e);
    relayout();
    if (onResized)
        onResized();
}


} // namespace qv::ui
