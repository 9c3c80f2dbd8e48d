/*
 * Lets the user choose between two crop modes while previewing the pages each gives, then passes
 * the choice to the host. The form is built by a registered factory and its widgets are found
 * again by object name. A choice from an item or arrow key goes through setCropMode(), which
 * refreshes the texts, the strip and the tab order. OK and Finish close the window before they
 * apply the mode and go on; a close request only opens a question sheet, whose answer arrives in
 * sheetWindowAction().
 */
#include "ui/scan/QVScanCropModeSelectionWndController.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "core/apps/ImageConfirmCodes.h"
#include "ui/scan/CropWindowHost.h"
#include "ui/scan/QVScanCropModeSelectItemView.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kForm = "QVScanMultiCropModeSelectionWnd";
constexpr uint32_t kSheetDeleteQuestion = 1;
// The frame in the application-wide settings, whole points.
constexpr int kFrameWidth = 121, kFrameHeight = 122, kFrameX = 123, kFrameY = 124;
// sheetWindowAction() compares the pressed button with these; it has no branch for kCancel, so
// that answer just ends the sheet and leaves the window open.
enum Answer { kYes = 0, kCancel = 1, kNo = 2 };

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

QLabel* Label(QWidget* w, const char* name, const char* accessibleKey)
{
    auto* l = new QLabel(w);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAccessibleName(Text(accessibleKey));
    return l;
}

QPushButton* Button(QWidget* w, const char* name, const char* key)
{
    auto* b = new QPushButton(Text(key), w);
    b->setObjectName(name);
    b->setAccessibleName(b->text());
    return b;
}

