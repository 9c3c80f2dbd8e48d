// One page view of the scan window's page strip: a scanning, countdown or page-turn
// animation for the page under way, a scanned page with its number, one half of an A3
// spread, or the text of a skipped blank page; a click on a page selects it. Main thread.
#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace qv::ui {

class QVErrorMessageWndView;

// The page view statuses the strip and both scan-window layouts test.
enum PageViewStatus {
    kViewScanning = 0,
    kViewCountdown = 1,
    kViewPageTurnWait = 2,
    kViewPage = 3,
    kViewA3FirstHalf = 4,
    kViewA3Whole = 5,
    kViewBlank = 6,
    kViewFixedSize = 7,
};

// Statuses that never take clicks or the selection.
inline bool Unselectable(int status) { return status == 0 || status == 1 || status == 2 || status == 6; }

class QVScanImagePreviewW730 : public QWidget {
public:
    explicit QVScanImagePreviewW730(QWidget* parent = nullptr);
    ~QVScanImagePreviewW730() override;

    // The size every page view has (the form "ScanPreviewW730").
    static QSize ViewSize();

    void setDefaultLayoutFrame();
    void setViewImage(const QImage& image, int status);
    void setBlankStatusAndResetPageNumber(const std::string& text);
    void drawPreviewImageForA3Half(int position);
    void setPageNumber(int n);
    int getPageNumber() const { return m_iPageNumber; }
    int getViewStatus() const { return m_iViewStatus; }
    int getOriginImageIndex() const { return m_iOriginImageIndex; }
    void setIntValue(int value, int kind);
    void setViewImageKind(int status) { m_iViewStatus = status; }
    void setViewFrameType(int type);
    void setDrawFrame(bool draw);
    bool drawsFrame() const { return m_bDrawFrame; }
    void setMouseEventEffect(bool on);
    bool mouseEventEffect() const { return m_bMouseEventEffect; }
    void serOriginalImage(const QImage& image);
    void removeOriginalImage();
    void addAnimationImages(const std::string& name);
    void setAnimation();
    void setClass1Animation();
    void setAnimationWithCountdownTime(int seconds);
    void startCountdownAnimation(double remaining);
    void stopViewAnimation();
    bool animating() const { return m_animationTimer.isActive(); }
    // The frame pictures of the running animation.
    size_t animationFrames() const { return m_arrAnimationImages.size(); }

    // "Select Scanned Image": a click on a selectable page, with its page number.
    std::function<void(QVScanImagePreviewW730*, int page)> onSelect;

    QVErrorMessageWndView* drawingView() const { return m_viewLastPagePreview; }
    QLabel* pageNumberLabel() const { return m_txtPageNumber; }
    QRect imageArea() const { return m_rectImgPreviewRect; }
    double countdownTime() const { return m_dCountdownTime; }
    const QImage& displayImage() const { return m_imgDisplayImage; }

    // The rectangle an image of w by h takes in target: aspect kept, centred, whole points.
    static QRect FitRect(const QRect& target, double w, double h);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void startViewAnimation();
    void startClass1Animation();
    void ShowFrame(const QImage& frame);

    QVErrorMessageWndView* m_viewLastPagePreview;
    QWidget* m_viewAnimationView;
    QWidget* m_viewBackground;
    QLabel* m_txtPageNumber;
    QLabel* m_viewOriginalImage;
    QImage m_imgDisplayImage;
    QRect m_rectImgPreviewRect;
    QRect m_rectAnimationRect;
    int m_iAnimationCount = 0;
    int m_iViewStatus = kViewScanning;
    int m_iPageNumber = 0;
    int m_iOriginImageIndex = 0;
    double m_dCountdownTime = 0;
    int m_iClass1AnimationCount = 0;
    bool m_bDrawFrame = false;
    bool m_bMouseEventEffect = false;
    std::vector<QImage> m_arrAnimationImages;
    QTimer m_animationTimer;
};

} // namespace qv::ui
