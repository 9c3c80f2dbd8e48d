// Book correction on the overhead scanner's bed: the open book is found against the bed
// and straightened; the two pages part at the gutter, where the binding throws a shadow.
#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"

using namespace qv::imaging;

namespace {

constexpr double kMinBookMm = 40.0;

// The gutter: where the binding's shadow lowers the paper's own level from the top of the
// page to its foot. Print darkens a column only where its lines are, so each column is taken
// at the level a quarter of its rows reach (the paper between the lines); the darkest band of
// 1/100 of the width within the middle fifth is the gutter. A book that shows no shadow there
// parts in the middle.
int GutterColumn(const cv::Mat& book)
{
    cv::Mat grey;
    if (book.channels() == 3)
        cv::cvtColor(book, grey, cv::COLOR_RGB2GRAY);
    else
        grey = book;
    const int from = grey.cols * 2 / 5, to = grey.cols * 3 / 5;
    const int band = std::max(1, grey.cols / 100);
    const int rowStep = std::max(1, grey.rows / 600);
    // The profile reaches half a band either side of the window, so that the band's mean at
    // the window's edges is taken over paper.
    const int lo = std::max(0, from - band), hi = std::min(grey.cols, to + band);
    cv::Mat paper(1, grey.cols, CV_32F, cv::Scalar(255));
    std::vector<uint8_t> column;
    column.reserve(size_t(grey.rows / rowStep + 1));
    for (int x = lo; x < hi; ++x) {
        column.clear();
        for (int y = 0; y < grey.rows; y += rowStep)
            column.push_back(grey.at<uint8_t>(y, x));
        auto q = column.begin() + std::ptrdiff_t(column.size() * 3 / 4);
        std::nth_element(column.begin(), q, column.end());
        paper.at<float>(0, x) = *q;
    }
    cv::blur(paper, paper, cv::Size(band, 1));
    int best = grey.cols / 2;
    std::vector<float> levels;
    for (int x = from; x < to; ++x) {
        levels.push_back(paper.at<float>(0, x));
        if (paper.at<float>(0, x) < paper.at<float>(0, best))
            best = x;
    }
    if (levels.empty())
        return grey.cols / 2;
    // A shadow stands out of the paper around it; a dip within the paper's noise is none.
    constexpr float kShadowDepth = 8.0f;
    auto mid = levels.begin() + std::ptrdiff_t(levels.size() / 2);
    std::nth_element(levels.begin(), mid, levels.end());
    return *mid - paper.at<float>(0, best) >= kShadowDepth ? best : grey.cols / 2;
}

// The model of a book whose corners are c (upper left, upper right, lower right, lower
// left) parted at the fraction g of its width.
void ModelOf(const QV_DOC_POS& c, double g, tagBOOK_MODEL& m)
{
    const cv::Point2d ul(c.x[0], c.y[0]), ur(c.x[1], c.y[1]), lr(c.x[2], c.y[2]), ll(c.x[3], c.y[3]);
    const cv::Point2d points[6] = {ul, ul + (ur - ul) * g, ur, ll, ll + (lr - ll) * g, lr};
    m = tagBOOK_MODEL{};
    for (int i = 0; i < 6; ++i) {
        m.nControlPointX[i] = static_cast<int32_t>(std::lround(points[i].x));
        m.nControlPointY[i] = static_cast<int32_t>(std::lround(points[i].y));
    }
    const int ends[4][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}};
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d a = points[ends[k][0]], b = points[ends[k][1]];
        const int n = std::clamp(static_cast<int>(std::lround(cv::norm(b - a))) + 1, 2, kBookModelMaxPoints);
        m.pdCurveX[k].resize(size_t(n));
        m.pdCurveY[k].resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const cv::Point2d p = a + (b - a) * (double(i) / (n - 1));
            m.pdCurveX[k][size_t(i)] = p.x;
            m.pdCurveY[k][size_t(i)] = p.y;
        }
        m.nCurvePoints[k] = n;
        m.bCurveFlag[k] = 1;
    }
}

int32_t Output(const cv::Mat& m, ImageDescriptionHandle like, QVIMG** image, ImageDescriptionHandle* desc)
{
    QvImgPtr out(ImageFromMat(m));
    QvDescPtr d(like ? CopyImageDescriptionHandle(like) : NewImageDescriptionHandle());
    if (!out || !d)
        return kImgErrMemory;
    QvImgDescribe(**d, *out);
    *image = out.release();
    *desc = d.release();
    return 0;
}

int32_t Correct(const QVIMG* image, ImageDescriptionHandle desc, bool divide, QvSvcFaceReport* report, QVIMG** first,
                ImageDescriptionHandle* firstDesc, QVIMG** second, ImageDescriptionHandle* secondDesc,
                tagBOOK_MODEL* model)
{
    const cv::Mat page = MatView(*image);
    if (page.empty())
        return kImgErrUnsupported;
    const uint32_t dpi = (desc && *desc && (*desc)->hRes) ? (*desc)->hRes : 300;
    const auto docs = FindDocuments(GreyOf(*image), kMinBookMm * dpi / 25.4);
    if (docs.empty())
        return kImgErrNoDocument;
    const cv::Mat book = CutDocument(page, docs.front(), true);
    if (book.empty())
        return kImgErrNoDocument;
    if (report) {
        *report = QvSvcFaceReport{};
        report->cropPos = CornersOf(docs.front());
        report->dSkewDegrees = docs.front().skewDegrees;
        report->paperResultSize[0] = static_cast<uint32_t>(book.cols);
        report->paperResultSize[1] = static_cast<uint32_t>(book.rows);
    }
    const int gutter = divide ? GutterColumn(book) : book.cols / 2;
    if (model)
        ModelOf(CornersOf(docs.front()), double(gutter) / book.cols, *model);
    if (!divide)
        return Output(book, desc, first, firstDesc);
    int32_t rc = Output(book(cv::Rect(0, 0, gutter, book.rows)), desc, first, firstDesc);
    if (rc == 0)
        rc = Output(book(cv::Rect(gutter, 0, book.cols - gutter, book.rows)), desc, second, secondDesc);
    return rc;
}

} // namespace

int32_t QvSvcCorrectBook(const QVIMG* image, ImageDescriptionHandle desc, bool divide, bool, bool, bool, int32_t,
                         QvSvcFaceReport* report, QVIMG** first, ImageDescriptionHandle* firstDesc, QVIMG** second,
                         ImageDescriptionHandle* secondDesc, tagBOOK_MODEL* model)
{
    if (!image || !first || !firstDesc || !second || !secondDesc)
        return kImgErrParam;
    *first = *second = nullptr;
    *firstDesc = *secondDesc = nullptr;
    int32_t rc;
    try {
        rc = Correct(image, desc, divide, report, first, firstDesc, second, secondDesc, model);
    } catch (const cv::Exception&) {
        rc = kImgErrMemory;
    }
    if (rc != 0) {
        QvSvcDisposeQVIMG(*first);
        QvSvcDisposeQVIMG(*second);
        DisposeImageDescriptionHandle(*firstDesc);
        DisposeImageDescriptionHandle(*secondDesc);
        *first = *second = nullptr;
        *firstDesc = *secondDesc = nullptr;
    }
    return rc;
}
