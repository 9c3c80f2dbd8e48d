/*
 * Shows the scanned pages as a scrolling grid of page views that fills during a scan and can be
 * rebuilt from the host's sheet records. New views come from AddNew at the end or InsertNew in the
 * middle. Images then go into the first view still in scanning status, and resetSubviewLayout
 * places the views. Selection is held as a page number rather than an index, so numbering must
 * stay right through each insert and removal. m_bNeedReplaceImage and m_iInsertIndex carry state
 * from one image call to the next, so the order of those calls matters.
 */
#include "ui/scan/QVScanWindowScrollerViewW730.h"

#include <QScrollBar>
#include <QStyle>

#include <cstdio>

#include "core/Localization.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/ScanWindowHost.h"
#include "ui/scan/ScanWindowRules.h"

namespace qv::ui {
namespace {

const QColor kGrey = QColor::fromRgbF(0.573f, 0.573f, 0.573f);
constexpr int kMultiCropKey = 33; // "Multi crop"
constexpr int kPageSizeKey = 26;  // "Page Size Code" of the sheet-fed family
constexpr int kOldestDropped = 50;

// Both forms give the same result: prefix "ScanImg" with n = 7 yields "ScanImg07", since the
// ".png" written for the png form is cut off again. "%.2d" pads to two digits.
std::string FrameName(const char* prefix, int n, bool png)
{
    char name[64];
    std::snprintf(name, sizeof name, png ? "%s%.2d.png" : "%s%.2d", prefix, n);
    std::string s(name);
    // The picture loader adds the type itself.
    if (png && s.size() > 4)
        s.resize(s.size() - 4);
    return s;
}

} // namespace

// The scroll area takes ownership of the content widget. Automatic resizing is off because
// resetSubviewLayout sets the content size itself. The viewport gets the same grey, so space
// beside or below the content does not stand out.
QVScanWindowScrollerViewW730::QVScanWindowScrollerViewW730(QWidget* parent) : QScrollArea(parent)
{
    setAccessibleName("Scanned pages");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    m_viewContentView = new QWidget;
    m_viewContentView->setAccessibleName("Page views");
    m_viewContentView->setAutoFillBackground(true);
    QPalette pal = m_viewContentView->palette();
    pal.setColor(QPalette::Window, kGrey);
    m_viewContentView->setPalette(pal);
    setWidget(m_viewContentView);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(pal);
}

// The page views are children of the content widget, so Qt deletes them with it; the list holds
// plain pointers.
QVScanWindowScrollerViewW730::~QVScanWindowScrollerViewW730() = default;

// The first non-null host stays for good; later calls change nothing.
void QVScanWindowScrollerViewW730::setUIControllerToScrollView(ScanWindowHost* host)
{
    if (!m_pUIController)
        m_pUIController = host;
}

// Without a host the type is 0, which leads the callers down their below-30 and below-40 branches.
int QVScanWindowScrollerViewW730::HardwareType() const { return m_pUIController ? m_pUIController->query(1) : 0; }
bool QVScanWindowScrollerViewW730::GapAware() const { return GapAwareNumbering(HardwareType()); }

// Returns null for an index out of range, so callers may pass subviewsCount() - 1 on an empty
// strip without a check of their own.
QVScanImagePreviewW730* QVScanWindowScrollerViewW730::viewAt(int index) const
{
    if (index < 0 || index >= subviewsCount())
        return nullptr;
    return m_arrScanPreviewList[size_t(index)];
}

// Gives -1 when there is no such view. That matches no page status and is below kViewPage, so
// status comparisons simply fail.
int QVScanWindowScrollerViewW730::viewStateOfIndexView(int index) const
{
    const QVScanImagePreviewW730* v = viewAt(index);
    return v ? v->getViewStatus() : -1;
}

int QVScanWindowScrollerViewW730::getOriginImageIndexOfSelectedView(int index) const
{
    const QVScanImagePreviewW730* v = viewAt(index);
    return v ? v->getOriginImageIndex() : -1;
}

int QVScanWindowScrollerViewW730::FirstIndexOfStatus(int status) const
{
    for (int i = 0; i < subviewsCount(); ++i)
        if (m_arrScanPreviewList[size_t(i)]->getViewStatus() == status)
            return i;
    return -1;
}

// Creates a view that is not yet in the list or numbered; the caller must do both. Its measured
// size is kept for the layout, and its clicks are routed to selectScannedImage.
QVScanImagePreviewW730* QVScanWindowScrollerViewW730::MakeView()
{
    auto* v = new QVScanImagePreviewW730(m_viewContentView);
    v->setDefaultLayoutFrame();
    m_sizeSubviewSize = v->size();
    v->onSelect = [this](QVScanImagePreviewW730*, int page) { selectScannedImage(page); };
    v->show();
    return v;
}

// Adds a view at the end, numbered one above the last. Append first clears away a trailing
// temporary view and can return null; the two plain modes skip that step, so they always return a
// view. PlainNoLimit also skips the limit check.
QVScanImagePreviewW730* QVScanWindowScrollerViewW730::AddNew(Add how)
{
    if (how == Add::Append && !m_arrScanPreviewList.empty()) {
        QVScanImagePreviewW730* last = m_arrScanPreviewList.back();
        // One placeholder at a time while a sheet-fed scanner scans.
        if (HardwareType() < 30 && last->getViewStatus() == kViewScanning)
            return nullptr;
        // A blank or A3 first-half view gives way to the next page and must go before the new
        // number is taken. With pages 1, 2 and a half numbered 3, the half is removed and the new
        // view becomes 3 again.
        if (last->getViewStatus() == kViewBlank || last->getViewStatus() == kViewA3FirstHalf) {
            last->stopViewAnimation();
            // No renumbering is needed, as nothing follows the last view.
            RemoveView(subviewsCount() - 1, false);
        } else if (last->getViewStatus() == kViewA3Whole && subviewsCount() >= 2 &&
                   viewStateOfIndexView(subviewsCount() - 2) == kViewA3FirstHalf) {
            // Once the whole spread is last, the half just before it is dropped. The spread keeps
            // its own number, and the new view counts on from that.
            RemoveView(subviewsCount() - 2, false);
        }
    }
    QVScanImagePreviewW730* v = MakeView();
    v->setPageNumber(m_arrScanPreviewList.empty() ? 1 : m_arrScanPreviewList.back()->getPageNumber() + 1);
    m_arrScanPreviewList.push_back(v);
    if (how != Add::PlainNoLimit)
        LimitCheck();
    resetSubviewLayout();
    return v;
}

// Numbers the new view from the one before it but leaves the views after it alone, so the caller
// must follow with Renumber(+1). The limit check may delete the new view before it is returned, so
// callers look it up in the list before using it.
QVScanImagePreviewW730* QVScanWindowScrollerViewW730::InsertNew(int index)
{
    QVScanImagePreviewW730* v = MakeView();
    auto numberBefore = [this](int i) {
        if (!GapAware())
            return m_arrScanPreviewList[size_t(i)]->getPageNumber() + 1;
        // Gap-aware types can have views without a number, so this walks back to the nearest
        // positive one. With numbers 1, 2, 0 before the insert point, the new view gets 3.
        for (int k = i; k >= 0; --k)
            if (m_arrScanPreviewList[size_t(k)]->getPageNumber() > 0)
                return m_arrScanPreviewList[size_t(k)]->getPageNumber() + 1;
        return 1;
    };
    if (m_arrScanPreviewList.empty() || index <= 0) {
        v->setPageNumber(1);
        m_arrScanPreviewList.insert(m_arrScanPreviewList.begin(), v);
    } else if (index >= subviewsCount()) {
        v->setPageNumber(numberBefore(subviewsCount() - 1));
        m_arrScanPreviewList.push_back(v);
    } else {
        v->setPageNumber(numberBefore(index - 1));
        m_arrScanPreviewList.insert(m_arrScanPreviewList.begin() + index, v);
    }
    LimitCheck();
    resetSubviewLayout();
    return v;
}

// Past kMaxViews, drops kOldestDropped views from the front in one go. The remaining pages keep
// their numbers, so the strip then starts above page 1.
void QVScanWindowScrollerViewW730::LimitCheck()
{
    if (subviewsCount() <= kMaxViews)
        return;
    for (int i = 0; i < kOldestDropped && !m_arrScanPreviewList.empty(); ++i) {
        QVScanImagePreviewW730* v = m_arrScanPreviewList.front();
        // A selection on a dropped page moves to the next one, which may be dropped in turn. With
        // pages from 1 and page 10 selected, dropping 50 leaves the selection on 51.
        if (v->getPageNumber() == m_iCurrentSelectPage && m_iCurrentSelectPage > 0)
            m_iCurrentSelectPage += 1;
        v->stopViewAnimation();
        m_arrScanPreviewList.erase(m_arrScanPreviewList.begin());
        delete v;
        // The insert position is an index, so it shifts down with each view removed in front of
        // it.
        if (m_iInsertIndex > 0)
            --m_iInsertIndex;
    }
    resetSubviewLayout();
}

// Shifts the positive page numbers from fromIndex on; views numbered 0 stay as they are. A
// negative start counts as 0, and a start past the end does nothing.
void QVScanWindowScrollerViewW730::Renumber(int fromIndex, int delta)
{
    for (int i = std::max(fromIndex, 0); i < subviewsCount(); ++i) {
        QVScanImagePreviewW730* v = m_arrScanPreviewList[size_t(i)];
        if (v->getPageNumber() > 0) {
            // The label's visibility is saved and put back around setPageNumber, so renumbering
            // cannot change whether a number is shown.
            const bool shown = !v->pageNumberLabel()->isHidden();
            v->setPageNumber(v->getPageNumber() + delta);
            v->pageNumberLabel()->setVisible(shown);
        }
    }
}

// Takes the view out of the list before deleting it, so no dangling pointer stays there. It does
// not lay out the strip; that is a separate step. An index out of range is ignored.
void QVScanWindowScrollerViewW730::RemoveView(int index, bool renumber)
{
    QVScanImagePreviewW730* v = viewAt(index);
    if (!v)
        return;
    v->stopViewAnimation();
    m_arrScanPreviewList.erase(m_arrScanPreviewList.begin() + index);
    delete v;
    // The view that followed now sits at index, so renumbering starts there.
    if (renumber)
        Renumber(index, -1);
}

// flag(3) is tested first and wins over the long-page pictures, which need both a capable hardware
// type and flag(1). The frames go in from 11 down to 0.
void QVScanWindowScrollerViewW730::AddScanningFrames(QVScanImagePreviewW730* v, bool countdown)
{
    const int hw = HardwareType();
    const char* prefix = "ScanImg";
    if (m_pUIController && m_pUIController->flag(3))
        prefix = "ScanEScanImg";
    else if (LongPageCapable(hw) && m_pUIController && m_pUIController->flag(1))
        prefix = "ScanLongImg";
    for (int n = 11; n >= 0; --n)
        v->addAnimationImages(FrameName(prefix, n, countdown));
}

void QVScanWindowScrollerViewW730::createSubviewWithUIController()
{
    QVScanImagePreviewW730* v = AddNew(Add::Append);
    if (!v)
        return;
    AddScanningFrames(v, false);
    v->setAnimation();
}

void QVScanWindowScrollerViewW730::createSubviewWithUIControllerForTimerScan()
{
    QVScanImagePreviewW730* v = AddNew(Add::Append);
    if (!v)
        return;
    AddScanningFrames(v, true);
    v->setAnimationWithCountdownTime(m_iCountdownTime);
}

void QVScanWindowScrollerViewW730::createClass1SubviewWithUIController()
{
    // Plain mode never returns null, so no check is needed here, unlike with Append.
    QVScanImagePreviewW730* v = AddNew(Add::Plain);
    v->addAnimationImages("Blink_Wait_Class1_1");
    v->addAnimationImages("Blink_Wait_Class1_0");
    v->setClass1Animation();
}

QVScanImagePreviewW730* QVScanWindowScrollerViewW730::addPlainView(bool limitCheck)
{
    return AddNew(limitCheck ? Add::Plain : Add::PlainNoLimit);
}

// Inserts a scanning view and moves the pages behind it up by one. Inserting at index 1 into pages
// 1, 2, 3 gives the new view 2 and turns the old 2 and 3 into 3 and 4.
QVScanImagePreviewW730* QVScanWindowScrollerViewW730::createAndInsertSubviewWithUIController(int index)
{
    QVScanImagePreviewW730* v = InsertNew(index);
    // The position is looked up afresh because the limit check may have shifted the view or
    // deleted it; only the pointer value is compared.
    const auto at = std::find(m_arrScanPreviewList.begin(), m_arrScanPreviewList.end(), v);
    if (at == m_arrScanPreviewList.end())
        return nullptr; // dropped by the limit check
    Renumber(int(at - m_arrScanPreviewList.begin()) + 1, 1);
    AddScanningFrames(v, false);
    v->setAnimation();
    return v;
}

// Does the same without the scanning animation and returns the final index. If the limit check
// dropped the view, the result equals the view count, for which viewAt gives null; callers rely on
// that.
int QVScanWindowScrollerViewW730::createAndInsertSubviewForMultiCropWithUIController(int index)
{
    QVScanImagePreviewW730* v = InsertNew(index);
    const int at = int(std::find(m_arrScanPreviewList.begin(), m_arrScanPreviewList.end(), v) -
                       m_arrScanPreviewList.begin());
    Renumber(at + 1, 1);
    return at;
}

// Goes to the bottom first, then brings the last view with status kViewPage or higher fully into
// view. Views that are still scanning, counting down or waiting for a page turn are passed over.
void QVScanWindowScrollerViewW730::scrollToNewest()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // The last row may hold only the placeholder of the next page: the newest page stays
    // in view even when the two do not fit together.
    for (int i = subviewsCount() - 1; i >= 0; --i)
        if (viewStateOfIndexView(i) >= kViewPage) {
            ensureWidgetVisible(viewAt(i), 0, 0);
            break;
        }
}

