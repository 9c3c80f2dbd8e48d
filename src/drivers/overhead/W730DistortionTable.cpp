// The built-in distortion table. The optics were measured at a few rows; the rows between
// follow a monotone cubic through those measurements, so offsets grow smoothly down the
// page and the scales peak near row 365 and fall off below it. Correction on a real
// scanner is only as good as this table.
#include "drivers/overhead/W730DistortionTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::overhead {

namespace {

// Monotone piecewise cubic through (x[i], y[i]): no overshoot between knots, a flat
// tangent at a local extremum.
double Pchip(const std::vector<double>& x, const std::vector<double>& y, double at)
{
    const size_t n = x.size();
    std::vector<double> h(n - 1), d(n - 1), m(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        d[i] = (y[i + 1] - y[i]) / h[i];
    }
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) {
        if (d[i - 1] * d[i] <= 0) {
            m[i] = 0;
        } else {
            const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    size_t k = 0;
    while (k + 2 < n && at > x[k + 1])
        ++k;
    const double t = (at - x[k]) / h[k];
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
    const double h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
    return h00 * y[k] + h10 * h[k] * m[k] + h01 * y[k + 1] + h11 * h[k] * m[k + 1];
}

struct Table {
    float rows[kDistortionRows][6];
    Table()
    {
        const std::vector<double> at = {0, 1000, 2000, 3000, 4000, 4699};
        const std::vector<double> red = {0.702237, 1.422326, 3.802490, 7.927169, 13.858106, 19.097364};
        const std::vector<double> blue = {-0.710246, -1.414427, -3.786098, -7.919522, -13.887272, -19.174913};
        // The scales: measured rows plus the peak, held over rows 365 and 366.
        const std::vector<double> peakAt = {0, 365, 366, 1000, 2000, 3000, 4000, 4699};
        const std::vector<double> scales[3] = {
            {0.947287, 0.951419, 0.951419, 0.939134, 0.877615, 0.788110, 0.694816, 0.634484},
            {0.946667, 0.950796, 0.950796, 0.938525, 0.877083, 0.787681, 0.694482, 0.634206},
            {0.946048, 0.950174, 0.950174, 0.937917, 0.876552, 0.787252, 0.694149, 0.633928}};
        for (int r = 0; r < kDistortionRows; ++r) {
            rows[r][0] = float(Pchip(at, red, r));
            rows[r][1] = 0.f;
            rows[r][2] = float(Pchip(at, blue, r));
            for (int c = 0; c < 3; ++c)
                rows[r][3 + c] = float(Pchip(peakAt, scales[c], r));
        }
    }
};

} // namespace

const float (&ImgCorrectionTable())[kDistortionRows][6]
{
    static const Table table;
    return table.rows;
}

} // namespace qv::overhead
