// The page strip: numbering under the 150-view cap, arrow keys in grid and gap-aware
// numbering, crop results of an overhead page, the grid layout, and the page views.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/scan/PageStripRules.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/FakeScanWindowHost.h"

namespace qv::ui {
namespace {

QImage Page(int w = 40, int h = 60)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

std::vector<int> Numbers(const QVScanWindowScrollerViewW730& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.subviewsCount(); ++i)
        out.push_back(s.viewAt(i)->getPageNumber());
    return out;
}

class PageStrip : public ::testing::Test {
protected:
    PageStrip()
    {
        strip.resize(420, 400);
        strip.setUIControllerToScrollView(&host);
        strip.setObserveSelection(true);
    }
    // n pages added as a scan fills them.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            strip.setPreviewImage(Page(), 1);
    }
    test::FakeScanWindowHost host;
    QVScanWindowScrollerViewW730 strip;
};

TEST_F(PageStrip, TheHundredAndFiftyFirstPageDropsTheFiftyOldestAndKeepsTheNumbers)
{
    Fill(150);
    ASSERT_EQ(strip.subviewsCount(), 150);
    strip.setMouseEffect(true);
    strip.drawPageFrameWithSelectIndex(20);
    ASSERT_EQ(strip.currentSelectedPage(), 20);
    Fill(1);
    EXPECT_EQ(strip.subviewsCount(), 101);
    EXPECT_EQ(strip.viewAt(0)->getPageNumber(), 51);
    EXPECT_EQ(strip.viewAt(100)->getPageNumber(), 151);
    // The selection on a dropped page moved on past the dropped ones.
    EXPECT_EQ(strip.currentSelectedPage(), 51);
}

TEST_F(PageStrip, RemovingRenumbersOnlyAfterAPage)
{
    Fill(4);
    strip.viewAt(1)->setBlankStatusAndResetPageNumber("blank");
    strip.removeSubViewAtIndex(1); // blank: numbers kept
    EXPECT_EQ(Numbers(strip), (std::vector<int>{1, 3, 4}));
    strip.removeSubViewAtIndex(0); // a page: every later number less 1
    EXPECT_EQ(Numbers(strip), (std::vector<int>{2, 3}));
}

TEST(PageStripRules, GridArrowsOverSevenPagesInThreeColumns)
{
    struct Case {
        int selection;
        uint16_t key;
        int want;
    };
    const Case cases[] = {
        {4, kDownArrow, 7}, {5, kDownArrow, 7}, {6, kDownArrow, 7}, {7, kDownArrow, -1},
        {2, kUpArrow, -1},  {5, kUpArrow, 2},   {1, kLeftArrow, -1}, {3, kRightArrow, 4},
        {7, kRightArrow, -1}, {1, kDownArrow, 4}, {4, 'a', -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridKeyTarget(c.selection, 1, 7, 3, c.key), c.want) << c.selection << " " << c.key;
}

TEST(PageStripRules, GapAwareArrowsStepOverBlankPages)
{
    // Pages 1 2 [blank] 3 4 / 5 in three columns.
    const std::vector<int> pages{1, 2, -1, 3, 4, 5};
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 2, kRightArrow), 3);
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 3, kLeftArrow), 2);
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 2, kDownArrow), 4);
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 5, kUpArrow), 2); // index 2 is blank: back from row end
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 1, kUpArrow), -1);
    EXPECT_EQ(GapAwareKeyTarget(pages, 3, 9, kRightArrow), -1);
}

TEST(PageStripRules, LayoutRunsFromTheTopLeftToRight)
{
    const StripGeometry g{.viewWidth = 100, .viewHeight = 150, .minWidth = 200, .scrollerWidth = 14,
                          .frameWidth = 400, .frameHeight = 300};
    const StripLayout l = LayOutStrip(g, 7);
    ASSERT_EQ(l.columns, 3);
    EXPECT_EQ(l.contentHeight, 450);
    EXPECT_EQ(l.y[0], 0);
    EXPECT_EQ(l.y[3], 150);
    EXPECT_EQ(l.y[6], 300);
    EXPECT_LT(l.x[0], l.x[1]);
    EXPECT_EQ(l.x[1] - l.x[0], 100);
    // No view width: nothing laid out; a strip narrower than one view: one column.
    EXPECT_EQ(LayOutStrip({.viewWidth = 0}, 3).columns, 0);
    EXPECT_EQ(LayOutStrip({.viewWidth = 100, .viewHeight = 150, .frameWidth = 50, .frameHeight = 100}, 3).columns, 1);
}

TEST_F(PageStrip, ArrowKeysMoveTheSelectionInTheStrip)
{
    Fill(7);
    strip.setMouseEffect(true);
    strip.drawPageFrameWithSelectIndex(1);
    strip.keyDownWithChar(kRightArrow);
    EXPECT_EQ(strip.currentSelectedPage(), 2);
    EXPECT_TRUE(strip.viewAt(1)->drawsFrame());
    EXPECT_FALSE(strip.viewAt(0)->drawsFrame());
}

TEST_F(PageStrip, AnUncroppedOverheadImageGivesWayToItsThreeCrops)
{
    host.queries[1] = 40;
    strip.setPreviewImage(Page(), 1);                 // page 1
    strip.createSubviewWithUIController();            // the placeholder of the next image
    strip.setPreviewImage(Page(80, 60), 0);           // its uncropped image
    strip.setPreviewImage(Page(), 1);                 // 3 crop results
    strip.setPreviewImage(Page(), 1);
    strip.setPreviewImage(Page(), 1);
    std::vector<int> statuses;
    for (int i = 0; i < strip.subviewsCount(); ++i)
        statuses.push_back(strip.viewStateOfIndexView(i));
    EXPECT_EQ(statuses, (std::vector<int>{kViewPage, kViewPage, kViewPage, kViewPage}));
    EXPECT_EQ(Numbers(strip), (std::vector<int>{1, 2, 3, 4}));
}

TEST(PageView, ClicksAndFitting)
{
    QVScanImagePreviewW730 v;
    v.setDefaultLayoutFrame();
    int selected = 0;
    v.onSelect = [&](QVScanImagePreviewW730*, int page) { selected = page; };
    v.setPageNumber(3);
    EXPECT_TRUE(v.pageNumberLabel()->isHidden()); // hidden until an image arrives
    // Status 0, 1, 2 and 6 never take a click.
    for (int status : {0, 1, 2, 6}) {
        v.setViewImageKind(status);
        v.setMouseEventEffect(true);
        QTest::mouseClick(&v, Qt::LeftButton);
        EXPECT_EQ(selected, 0) << status;
        EXPECT_FALSE(v.drawsFrame());
    }
    v.setViewImage(Page(), kViewPage);
    EXPECT_FALSE(v.pageNumberLabel()->isHidden());
    v.setMouseEventEffect(true);
    QTest::mouseClick(&v, Qt::LeftButton);
    EXPECT_EQ(selected, 3);
    EXPECT_TRUE(v.drawsFrame());
    // Four times as wide as high in a square: full width, a quarter high, centred.
    EXPECT_EQ(QVScanImagePreviewW730::FitRect(QRect(0, 0, 100, 100), 400, 100), QRect(0, 37, 100, 25));
    // An A3 half with 0 changes nothing.
    const QRect before = v.drawingView()->geometry();
    v.drawPreviewImageForA3Half(0);
    EXPECT_EQ(v.drawingView()->geometry(), before);
}

} // namespace
} // namespace qv::ui