// Puts a finished image in the strip. Below type 40 it fills the first scanning view. From 40 on,
// an image of type 0 is shown as the original and marks its position; images of other types then
// replace it and line up behind it.
void QVScanWindowScrollerViewW730::setPreviewImage(const QImage& image, int type)
{
    // A null image brings no page, so a placeholder left at the end is taken away instead of being
    // filled.
    if (image.isNull()) {
        removeLastViewForContinueScan();
        scrollToNewest();
        return;
    }
    QVScanImagePreviewW730* filled = nullptr;
    if (HardwareType() < 40) {
        // Here the flag means that an A3 first half is on show. The last such half is removed with
        // renumbering before the new image is placed.
        if (m_bNeedReplaceImage) {
            for (int i = subviewsCount() - 1; i >= 0; --i)
                if (viewStateOfIndexView(i) == kViewA3FirstHalf) {
                    RemoveView(i, true);
                    resetSubviewLayout();
                    break;
                }
            m_bNeedReplaceImage = false;
        }
        const int found = FirstIndexOfStatus(kViewScanning);
        if (found >= 0) {
            // Type 3 replaces the page before the placeholder. With the placeholder at index 2,
            // view 1 is removed and the placeholder slides to index 1, hence found - 1 on the next
            // line.
            if (type == 3 && found > 0) {
                removeSubViewAtIndex(found - 1);
                filled = viewAt(found - 1);
            } else {
                filled = viewAt(found);
            }
        } else {
            if (type == 3)
                removeSubViewAtIndex(subviewsCount() - 1);
            createSubviewWithUIController();
            filled = m_arrScanPreviewList.empty() ? nullptr : m_arrScanPreviewList.back();
        }
        if (filled)
            filled->setViewImage(image, kViewPage);
    } else if (type != 0) {
        // The first image after an original takes over its view; later ones go in one place
        // further each time. With the original at index 4, three images end up at 4, 5 and 6.
        if (m_bNeedReplaceImage && viewAt(m_iInsertIndex)) {
            filled = viewAt(m_iInsertIndex);
            filled->removeOriginalImage();
            filled->setViewImage(image, kViewPage);
            m_bNeedReplaceImage = false;
        } else {
            ++m_iInsertIndex;
            filled = createAndInsertSubviewWithUIController(m_iInsertIndex);
            if (filled)
                filled->setViewImage(image, kViewPage);
        }
    } else {
        int index = FirstIndexOfStatus(kViewScanning);
        if (index < 0) {
            if (m_arrScanPreviewList.empty()) {
                createSubviewWithUIController();
                index = 0;
            } else {
                const int lastStatus = viewStateOfIndexView(subviewsCount() - 1);
                // A countdown or page-turn view must stay last. The new view is inserted at its
                // index and pushes it one back, so index already points at the new view.
                if (lastStatus == kViewCountdown || lastStatus == kViewPageTurnWait) {
                    index = subviewsCount() - 1;
                    createAndInsertSubviewWithUIController(index);
                } else {
                    createSubviewWithUIController();
                    index = subviewsCount() - 1;
                }
            }
        }
        filled = viewAt(index);
        if (filled)
            filled->serOriginalImage(image);
        // Remembers where the original sits, so that the next image of another type replaces it
        // rather than adding a page.
        m_iInsertIndex = index;
        m_bNeedReplaceImage = true;
    }
    if (filled)
        filled->setMouseEventEffect(true);
    scrollToNewest();
}

