// Document search on a reduced copy of the page: a page of 300 dpi is searched at about
// 150 dpi, which keeps the corners within two pixels of the full image and the search
// fast; the found rectangles are scaled back.
#include "platform/imaging/DocumentFinder.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ScanTarget.h"

namespace qv::imaging {
namespace {
constexpr int kSearchLongSide = 1800;
} // namespace

uint8_t BorderTone(const cv::Mat& grey)
{
    std::vector<uint8_t> samples;
    const int w = grey.cols, h = grey.rows;
    samples.reserve(size_t(2 * (w + h)));
    for (int x = 0; x < w; ++x) {
        samples.push_back(grey.at<uint8_t>(0, x));
        samples.push_back(grey.at<uint8_t>(h - 1, x));
    }
    for (int y = 0; y < h; ++y) {
        samples.push_back(grey.at<uint8_t>(y, 0));
        samples.push_back(grey.at<uint8_t>(y, w - 1));
    }
    std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

FoundDocument DocumentFromBox(const cv::RotatedRect& box)
{
    // OpenCV gives an angle in [0, 90) or (-90, 0] by version; bring the tilt to
    // -45..45 and swap the sides to match.
    FoundDocument doc;
    doc.box = box;
    double angle = box.angle;
    cv::Size2f size = box.size;
    while (angle > 45) {
        angle -= 90;
        std::swap(size.width, size.height);
    }
    while (angle <= -45) {
        angle += 90;
        std::swap(size.width, size.height);
    }
    doc.box = cv::RotatedRect(box.center, size, static_cast<float>(angle));
    // Image rows run downwards, so OpenCV's clockwise angle is a counter-clockwise tilt
    // of the page as one looks at it with its minus sign.
    doc.skewDegrees = -angle;
    doc.uprightSize = size;
    return doc;
}

std::vector<FoundDocument> FindDocuments(const cv::Mat& grey, double minSidePx)
{
    std::vector<FoundDocument> found;
    if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 8 || grey.rows < 8)
        return found;
    const double scale = std::min(1.0, double(kSearchLongSide) / std::max(grey.cols, grey.rows));
    cv::Mat small;
    if (scale < 1.0)
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    else
        small = grey;
    cv::Mat blurred;
    cv::GaussianBlur(small, blurred, cv::Size(5, 5), 0);
    const uint8_t tone = BorderTone(blurred);
    cv::Mat diff, mask;
    cv::absdiff(blurred, cv::Scalar(tone), diff);
    cv::threshold(diff, mask, kDocumentContrast, 255, cv::THRESH_BINARY);
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const double minSide = minSidePx * scale;
    for (const auto& contour : contours) {
        std::vector<cv::Point> hull;
        cv::convexHull(contour, hull);
        cv::RotatedRect box = cv::minAreaRect(hull);
        if (box.size.width < minSide || box.size.height < minSide)
            continue;
        const cv::Rect bounds = cv::boundingRect(hull);
        box.center.x = static_cast<float>((box.center.x + 0.5) / scale - 0.5);
        box.center.y = static_cast<float>((box.center.y + 0.5) / scale - 0.5);
        box.size.width = static_cast<float>(box.size.width / scale);
        box.size.height = static_cast<float>(box.size.height / scale);
        FoundDocument doc = DocumentFromBox(box);
        doc.touchesEdge = bounds.x <= 1 || bounds.y <= 1 || bounds.x + bounds.width >= small.cols - 1 ||
                          bounds.y + bounds.height >= small.rows - 1;
        found.push_back(doc);
    }
    std::sort(found.begin(), found.end(), [](const FoundDocument& a, const FoundDocument& b) {
        return a.uprightSize.area() > b.uprightSize.area();
    });
    return found;
}

QV_DOC_POS CornersOf(const FoundDocument& doc)
{
    // Corners of the upright rectangle turned by the tilt about the centre.
    const double a = -doc.skewDegrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double hw = doc.uprightSize.width / 2.0, hh = doc.uprightSize.height / 2.0;
    const double px[4] = {-hw, hw, hw, -hw};
    const double py[4] = {-hh, -hh, hh, hh};
    QV_DOC_POS pos{};
    for (int i = 0; i < 4; ++i) {
        pos.x[i] = static_cast<int32_t>(std::lround(doc.box.center.x + px[i] * c - py[i] * s));
        pos.y[i] = static_cast<int32_t>(std::lround(doc.box.center.y + px[i] * s + py[i] * c));
    }
    return pos;
}

FoundDocument DocumentFromCorners(const QV_DOC_POS& pos)
{
    std::vector<cv::Point2f> pts;
    for (int i = 0; i < 4; ++i)
        pts.emplace_back(static_cast<float>(pos.x[i]), static_cast<float>(pos.y[i]));
    return DocumentFromBox(cv::minAreaRect(pts));
}

cv::Mat CutDocument(const cv::Mat& image, const FoundDocument& doc, bool deskew, cv::Size size)
{
    cv::Mat out;
    if (!deskew) {
        cv::Rect bounds = doc.box.boundingRect();
        if (size.width > 0 && size.height > 0)
            bounds = cv::Rect(bounds.x + (bounds.width - size.width) / 2, bounds.y + (bounds.height - size.height) / 2,
                              size.width, size.height);
        bounds &= cv::Rect(0, 0, image.cols, image.rows);
        if (bounds.empty())
            return out;
        return image(bounds).clone();
    }
    cv::Size outSize(static_cast<int>(std::lround(doc.uprightSize.width)),
                     static_cast<int>(std::lround(doc.uprightSize.height)));
    if (size.width > 0 && size.height > 0)
        outSize = size;
    if (outSize.width < 1 || outSize.height < 1)
        return out;
    // Maps each output pixel to the input: turn by the tilt about the document's centre.
    const double a = -doc.skewDegrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double ox = (outSize.width - 1) / 2.0, oy = (outSize.height - 1) / 2.0;
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, doc.box.center.x - c * ox + s * oy, s, c,
                 doc.box.center.y - s * ox - c * oy);
    cv::warpAffine(image, out, m, outSize, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

} // namespace qv::imaging