// Builds the form without any behaviour. The object names are the only link to the controller,
// whose constructor looks them up and uses the results directly, so a name has to change in both
// places.
QWidget* MakeForm()
{
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName(kForm);
    w->setWindowTitle(Text("KyrQvMon"));
    w->setAccessibleName(Text("Crop_Select_Title"));
    w->setMinimumSize(640, 520);
    auto* title = Label(w, "m_errorMsgTitleView", "Crop_Select_Title");
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title->setFont(big);
    auto* strip = new QVScanWindowScrollerViewW730(w);
    strip->setObjectName("m_ssWndScrollerView");
    strip->setAccessibleName(Text("CropSelectStripAccessible"));
    auto* counts = new QHBoxLayout;
    counts->addWidget(Label(w, "m_txtSheetsCount", "CropSelectSheetsCount"));
    counts->addWidget(Label(w, "m_txtPagesCount", "CropSelectPagesCount"));
    counts->addStretch(1);
    auto* box = new QWidget(w);
    box->setObjectName("m_CropSelectBox");
    // A plain child widget paints no background of its own; without this the white set below would
    // not show.
    box->setAutoFillBackground(true);
    QPalette white = box->palette();
    white.setColor(QPalette::Window, Qt::white);
    box->setPalette(white);
    auto* grid = new QGridLayout(box);
    auto* cut = new QVScanCropModeSelectItemView(box);
    cut->setObjectName("m_CropSelectItemMultiCrop");
    auto* book = new QVScanCropModeSelectItemView(box);
    book->setObjectName("m_CropSelectItemBookHosei");
    auto* picture = Label(box, "m_imgCropMode", "CropSelectPictureAccessible");
    picture->setMinimumSize(160, 110);
    picture->setAlignment(Qt::AlignCenter);
    grid->addWidget(cut, 0, 0);
    grid->addWidget(book, 1, 0);
    // The picture spans both rows beside the two items, and the text column after it takes the
    // spare width.
    grid->addWidget(picture, 0, 1, 2, 1);
    auto* method = Label(box, "m_txtCropModeMsg", "MultiCrop_Select_Method");
    auto* detail = Label(box, "m_txtDoCropDetail", "MultiCrop_Select_Detail");
    grid->addWidget(method, 0, 2);
    grid->addWidget(detail, 1, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(w, "m_btnHelp", "CropHelpButton"));
    buttons->addStretch(1);
    buttons->addWidget(Button(w, "m_btnFinish", "CropSelectFinish"));
    buttons->addWidget(Button(w, "m_btnOk", "CropSelectOK"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(title);
    layout->addWidget(strip, 1);
    layout->addLayout(counts);
    layout->addWidget(box);
    layout->addLayout(buttons);
    return w;
}

} // namespace

void QVScanCropModeSelectionWndController::RegisterForm() { RegisterWindowForm(kForm, MakeForm); }

// The comma expression registers the form before the base constructor receives its name, so the
// factory is known by the time it is asked for.
QVScanCropModeSelectionWndController::QVScanCropModeSelectionWndController(CropWindowHost& host)
    : QVMonitorWndController((RegisterForm(), std::string(kForm))), m_host(host),
      m_pSheetWndCtl(app::QVSheetWndController::initWithObserver(this))
{
    // Without a window the widget pointers stay null and nothing is connected; openWindow()
    // reaches them only after open() returned 0.
    QWidget* w = window();
    if (!w)
        return;
    m_txtTitle = w->findChild<QLabel*>("m_errorMsgTitleView");
    m_ssWndScrollerView = w->findChild<QVScanWindowScrollerViewW730*>("m_ssWndScrollerView");
    m_btnOk = w->findChild<QPushButton*>("m_btnOk");
    m_btnFinish = w->findChild<QPushButton*>("m_btnFinish");
    m_btnHelp = w->findChild<QPushButton*>("m_btnHelp");
    m_txtPagesCount = w->findChild<QLabel*>("m_txtPagesCount");
    m_txtSheetsCount = w->findChild<QLabel*>("m_txtSheetsCount");
    m_txtCropModeMsg = w->findChild<QLabel*>("m_txtCropModeMsg");
    m_imgCropMode = w->findChild<QLabel*>("m_imgCropMode");
    m_txtDoCropDetail = w->findChild<QLabel*>("m_txtDoCropDetail");
    m_itemCut = w->findChild<QVScanCropModeSelectItemView*>("m_CropSelectItemMultiCrop");
    m_itemBook = w->findChild<QVScanCropModeSelectItemView*>("m_CropSelectItemBookHosei");
    QObject::connect(m_btnOk, &QPushButton::clicked, this, [this] { okAction(); });
    QObject::connect(m_btnFinish, &QPushButton::clicked, this, [this] { finishAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, this, [this] { helpAction(); });
    for (QVScanCropModeSelectItemView* item : {m_itemCut, m_itemBook})
        item->setOnChosen([this](int mode) { setCropMode(mode); });
    // Key presses go to the focused child first, so the filter is put on the window and on each
    // child present now; otherwise a focused button could take Return or an arrow key before
    // eventFilter() sees it. Widgets created later, such as page previews, are not covered by this
    // loop.
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Defined here because the header only forward-declares the sheet controller, and unique_ptr needs
// the full type to delete it.
QVScanCropModeSelectionWndController::~QVScanCropModeSelectionWndController() = default;

// Prepares the window completely before showing it: texts and items, buttons, tab order, previews,
// then flags and frame. A non-zero result of open() is handed back and nothing else is touched.
int QVScanCropModeSelectionWndController::openWindow()
{
    if (const int rc = open(); rc != 0)
        return rc;
    m_txtTitle->setText(Text("Crop_Select_Title"));
    // The CropMode strings are what the items later report to setCropMode(), so they must stay the
    // numbers item() and the mode tests use: 0 for cut, 1 for book.
    m_itemCut->setViewInfo({{"PaperType", LocalizedString("CropSelectItemViewPaperTypeCut")},
                            {"PaperTypeIcon", "icn_cutPaper"},
                            {"CropMode", "0"}});
    m_itemBook->setViewInfo({{"PaperType", LocalizedString("CropSelectItemViewPaperTypeBook")},
                             {"PaperTypeIcon", "icn_book"},
                             {"CropMode", "1"}});
    updateLayoutByCropMode();
    m_btnOk->setToolTip({});
    m_btnOk->setEnabled(true);
    QPushButton* first = m_btnOk;
    // When the host's check is true, OK is disabled with a tooltip as the reason, and Finish takes
    // over as default button and first focus.
    if (m_host.eScanWithoutCorrectionCheck()) {
        m_btnOk->setEnabled(false);
        m_btnOk->setToolTip(Text("CropModeSelect_CheckCorrect_Tip"));
        first = m_btnFinish;
    }
    first->setDefault(true);
    (first == m_btnOk ? m_btnFinish : m_btnOk)->setDefault(false);
    rebuildNextKeyViewConnection();
    m_ssWndScrollerView->setScrollViewMinWidth(m_ssWndScrollerView->width() / 2);
    updatePreviewImages();
    // The choice floats above the other windows; the flag is set before the frame is
    // restored, since changing a window's flags re-creates it.
    window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    readConfig();
    window()->show();
    window()->raise();
    first->setFocus();
    // Set last: eventFilter() and Close() act only while isWindowOpenning() is true, so events
    // during the preparation are not taken for the user's.
    setWindowOpened(true);
    return 0;
}

// Refills the strip for the mode in m_nTmpCropMode, not m_nCropMode, so setCropMode() has to copy
// the new mode over before calling this.
void QVScanCropModeSelectionWndController::updatePreviewImages()
{
    // The sheets are fetched from the host once and kept, so switching modes reuses them and only
    // the page images are loaded again.
    if (!m_arrScanedImages)
        m_arrScanedImages = m_host.sheets();
    m_ssWndScrollerView->resetScrollView();
    m_shown.clear();
    m_pages = 0;
    // Only book mode with divide type 2 turns the pages round, and within each sheet, not across
    // sheets: {a, b}, {c, d} is shown as b, a, d, c.
    const bool reversed = m_nTmpCropMode == 1 && m_host.bookDivideType() == 2;
    for (const auto& sheet : *m_arrScanedImages) {
        const std::vector<QV_CROP_IMAGE*>& list = m_nTmpCropMode == 1 ? sheet->arrBackPageImg : sheet->arrFacePageImg;
        // A copy is reversed, so the sheet's own list keeps its order for the next refill.
        std::vector<QV_CROP_IMAGE*> order(list.begin(), list.end());
        if (reversed)
            std::reverse(order.begin(), order.end()); // the right page first
        for (const QV_CROP_IMAGE* page : order) {
            // Counted before the tests below: a sheet of three pages of which one file cannot be
            // read adds 3 to the page count but two entries to m_shown.
            ++m_pages;
            if (!page)
                continue;
            const QImage image(QString::fromStdString(page->urlIMFRImage.string()));
            if (image.isNull())
                continue; // counted, not shown
            if (QVScanImagePreviewW730* v = m_ssWndScrollerView->addPlainView(true)) {
                v->setViewImage(image, 0);
                m_shown.push_back(page->urlIMFRImage);
            }
        }
    }
    // Counts each sheet, even one with no page in the list of this mode.
    m_sheetCount = int(m_arrScanedImages->size());
    m_txtSheetsCount->setText(QString::fromStdString(
        FillFormat(LocalizedString("CropSelectSheetsCount"), {std::to_string(m_sheetCount)})));
    m_txtPagesCount->setText(
        QString::fromStdString(FillFormat(LocalizedString("CropSelectPagesCount"), {std::to_string(m_pages)})));
    m_ssWndScrollerView->setMouseEffect(true);
}

// Follows m_nCropMode. A picture or text that cannot be found leaves what the label showed before,
// so the area does not go blank.
void QVScanCropModeSelectionWndController::updateLayoutByCropMode()
{
    m_itemCut->setViewSelected(m_nCropMode != 1);
    m_itemBook->setViewSelected(m_nCropMode == 1);
    const QPixmap picture(
        QString::fromStdString(BundleFile(m_nCropMode == 1 ? "Pictures/img_book.png" : "Pictures/img_cutPaper.png").string()));
    if (!picture.isNull())
        m_imgCropMode->setPixmap(picture.scaled(m_imgCropMode->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (auto method = FindLocalizedString(m_nCropMode == 1 ? "BookHosei_Select_Method" : "MultiCrop_Select_Method"))
        m_txtCropModeMsg->setText(QString::fromStdString(*method));
    if (auto detail = FindLocalizedString(m_nCropMode == 1 ? "BookHosei_Select_Detail" : "MultiCrop_Select_Detail"))
        m_txtDoCropDetail->setText(QString::fromStdString(*detail));
}

// Makes the tab order chosen item, Help, OK, Finish. It has to run after each mode change, because
// the item that starts the chain changes with the mode.
void QVScanCropModeSelectionWndController::rebuildNextKeyViewConnection()
{
    QVScanCropModeSelectItemView* chosen = item(m_nCropMode);
    QVScanCropModeSelectItemView* other = item(m_nCropMode == 1 ? 0 : 1);
    // Only the chosen item is in the loop; the arrow keys move between the two.
    other->setFocusPolicy(Qt::ClickFocus);
    chosen->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(chosen, m_btnHelp);
    QWidget::setTabOrder(m_btnHelp, m_btnOk);
    QWidget::setTabOrder(m_btnOk, m_btnFinish);
}

void QVScanCropModeSelectionWndController::setCropMode(int mode)
{
    // Any value other than 1 becomes 0, so the mode is a valid choice for item() and the texts.
    m_nCropMode = mode == 1 ? 1 : 0;
    // m_nTmpCropMode holds the mode the strip was last filled for. Going from 0 to 1 finds 1
    // against 0, updates the layout, copies the 1 and refills; a second click on the same item
    // finds them equal and skips the costly image loading.
    if (m_nCropMode != m_nTmpCropMode) {
        updateLayoutByCropMode();
        m_nTmpCropMode = m_nCropMode;
        updatePreviewImages();
    }
    rebuildNextKeyViewConnection();
    // removeFrameOfSubviews: no page stays highlighted.
    m_ssWndScrollerView->setAllSubviewsFrame(false);
    m_ssWndScrollerView->setCurrentSelectedPage(-1);
    // The focus follows the choice because eventFilter() accepts an arrow key only while the
    // chosen item has it; without this a second arrow press would do nothing.
    item(m_nCropMode)->setFocus(Qt::OtherFocusReason);
}

// Reached through OK, Finish and the sheet's No. Deleting the scan, or closeWindow(), leaves the
// host without the new mode.
void QVScanCropModeSelectionWndController::ApplyChoice()
{
    m_host.setCropModeForQVCrop(m_nCropMode);
    m_host.setPlistByModeForCrop(0);
}

void QVScanCropModeSelectionWndController::okAction()
{
    // The method is public, so a direct call must respect the disabled state just as a click does.
    if (!m_btnOk->isEnabled())
        return;
    const auto files = m_host.cropInfoFiles();
    Close();
    ApplyChoice();
    // The confirmation gets the mode as text counted from one: cut, mode 0, is "1" and book, mode
    // 1, is "2". A non-zero return means it did not start, and the job ends with the matching
    // error.
    if (const uint32_t launched = m_host.launchImgConfirm(files, m_nCropMode == 1 ? "2" : "1"); launched != 0)
        m_host.endJobWithResult(ImageConfirmLaunchError(launched));
}

void QVScanCropModeSelectionWndController::finishAction()
{
    Close();
    ApplyChoice();
    // 0 goes on to combine the images, while 1 ends the scan directly without that step.
    switch (m_host.checkImageCombine(false)) {
    case 0: m_host.startImageCombine(); break;
    case 1: m_host.finishScan(false, false, true); break;
    default: break; // the error is already posted
    }
}

void QVScanCropModeSelectionWndController::helpAction() { m_host.openHelp("CropSelectWndHelpURL"); }

bool QVScanCropModeSelectionWndController::isChildWindowOpenning() const
{
    return m_pSheetWndCtl && m_pSheetWndCtl->isWindowOpenning();
}

void QVScanCropModeSelectionWndController::endChildWindow()
{
    if (isChildWindowOpenning())
        m_pSheetWndCtl->endSheet();
}

// Returns false on every path, so the caller never closes the window itself; the closing happens
// later in sheetWindowAction(), once the user has answered.
bool QVScanCropModeSelectionWndController::windowShouldClose(app::QVMonitorWndController*)
{
    // A further close request while the question is up is dropped, so a second sheet is not
    // opened.
    if (isChildWindowOpenning())
        return false;
    if (!m_pSheetWndCtl || !window() || m_pSheetWndCtl->openWindow(kSheetDeleteQuestion) != 0) {
        app::MsgAlert("Show Message Failed!", "System Error Occured!", -50);
        return false;
    }
    const std::string question = LocalizedString("DeleteConfirmMsg");
    const std::string none;
    m_pSheetWndCtl->setText(&question, &none);
    m_pSheetWndCtl->setButton(0, 2, true, false, false);
    m_pSheetWndCtl->setButton(1, 1, true, true, true);
    m_pSheetWndCtl->setButton(2, 3, true, false, false);
    m_pSheetWndCtl->showWindow(window());
    return false;
}

// The sheet is ended before the answer is acted on, so it is not left open over a window that is
// about to hide. Yes closes and finishes the scan directly; No takes the same path as the Finish
// button.
void QVScanCropModeSelectionWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    if (m_pSheetWndCtl)
        m_pSheetWndCtl->endSheet();
    if (button == kYes) {
        Close();
        m_host.finishScan(true, false, true);
    } else if (button == kNo) {
        finishAction();
    }
}

// Handles keys for the whole window, but not while the sheet is open, so that the sheet gets its
// own Return and Escape. Returning true stops the event from reaching the focused widget.
bool QVScanCropModeSelectionWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isWindowOpenning() && !isChildWindowOpenning()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        switch (key) {
        // This holds whichever widget has the focus: Return on the focused Help button still
        // presses OK. With OK disabled, its click() would do nothing, so Finish is pressed
        // instead.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            (m_btnOk->isEnabled() ? m_btnOk : m_btnFinish)->click();
            return true;
        case Qt::Key_Escape:
            windowShouldClose(this);
            return true;
        // Up leaves the lower item, book, for the upper one, and Down does the reverse. At the end
        // of the pair, or with the focus elsewhere, the key falls through to normal handling.
        case Qt::Key_Up:
            if (m_nCropMode == 1 && m_itemBook->hasFocus()) {
                setCropMode(0);
                return true;
            }
            break;
        case Qt::Key_Down:
            if (m_nCropMode == 0 && m_itemCut->hasFocus()) {
                setCropMode(1);
                return true;
            }
            break;
        default: break;
        }
    }
    // A close from the window system is turned into the question. After Close() has cleared the
    // opened state, the event is no longer held back here.
    if (event->type() == QEvent::Close && watched == window() && isWindowOpenning()) {
        event->ignore();
        windowShouldClose(this);
        return true;
    }
    return QVMonitorWndController::eventFilter(watched, event);
}

int QVScanCropModeSelectionWndController::readConfig()
{
    QWidget* w = window();
    QRect frame = w->geometry();
    const int width = m_host.mainSetting(kFrameWidth), height = m_host.mainSetting(kFrameHeight);
    const int x = m_host.mainSetting(kFrameX), y = m_host.mainSetting(kFrameY);
    // One saved dimension is enough; the other is raised to the minimum. A saved 800 by 0 with the
    // form's minimum of 640 by 520 gives 800 by 520. The size comes first because centring depends
    // on it.
    if (width > 0 || height > 0)
        frame.setSize(QSize(std::max(width, w->minimumWidth()), std::max(height, w->minimumHeight())));
    // The window's own place is the middle of the screen; a saved x or y replaces it.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        frame = CentredFrame(frame, primary->availableGeometry());
    // Each coordinate is taken on its own; a negative one keeps the centred value.
    if (x >= 0)
        frame.moveLeft(x);
    if (y >= 0)
        frame.moveTop(y);
    // A saved place off every screen (a display since removed or made smaller) is not kept.
    const QScreen* holder = QGuiApplication::screenAt(frame.center());
    // With the centre on no screen, the frame is checked against the primary one.
    if (!holder)
        holder = primary;
    if (holder && !holder->availableGeometry().contains(frame)) {
        const QRect area = holder->availableGeometry();
        frame = CentredFrame(frame, area);
        // Larger than the screen: its title bar stays reachable.
        frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
    }
    w->setGeometry(frame);
    return 0;
}

int QVScanCropModeSelectionWndController::saveConfig()
{
    const QRect frame = window()->geometry();
    m_host.setMainSetting(kFrameWidth, frame.width());
    m_host.setMainSetting(kFrameHeight, frame.height());
    m_host.setMainSetting(kFrameX, frame.x());
    m_host.setMainSetting(kFrameY, frame.y());
    return 0;
}

// The guard makes a second call harmless, so callers need not check: after Yes or No the window is
// closed and saved once. The opened state is cleared before hiding, so eventFilter() no longer
// treats events as requests from the user. The host is told last, when the window is already
// hidden.
void QVScanCropModeSelectionWndController::Close()
{
    if (!isWindowOpenning())
        return;
    setWindowOpened(false);
    saveConfig();
    window()->hide();
    m_host.setWindowTypeWhenWindowClose();
}

// Closes without the question and without applying the mode.
void QVScanCropModeSelectionWndController::closeWindow() { Close(); }

} // namespace qv::ui