// Shows the newest sheet record as a blank, an A3 first half or a normal page. It reuses the
// scanning view that carries the index of the last record, or asks for a new one if none does.
void QVScanWindowScrollerViewW730::drawBlankAndA3FirstHalfForJ2180()
{
    const std::vector<StripSheet> sheets = m_pUIController ? m_pUIController->stripSheets() : std::vector<StripSheet>();
    const int records = int(sheets.size());
    int index = -1;
    for (int i = 0; i < subviewsCount(); ++i)
        if (viewStateOfIndexView(i) == kViewScanning && viewAt(i)->getOriginImageIndex() == records - 1) {
            index = i;
            break;
        }
    int origin = records - 1;
    if (index < 0) {
        createSubviewWithUIController();
        index = subviewsCount() - 1;
        // With no matching view, the origin index stored below is one higher: with 3 records it is
        // 3 instead of 2.
        origin = records;
    }
    QVScanImagePreviewW730* target = viewAt(index);
    if (!target)
        return;
    target->stopViewAnimation();
    if (!sheets.empty()) {
        const StripSheet& last = sheets.back();
        const int hw = HardwareType();
        // The crop's blank mark counts only for types 31 to 40 and from 150 up, and only if there
        // are crops. The preview's blank mark counts for every type but needs a preview file.
        const bool blank = (((hw >= 31 && hw <= 40) || hw >= 150) && !last.frontCrops.empty() && last.firstCropBlank) ||
                           (!last.frontPreview.empty() && last.frontBlank);
        if (blank) {
            target->setBlankStatusAndResetPageNumber(LocalizedString("ScanningPreviewBlank"));
            target->setIntValue(origin, 3);
            // The blank gives up its page number, so the views behind it move down by one to close
            // the gap.
            Renumber(index + 1, -1);
        } else if (const QImage image = LoadPreview(last.frontPreview); !image.isNull()) {
            if (last.a3FirstHalf) {
                // The host can be used without a check here, since records exist only when there
                // is one.
                target->drawPreviewImageForA3Half(m_pUIController->query(6));
                target->setViewImage(image, kViewA3FirstHalf);
                // Makes the next setPreviewImage call for a type below 40 remove this half.
                m_bNeedReplaceImage = true;
            } else {
                target->setViewImage(image, last.carrierSheet ? kViewA3Whole : kViewPage);
            }
            target->setIntValue(origin, 3);
        }
    }
    target->setMouseEventEffect(true);
    scrollToNewest();
}

