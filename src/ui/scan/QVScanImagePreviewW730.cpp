/*
 * Shows one page of the strip as a fitted image, a text or an animation, all drawn in the same
 * child view, which is moved and resized for each use. setDefaultLayoutFrame() must first record
 * the two rectangles that the later calls place it by. Animation frames are added by name before a
 * timer cycles through them, and showing an image or text stops the timer and drops them.
 * Selection is reported through onSelect and marked by a white frame.
 */
#include "ui/scan/QVScanImagePreviewW730.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include "core/Localization.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/ScanWindowRules.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

// The form's geometry: the page, its animation square, the background and the number.
constexpr QSize kViewSize(130, 172);
constexpr QRect kBackground(5, 4, 120, 164);
constexpr QRect kImageArea(15, 10, 100, 130);
// Centred on the image area: both have their middle at 65, 75.
constexpr QRect kAnimationArea(35, 45, 60, 60);
constexpr QRect kNumberArea(5, 146, 120, 18);
const QColor kGrey = QColor::fromRgbF(0.573f, 0.573f, 0.573f);

} // namespace

QVScanImagePreviewW730::QVScanImagePreviewW730(QWidget* parent) : QWidget(parent)
{
    resize(kViewSize);
    setAccessibleName("Scanned page");
    setFocusPolicy(Qt::NoFocus);
    m_viewBackground = new QWidget(this);
    m_viewBackground->setGeometry(kBackground);
    m_viewBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_viewBackground->lower();
    m_viewAnimationView = new QWidget(this);
    m_viewAnimationView->setGeometry(kAnimationArea);
    m_viewAnimationView->hide();
    m_viewOriginalImage = new QLabel(this);
    m_viewOriginalImage->setScaledContents(true);
    m_viewOriginalImage->setAccessibleName("Uncropped page");
    m_viewOriginalImage->hide();
    m_viewLastPagePreview = new QVErrorMessageWndView(this);
    m_viewLastPagePreview->setGeometry(kImageArea);
    m_viewLastPagePreview->setAccessibleName("Page image");
    m_viewLastPagePreview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_txtPageNumber = new QLabel(this);
    m_txtPageNumber->setGeometry(kNumberArea);
    m_txtPageNumber->setAlignment(Qt::AlignCenter);
    m_txtPageNumber->setStyleSheet("color: white;");
    m_txtPageNumber->setAccessibleName("Page number");
    m_txtPageNumber->hide();
    m_animationTimer.setTimerType(Qt::CoarseTimer);
}

QVScanImagePreviewW730::~QVScanImagePreviewW730() { stopViewAnimation(); }

QSize QVScanImagePreviewW730::ViewSize() { return kViewSize; }

// Call while both children still have their form geometry; setViewImage() and ShowFrame() move the
// page view, and a later call would record the moved place as the default.
void QVScanImagePreviewW730::setDefaultLayoutFrame()
{
    m_rectAnimationRect = m_viewAnimationView->geometry();
    m_rectImgPreviewRect = m_viewLastPagePreview->geometry();
}

// Fits w by h into the target, keeping its proportions and centring the shorter side. In the area
// 15, 10, 100 by 130, an image of 200 by 100 becomes 100 by 50 at 15, 50; one of 100 by 200
// becomes 65 by 130, with x 32.5 cut to 32.
QRect QVScanImagePreviewW730::FitRect(const QRect& target, double w, double h)
{
    // An empty image has size 0 and gets the whole target, which also avoids dividing by zero.
    if (w <= 0 || h <= 0 || target.height() <= 0)
        return target;
    const double a = w / h;
    double fw, fh, x, y;
    if (a > double(target.width()) / double(target.height())) {
        fw = target.width();
        fh = target.width() / a;
        x = target.x();
        y = target.y() + (target.height() - fh) / 2;
    } else {
        fh = target.height();
        fw = a * target.height();
        x = target.x() + (target.width() - fw) / 2;
        y = target.y();
    }
    return QRect(int(x), int(y), int(fw), int(fh));
}

