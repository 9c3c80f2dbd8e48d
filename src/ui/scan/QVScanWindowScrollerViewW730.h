// The page strip of the scan window: a scrolling grid of page views. While a scan runs it
// holds a placeholder with an animation for the page under way, puts each arriving preview
// into it or into new page views, shows blank pages and A3 halves of the portable family,
// keeps the views numbered (at most 150 of them), lets the user select a page by click or
// arrow key, and rebuilds itself from the job's sheet records. Main thread.
#pragma once

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <string>
#include <vector>

#include "scan/start/QVScanningSetting.h"
#include "ui/scan/PageStripRules.h"

namespace qv::ui {

class QVScanImagePreviewW730;
class ScanWindowHost;

class QVScanWindowScrollerViewW730 : public QScrollArea {
public:
    explicit QVScanWindowScrollerViewW730(QWidget* parent = nullptr);
    ~QVScanWindowScrollerViewW730() override;

    // The most page views the strip keeps.
    static constexpr int kMaxViews = 150;

    void setUIControllerToScrollView(ScanWindowHost* host);
    void setScrollViewMinWidth(int width) { m_iMinWidth = width; }
    void setScanningSettings(const QV_SCANNING_SETTING& s) { m_ScanningSettings = s; }
    void setCountdownTime(int seconds) { m_iCountdownTime = seconds; }
    void setCurrentSelectedPage(int page) { m_iCurrentSelectPage = page; }
    QSize getSubviewsSize() const { return m_sizeSubviewSize; }
    int subviewsCount() const { return int(m_arrScanPreviewList.size()); }
    int viewStateOfIndexView(int index) const;
    int getOriginImageIndexOfSelectedView(int index) const;
    QVScanImagePreviewW730* viewAt(int index) const;
    int currentSelectedPage() const { return m_iCurrentSelectPage; }
    int columnCount() const { return m_iColumnCount; }

    // ---- creating page views ----
    void createSubviewWithUIController();
    void createSubviewWithUIControllerForTimerScan();
    void createClass1SubviewWithUIController();
    QVScanImagePreviewW730* createAndInsertSubviewWithUIController(int index);
    int createAndInsertSubviewForMultiCropWithUIController(int index);
    // A page view without animation, appended (tests and the crop-mode choice).
    QVScanImagePreviewW730* addPlainView(bool limitCheck);

    // ---- feeding previews ----
    void setPreviewImage(const QImage& image, int type);
    void setPreviewImageForMultiScan(const QImage& image);
    void setBlankForMultiScan();
    void drawBlankAndA3FirstHalfForJ2180();
    void setOriginalImageForW730(const QImage& image);

    // ---- removing ----
    void removeSubViewAtIndex(int index);
    void removeLastViewForContinueScan();
    void removeClass1SubView();
    void removeBlankOrA3HalfViews(int status);
    void removePagesForMultiFeedWindowWithPageCount(int pages);
    void resetScrollView();

    // ---- rebuild, selection, animation, layout ----
    void resetScanWindowWhenStartScan();
    void displayAllPreviewImages();
    void drawPageFrameWithSelectIndex(int page);
    // "Select Scanned Image", while observed (the continue layout observes it): the page
    // is highlighted and onObservedSelection gets its view's index.
    void selectScannedImage(int page);
    void setObserveSelection(bool observe) { m_bObserveSelection = observe; }
    std::function<void(int index)> onObservedSelection;
    void keyDownWithChar(uint16_t c);
    void setAllSubviewsFrame(bool on);
    void setMouseEffect(bool on);
    void drawCountdownAnimation(double remaining);
    void stopAnimationOfAllSubviews();
    void stopLastViewAnimation();
    void resetSubviewLayout();
    bool scrollBarShouldBeDisplayed() const;
    // Scrolls to the last row, keeping the newest page in view.
    void scrollToNewest();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class Add { Append, Plain, PlainNoLimit };
    QVScanImagePreviewW730* MakeView();
    QVScanImagePreviewW730* AddNew(Add how);
    QVScanImagePreviewW730* InsertNew(int index);
    void LimitCheck();
    void RemoveView(int index, bool renumber);
    void Renumber(int fromIndex, int delta);
    void AddScanningFrames(QVScanImagePreviewW730* v, bool countdown);
    int FirstIndexOfStatus(int status) const;
    int HardwareType() const;
    bool GapAware() const;
    QImage LoadPreview(const std::string& file) const;
    void AppendWithImage(const QImage& image, int status, int origin);
    StripGeometry Geometry() const;

    std::vector<QVScanImagePreviewW730*> m_arrScanPreviewList;
    ScanWindowHost* m_pUIController = nullptr;
    QSize m_sizeSubviewSize;
    QWidget* m_viewContentView;
    int m_iCountdownTime = 0;
    int m_iColumnCount = 0;
    int m_iCurrentSelectPage = -1;
    int m_iMinWidth = 0;
    int m_iInsertIndex = 0;
    bool m_bNeedReplaceImage = false;
    bool m_bObserveSelection = false;
    QV_SCANNING_SETTING m_ScanningSettings{};
};

} // namespace qv::ui