// Inserts the page in front of the first scanning view, so that view stays behind it and moves up
// one number. Without a scanning view the page goes at the end.
void QVScanWindowScrollerViewW730::setPreviewImageForMultiScan(const QImage& image)
{
    int at = FirstIndexOfStatus(kViewScanning);
    if (at < 0)
        at = subviewsCount();
    QVScanImagePreviewW730* v = viewAt(createAndInsertSubviewForMultiCropWithUIController(at));
    if (!v)
        return;
    v->setViewImage(image, kViewPage);
    v->setMouseEventEffect(true);
    scrollToNewest();
}

void QVScanWindowScrollerViewW730::setBlankForMultiScan()
{
    int at = FirstIndexOfStatus(kViewScanning);
    if (at < 0)
        at = subviewsCount();
    const int index = createAndInsertSubviewForMultiCropWithUIController(at);
    QVScanImagePreviewW730* v = viewAt(index);
    if (!v)
        return;
    v->setBlankStatusAndResetPageNumber(LocalizedString("ScanningPreviewBlank"));
    // Undoes the step up made by the insert, so a blank leaves the numbers of the views behind it
    // unchanged.
    Renumber(index + 1, -1);
    v->setMouseEventEffect(true);
    scrollToNewest();
}

void QVScanWindowScrollerViewW730::setOriginalImageForW730(const QImage& image)
{
    if (image.isNull())
        return;
    const int at = FirstIndexOfStatus(kViewScanning);
    if (at < 0) {
        createSubviewWithUIController();
        if (!m_arrScanPreviewList.empty())
            m_arrScanPreviewList.back()->setViewImage(image, kViewPage);
        return;
    }
    const bool overhead = HardwareType() >= 40;
    const bool multiCrop = m_pUIController && m_pUIController->profileSetting(kMultiCropKey) == 1;
    // Keeping the scanning status lets a later setPreviewImage find this view and fill it. With an
    // overhead type and multi crop on, the view becomes a finished page at once.
    viewAt(at)->setViewImage(image, overhead && multiCrop ? kViewPage : kViewScanning);
}