void QVScanImagePreviewW730::setViewImage(const QImage& image, int status)
{
    m_imgDisplayImage = image;
    m_iViewStatus = status;
    stopViewAnimation();
    // For a first half the current geometry is the target, so drawPreviewImageForA3Half() has to
    // set it beforehand; other statuses start again from the recorded rectangle.
    const QRect target = status == kViewA3FirstHalf ? m_viewLastPagePreview->geometry() : m_rectImgPreviewRect;
    const QRect fitted = FitRect(target, image.width(), image.height());
    m_viewLastPagePreview->setGeometry(fitted);
    m_viewLastPagePreview->setRect(fitted.width(), fitted.height());
    m_txtPageNumber->setVisible(status != kViewA3FirstHalf);
    m_viewLastPagePreview->setImage(image);
    m_viewLastPagePreview->setString(std::nullopt);
    update();
}

void QVScanImagePreviewW730::setBlankStatusAndResetPageNumber(const std::string& text)
{
    // Empty text changes nothing, not even a running animation.
    if (text.empty())
        return;
    stopViewAnimation();
    m_viewLastPagePreview->setImage(QImage());
    m_viewLastPagePreview->setGeometry(m_rectImgPreviewRect);
    m_viewLastPagePreview->setRect(m_rectImgPreviewRect.width(), m_rectImgPreviewRect.height());
    m_viewLastPagePreview->setString(text);
    m_viewLastPagePreview->setColor(QColor(Qt::white));
    m_iViewStatus = kViewBlank;
    m_iPageNumber = -1;
    m_txtPageNumber->hide();
    update();
}

void QVScanImagePreviewW730::drawPreviewImageForA3Half(int position)
{
    if (position != 1 && position != 2)
        return;
    // With the recorded area at x 15 and 100 wide, position 1 takes 15 and position 2 starts at
    // 65, each 50 wide.
    QRect half = m_rectImgPreviewRect;
    half.setWidth(m_rectImgPreviewRect.width() / 2);
    if (position == 2)
        half.moveLeft(m_rectImgPreviewRect.x() + m_rectImgPreviewRect.width() / 2);
    m_viewLastPagePreview->setGeometry(half);
}

// Only prepares the text; the label stays hidden until setViewImage() shows it.
void QVScanImagePreviewW730::setPageNumber(int n)
{
    m_iPageNumber = n;
    m_txtPageNumber->setText(QString::fromStdString(FillFormat(LocalizedString("PageText"), {std::to_string(n)})));
    m_txtPageNumber->hide();
}

void QVScanImagePreviewW730::setIntValue(int value, int kind)
{
    if (kind == 3)
        m_iOriginImageIndex = value;
    else if (kind == 1)
        m_iViewStatus = value;
}

// Values other than 0, 1 and 2 keep the current state. It does not repaint, so the caller has to
// call update().
void QVScanImagePreviewW730::setViewFrameType(int type)
{
    if (type == 1)
        m_bDrawFrame = true;
    else if (type == 0 || type == 2)
        m_bDrawFrame = false;
}

void QVScanImagePreviewW730::setDrawFrame(bool draw)
{
    if (!m_bMouseEventEffect)
        return;
    m_bDrawFrame = draw;
    update();
}

// The status is tested at the time of the call, so set it first: an unselectable page stays off
// whatever is asked for.
void QVScanImagePreviewW730::setMouseEventEffect(bool on) { m_bMouseEventEffect = Unselectable(m_iViewStatus) ? false : on; }

void QVScanImagePreviewW730::serOriginalImage(const QImage& image)
{
    m_viewOriginalImage->setGeometry(m_rectImgPreviewRect);
    m_viewOriginalImage->setPixmap(QPixmap::fromImage(image));
    m_viewOriginalImage->show();
}

void QVScanImagePreviewW730::removeOriginalImage()
{
    m_viewOriginalImage->clear();
    m_viewOriginalImage->hide();
}

void QVScanImagePreviewW730::addAnimationImages(const std::string& name)
{
    QImage frame = LoadWindowPicture(name);
    // A picture that does not load is left out, so the cycle has no empty frames.
    if (!frame.isNull())
        m_arrAnimationImages.push_back(std::move(frame));
}

