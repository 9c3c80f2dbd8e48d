// The deskew's tilted sampling against OpenCV's affine warp with linear interpolation and
// replicated borders, on a page of fine texture and sharp edges where a sample placed a
// fraction of a pixel off shows: for tilts both ways, colour and grey, with the cut running
// off the page, whole or in bands; and the maps it leaves to the warp.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "platform/imaging/TiltedRows.h"

using qv::imaging::SampleTilted;

namespace {

// Noise smoothed over a few pixels, with hard-edged blocks over it.
cv::Mat Texture(int channels)
{
    cv::Mat page(700, 901, CV_8UC(channels));
    cv::RNG rng(7);
    rng.fill(page, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 1.5);
    for (int i = 0; i < 40; ++i) {
        const cv::Point p(rng.uniform(0, page.cols), rng.uniform(0, page.rows));
        cv::rectangle(page, cv::Rect(p, cv::Size(rng.uniform(3, 60), rng.uniform(3, 60))),
                      cv::Scalar::all(rng.uniform(0, 2) * 255), cv::FILLED);
    }
    return page;
}

// The cut of a size x size output whose centre sits at centre of the page, tilted by degrees.
cv::Matx23d Tilted(double degrees, cv::Point2d centre, cv::Size size)
{
    const double a = degrees * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    const double ox = (size.width - 1) / 2.0, oy = (size.height - 1) / 2.0;
    return cv::Matx23d(c, -s, centre.x - c * ox + s * oy, s, c, centre.y - s * ox - c * oy);
}

} // namespace

TEST(TiltedRows, SamplesAsTheAffineWarpDoes)
{
    struct Case {
        double degrees;
        int channels;
        cv::Point2d centre;
        cv::Size size;
    } cases[] = {
        {2.0, 3, {450, 350}, {800, 600}},
        {-3.5, 3, {451.3, 349.6}, {803, 601}},
        {0.3, 1, {450, 350}, {860, 660}},
        {-5.5, 1, {440.7, 360.2}, {700, 500}},
        {1.0, 3, {450, 350}, {1000, 800}}, // larger than the page: the borders repeat
        {0.0, 3, {450.5, 350.25}, {777, 555}},
    };
    for (const Case& c : cases) {
        const cv::Mat page = Texture(c.channels);
        const cv::Matx23d map = Tilted(c.degrees, c.centre, c.size);
        cv::Mat want, got(c.size, page.type());
        cv::warpAffine(page, want, map, c.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        const std::string at = std::to_string(c.degrees) + " degrees, " + std::to_string(c.channels) + " channels";
        ASSERT_TRUE(SampleTilted(page, map, got)) << at;
        cv::Mat diff;
        cv::absdiff(want, got, diff);
        diff = diff.reshape(1);
        const double mean = cv::mean(diff)[0];
        const double over = double(cv::countNonZero(diff > 3)) / double(diff.total());
        EXPECT_LT(mean, 0.5) << at;
        EXPECT_LT(over, 0.002) << at;
        // The first and last columns and rows, where the borders repeat.
        for (const cv::Mat& edge : {diff.colRange(0, c.channels), diff.colRange(diff.cols - c.channels, diff.cols),
                                    diff.row(0), diff.row(diff.rows - 1)})
            EXPECT_LT(cv::mean(edge)[0], 1.0) << at;
        // Sampled in bands of rows, each with its map moved down to its first row, the cut is
        // the same to the last byte: the result's bands and halves are made so.
        cv::Mat banded(c.size, page.type());
        for (int first = 0; first < c.size.height; first += 97) {
            cv::Mat band = banded.rowRange(first, std::min(first + 97, c.size.height));
            cv::Matx23d moved = map;
            moved(0, 2) += map(0, 1) * first;
            moved(1, 2) += map(1, 1) * first;
            ASSERT_TRUE(SampleTilted(page, moved, band)) << at;
        }
        EXPECT_EQ(0, cv::countNonZero(banded.reshape(1) != got.reshape(1))) << at;
    }
}

TEST(TiltedRows, LeavesOtherMapsToTheWarp)
{
    const cv::Mat page = Texture(3);
    const cv::Size size(300, 200);
    const cv::Matx23d turned = Tilted(90, {450, 350}, size), steep = Tilted(9, {450, 350}, size);
    cv::Matx23d scaled = Tilted(1, {450, 350}, size);
    scaled(0, 0) *= 2;
    scaled(1, 0) *= 2;
    cv::Matx23d undefined = Tilted(1, {450, 350}, size);
    undefined(1, 2) = std::nan("");
    for (const cv::Matx23d& map : {turned, steep, scaled, undefined}) {
        cv::Mat target(size, page.type(), cv::Scalar::all(17));
        EXPECT_FALSE(SampleTilted(page, map, target));
        EXPECT_EQ(0, cv::countNonZero(target.reshape(1) != 17));
    }
    cv::Mat wrongType(size, CV_8UC1);
    EXPECT_FALSE(SampleTilted(page, Tilted(1, {450, 350}, size), wrongType));
}