void QVScanWindowScrollerViewW730::removeSubViewAtIndex(int index)
{
    QVScanImagePreviewW730* v = viewAt(index);
    if (!v)
        return;
    const int status = v->getViewStatus();
    // Countdown, page-turn and blank views take no page number away from those behind them, so
    // only the other statuses cause renumbering.
    RemoveView(index, !(status == kViewCountdown || status == kViewPageTurnWait || status == kViewBlank));
    resetSubviewLayout();
}

void QVScanWindowScrollerViewW730::removeLastViewForContinueScan()
{
    const int last = subviewsCount() - 1;
    const int status = viewStateOfIndexView(last);
    if (status == kViewScanning || status == kViewCountdown || status == kViewPageTurnWait) {
        RemoveView(last, false);
        resetSubviewLayout();
    }
}

void QVScanWindowScrollerViewW730::removeClass1SubView()
{
    if (viewStateOfIndexView(subviewsCount() - 1) == kViewPageTurnWait)
        RemoveView(subviewsCount() - 1, false);
}

// Handles one of the two statuses per call and ignores any other. A removed half closes the gap in
// the numbers; a blank leaves none.
void QVScanWindowScrollerViewW730::removeBlankOrA3HalfViews(int status)
{
    if (status != kViewA3FirstHalf && status != kViewBlank)
        return;
    // Runs from the end so that a removal does not shift the views still to be checked.
    for (int i = subviewsCount() - 1; i >= 0; --i) {
        const int s = viewStateOfIndexView(i);
        if (s == kViewA3FirstHalf && status == kViewA3FirstHalf)
            RemoveView(i, true);
        else if (s == kViewBlank && status == kViewBlank)
            RemoveView(i, false);
    }
}