void QVScanImagePreviewW730::setAnimation()
{
    m_iViewStatus = kViewScanning;
    // Each call adds a connection, so the old one is removed first; otherwise two calls would
    // advance two frames per tick.
    m_animationTimer.disconnect();
    QObject::connect(&m_animationTimer, &QTimer::timeout, this, [this] { startViewAnimation(); });
    m_animationTimer.start(200);
    // Shows the first frame at once instead of after the first 200 ms.
    startViewAnimation();
}

void QVScanImagePreviewW730::setClass1Animation()
{
    m_iViewStatus = kViewPageTurnWait;
    m_animationTimer.disconnect();
    QObject::connect(&m_animationTimer, &QTimer::timeout, this, [this] { startClass1Animation(); });
    m_animationTimer.start(500);
    startClass1Animation();
}

void QVScanImagePreviewW730::setAnimationWithCountdownTime(int seconds)
{
    // Kept one second above the time left, as in startCountdownAnimation(); no timer is started
    // here.
    m_dCountdownTime = seconds + 1;
    m_iViewStatus = kViewCountdown;
}

void QVScanImagePreviewW730::ShowFrame(const QImage& frame)
{
    m_viewLastPagePreview->setGeometry(m_rectAnimationRect);
    m_viewLastPagePreview->setRect(m_rectAnimationRect.width(), m_rectAnimationRect.height());
    m_viewLastPagePreview->setImage(frame);
    m_viewLastPagePreview->update();
}

void QVScanImagePreviewW730::startViewAnimation()
{
    if (m_arrAnimationImages.empty())
        return;
    // The counter outlives the list, which may have been refilled with fewer frames: 5 with three
    // frames becomes 2, a valid index.
    m_iAnimationCount %= int(m_arrAnimationImages.size());
    ShowFrame(m_arrAnimationImages[size_t(m_iAnimationCount)]);
    m_iAnimationCount = (m_iAnimationCount + 1) % int(m_arrAnimationImages.size());
}

void QVScanImagePreviewW730::startClass1Animation()
{
    if (m_arrAnimationImages.empty())
        return;
    m_iClass1AnimationCount %= int(m_arrAnimationImages.size());
    ShowFrame(m_arrAnimationImages[size_t(m_iClass1AnimationCount)]);
    m_iClass1AnimationCount = (m_iClass1AnimationCount + 1) % int(m_arrAnimationImages.size());
}

void QVScanImagePreviewW730::startCountdownAnimation(double remaining)
{
    m_dCountdownTime = remaining + 1.0;
    const std::optional<std::string> name = CountdownPictureName(remaining);
    if (!name)
        return;
    const QImage frame = LoadWindowPicture(*name);
    if (frame.isNull())
        return;
    ShowFrame(frame);
    const int s = int(m_dCountdownTime);
    const int q = int(m_dCountdownTime * 10.0) % 10;
    // True in the last tenth of a second: 0.05 left gives 1.05, so s is 1 and q is 0, while 0.5
    // left gives q 5. The timer test keeps further calls in that tenth from restarting the
    // scanning animation.
    if (s == 1 && q == 0 && !m_animationTimer.isActive())
        setAnimation();
}

void QVScanImagePreviewW730::stopViewAnimation()
{
    m_animationTimer.stop();
    m_animationTimer.disconnect();
    // The frames go too, so they must be added again before the next animation starts.
    m_arrAnimationImages.clear();
}

void QVScanImagePreviewW730::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(m_rectImgPreviewRect.isNull() ? kImageArea : m_rectImgPreviewRect, kGrey);
    p.fillRect(kBackground, kGrey);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_bDrawFrame) {
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(QRectF(kBackground).adjusted(1, 1, -1, -1));
    }
}

void QVScanImagePreviewW730::mousePressEvent(QMouseEvent*)
{
    if (!m_bMouseEventEffect)
        return;
    // The callback runs before the frame is switched on, so one that clears the frames of all
    // pages does not remove this one.
    if (onSelect)
        onSelect(this, m_iPageNumber);
    setViewFrameType(1);
    update();
}

void QVScanImagePreviewW730::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }

} // namespace qv::ui