// Drops views from the end until the last page number is at most pages. A selection on a dropped
// page steps back with it: with 8 pages, page 7 selected and pages = 5, it goes to 6 and then to
// 5.
void QVScanWindowScrollerViewW730::removePagesForMultiFeedWindowWithPageCount(int pages)
{
    while (!m_arrScanPreviewList.empty() && m_arrScanPreviewList.back()->getPageNumber() > pages) {
        if (m_arrScanPreviewList.back()->getPageNumber() == m_iCurrentSelectPage)
            m_iCurrentSelectPage -= 1;
        RemoveView(subviewsCount() - 1, false);
    }
    resetSubviewLayout();
}

void QVScanWindowScrollerViewW730::resetScrollView()
{
    while (!m_arrScanPreviewList.empty())
        RemoveView(subviewsCount() - 1, false);
    resetSubviewLayout();
}

void QVScanWindowScrollerViewW730::resetScanWindowWhenStartScan()
{
    // Cleared before the rebuild, which would otherwise frame the old page number again.
    m_iCurrentSelectPage = -1;
    displayAllPreviewImages();
}

QImage QVScanWindowScrollerViewW730::LoadPreview(const std::string& file) const
{
    if (file.empty())
        return QImage();
    return QImage(QString::fromStdString(file));
}

void QVScanWindowScrollerViewW730::AppendWithImage(const QImage& image, int status, int origin)
{
    QVScanImagePreviewW730* v = AddNew(Add::Append);
    if (!v)
        return;
    v->setViewImage(image, status);
    v->setIntValue(origin, 3);
}

// Rebuilds the strip from the host's records. f is the origin index: it counts faces, including
// blank or hidden ones that get no view. If a sheet's back is blank, its front has 0 and the next
// sheet's front has 2. All crops of one front share a single index.
void QVScanWindowScrollerViewW730::displayAllPreviewImages()
{
    resetScrollView();
    if (!m_pUIController)
        return;
    const std::vector<StripSheet> sheets = m_pUIController->stripSheets();
    const int pageSizeCode = m_pUIController->profileSetting(kPageSizeKey);
    int f = 0;
    for (const StripSheet& s : sheets) {
        const bool overhead = s.hardwareType >= 40 && !PortableFamily(s.hardwareType);
        // Overhead sheets show as plain pages. For the rest, page size code 1 tells carrier
        // spreads from pages, and any other code gives the fixed-size status.
        auto faceStatus = [&](bool carrier) {
            if (overhead)
                return int(kViewPage);
            if (pageSizeCode == 1)
                return carrier ? int(kViewA3Whole) : int(kViewPage);
            return int(kViewFixedSize);
        };
        if (PortableFamily(s.hardwareType)) {
            // Portable types have one face per record. A3 first halves are skipped here but still
            // counted.
            if (!s.frontPreview.empty() && !s.a3FirstHalf)
                if (const QImage image = LoadPreview(s.frontPreview); !image.isNull())
                    AppendWithImage(image, overhead ? kViewPage : faceStatus(s.carrierSheet), f);
            ++f;
            continue;
        }
        if (!s.frontCrops.empty()) {
            for (const std::string& crop : s.frontCrops)
                if (const QImage image = LoadPreview(crop); !image.isNull())
                    AppendWithImage(image, kViewPage, f);
            ++f;
        } else if (!s.frontPreview.empty()) {
            const bool hidden = s.frontBlank || (s.combine && s.carrierSheet && m_ScanningSettings.iUintProcessMode == 1);
            if (!hidden)
                if (const QImage image = LoadPreview(s.frontPreview); !image.isNull())
                    AppendWithImage(image, overhead ? kViewPage : (pageSizeCode == 1 ? kViewPage : kViewFixedSize), f);
            ++f;
        }
        if (!s.backPreview.empty()) {
            if (!s.backBlank)
                if (const QImage image = LoadPreview(s.backPreview); !image.isNull())
                    AppendWithImage(image, faceStatus(s.carrierSheet), f);
            ++f;
        }
    }
    // Only the newest portable record may show a blank or an A3 first half, because such a view is
    // temporary and gives way to the next page.
    if (!sheets.empty() && PortableFamily(sheets.back().hardwareType)) {
        const StripSheet& last = sheets.back();
        if (last.frontBlank) {
            if (QVScanImagePreviewW730* v = AddNew(Add::Append)) {
                v->setBlankStatusAndResetPageNumber(LocalizedString("ScanningPreviewBlank"));
                v->setIntValue(f, 3);
            }
        } else if (last.a3FirstHalf) {
            if (QVScanImagePreviewW730* v = AddNew(Add::Append)) {
                v->drawPreviewImageForA3Half(m_pUIController->query(6));
                if (const QImage image = LoadPreview(last.frontPreview); !image.isNull()) {
                    v->setViewImage(image, kViewA3FirstHalf);
                    v->setIntValue(f, 3);
                }
            }
        }
    }
    setMouseEffect(true);
    // Frames were lost with the old views, so the selection is drawn again; it is cleared if its
    // page no longer exists.
    drawPageFrameWithSelectIndex(m_iCurrentSelectPage);
}

// Clears all frames, then frames the first view with this page number. If there is none, the
// selection becomes -1.
void QVScanWindowScrollerViewW730::drawPageFrameWithSelectIndex(int page)
{
    setAllSubviewsFrame(false);
    QVScanImagePreviewW730* target = nullptr;
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        if (v->getPageNumber() == page) {
            target = v;
            break;
        }
    if (!target) {
        m_iCurrentSelectPage = -1;
        return;
    }
    target->setDrawFrame(true);
    m_iCurrentSelectPage = page;
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        if (v != target)
            v->setViewFrameType(0);
    m_viewContentView->update();
}

// Clicks count only while selection is observed. The callback receives the view's index, not the
// page number, and the two differ once old views are dropped or blanks are in the strip.
void QVScanWindowScrollerViewW730::selectScannedImage(int page)
{
    if (!m_bObserveSelection)
        return;
    m_iCurrentSelectPage = page;
    drawPageFrameWithSelectIndex(page);
    if (!onObservedSelection)
        return;
    for (int i = 0; i < subviewsCount(); ++i)
        if (viewAt(i)->getPageNumber() == page) {
            onObservedSelection(i);
            return;
        }
}

// Moves the selection by key, using the column count of the last layout. Nothing happens without a
// selection, as -1 is below the first page number, or when the target cannot be selected. Unlike a
// click, this does not call onObservedSelection.
void QVScanWindowScrollerViewW730::keyDownWithChar(uint16_t c)
{
    if (m_arrScanPreviewList.empty() || m_iCurrentSelectPage < m_arrScanPreviewList.front()->getPageNumber())
        return;
    int target = -1;
    if (GapAware()) {
        std::vector<int> pages;
        for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
            pages.push_back(v->getPageNumber());
        // Numbers with gaps cannot be worked out from first and last page alone, so the full list
        // is passed.
        target = GapAwareKeyTarget(pages, std::max(m_iColumnCount, 1), m_iCurrentSelectPage, c);
    } else {
        target = GridKeyTarget(m_iCurrentSelectPage, m_arrScanPreviewList.front()->getPageNumber(),
                               m_arrScanPreviewList.back()->getPageNumber(), std::max(m_iColumnCount, 1), c);
    }
    if (target < 0)
        return;
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        if (v->getPageNumber() == target) {
            if (Unselectable(v->getViewStatus()))
                return;
            drawPageFrameWithSelectIndex(target);
            ensureWidgetVisible(v, 0, 0);
            return;
        }
}

void QVScanWindowScrollerViewW730::setAllSubviewsFrame(bool on)
{
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        v->setDrawFrame(on);
    m_viewContentView->update();
}

void QVScanWindowScrollerViewW730::setMouseEffect(bool on)
{
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        v->setMouseEventEffect(on);
}

// A countdown view is expected only at the end; if the last view has another status, the tick is
// ignored.
void QVScanWindowScrollerViewW730::drawCountdownAnimation(double remaining)
{
    if (viewStateOfIndexView(subviewsCount() - 1) == kViewCountdown)
        m_arrScanPreviewList.back()->startCountdownAnimation(remaining);
}

// Touches scanning views only, so a running countdown or page-turn animation goes on.
void QVScanWindowScrollerViewW730::stopAnimationOfAllSubviews()
{
    for (QVScanImagePreviewW730* v : m_arrScanPreviewList)
        if (v->getViewStatus() == kViewScanning)
            v->stopViewAnimation();
}

void QVScanWindowScrollerViewW730::stopLastViewAnimation()
{
    if (!m_arrScanPreviewList.empty())
        m_arrScanPreviewList.back()->stopViewAnimation();
}

// The view size is the one MakeView last measured, so it stays known even after the strip is
// emptied.
StripGeometry QVScanWindowScrollerViewW730::Geometry() const
{
    StripGeometry g;
    g.viewWidth = m_sizeSubviewSize.width();
    g.viewHeight = m_sizeSubviewSize.height();
    g.minWidth = m_iMinWidth;
    g.scrollerWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    g.frameWidth = width();
    g.frameHeight = height();
    return g;
}

bool QVScanWindowScrollerViewW730::scrollBarShouldBeDisplayed() const
{
    return ScrollBarShouldBeDisplayed(Geometry(), subviewsCount());
}

// Places each view and sizes the content. The column count found here also drives the arrow keys,
// so a layout must follow a change in width.
void QVScanWindowScrollerViewW730::resetSubviewLayout()
{
    const StripGeometry g = Geometry();
    if (g.viewWidth <= 0)
        return;
    const StripLayout layout = LayOutStrip(g, subviewsCount());
    m_iColumnCount = layout.columns;
    // The content leaves room for the scroll bar when one is due but is never narrower than one
    // view. With a width of 300, a bar of 16 and views of 140, it is 284 wide.
    m_viewContentView->resize(std::max(width() - (scrollBarShouldBeDisplayed() ? g.scrollerWidth : 0), g.viewWidth),
                              layout.contentHeight);
    for (int i = 0; i < subviewsCount(); ++i)
        m_arrScanPreviewList[size_t(i)]->move(layout.x[size_t(i)], layout.y[size_t(i)]);
    m_viewContentView->update();
}

// A new width can change the number of columns, so the views are placed again.
void QVScanWindowScrollerViewW730::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    resetSubviewLayout();
}

} // namespace qv::ui
