// The per-row distortion values of the overhead scanner: offsets and scales from the
// built-in table (or a text file named for diagnosis), the device's horizontal
// magnification applied, and both turned into fixed point for the correction stage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log/TraceRing.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730DistortionTable.h"
#include "platform/folders/Folders.h"

// The text file of distortion values to read instead of the table; empty in this system.
char g_czImgCorrectionFile[1024] = {};

namespace qv {

using namespace overhead;

namespace {

// A whole value stays; any other goes to the next whole number further from zero.
int32_t RoundAway(double v)
{
    if (v == std::trunc(v))
        return int32_t(v);
    // 2.3 becomes trunc(3.3) = 3 and -2.3 becomes trunc(-3.3) = -3, so a line count taken from the
    // result is never smaller than the offset itself.
    return int32_t(v > 0 ? std::trunc(v + 1) : std::trunc(v - 1));
}

// The six vectors are filled together and keep the same length, which is the row count used for
// all of them.
struct Rows {
    std::vector<float> v[2][3]; // [0] scales, [1] offsets
};

// Reads rows in the four accepted forms after one header line.
int ReadValueFile(const char* name, Rows* rows)
{
    // Only a file that cannot be opened gives -1 and sends the caller to the built-in table. A
    // file without a usable row gives 0 and counts as an empty set.
    FILE* f = std::fopen(name, "r");
    if (!f)
        return -1;
    char line[512];
    int count = 0;
    if (std::fgets(line, sizeof line, f)) {
        while (count < kDistortionRows && std::fgets(line, sizeof line, f)) {
            int row = 0;
            double o[3] = {}, s[3] = {};
            // The forms with six values are tried first, because such a line would also match the
            // four-value forms and lose two of its scales. The row number is parsed but not used;
            // the order of the lines decides.
            if (std::sscanf(line, "%d %lf %lf %lf %lf %lf %lf", &row, &o[0], &o[1], &o[2], &s[0], &s[1], &s[2]) == 7 ||
                std::sscanf(line, "/* %d,*/ { %lf,%lf,%lf,%lf,%lf,%lf", &row, &o[0], &o[1], &o[2], &s[0], &s[1],
                            &s[2]) == 7) {
            } else if (std::sscanf(line, "%d %lf %lf %lf %lf", &row, &o[0], &o[1], &o[2], &s[0]) == 5 ||
                       std::sscanf(line, "/* %d,*/ { %lf,%lf,%lf,%lf", &row, &o[0], &o[1], &o[2], &s[0]) == 5) {
                // The short forms carry one scale, which then serves all three colours.
                s[1] = s[2] = s[0];
            } else {
                // The first line in no known form ends the reading; the rows before it are kept.
                break;
            }
            for (int c = 0; c < 3; ++c) {
                rows->v[0][c].push_back(float(s[c]));
                rows->v[1][c].push_back(float(o[c]));
            }
            ++count;
        }
    }
    std::fclose(f);
    return count;
}

} // namespace

// Allocates all five arrays or none. They start zeroed and get their values from
// MakeHorizonDistortionValue, which skips arrays that are null, so this has to run first.
bool FirmImageW730::AllocateDistortionArrays()
{
    FreeDistortionArrays();
    for (int kind = 0; kind < 2; ++kind)
        for (int c = 0; c < 3; ++c) {
            if (kind == 1 && c == 1)
                continue; // green is the reference: no offset
            m_pfAngleAndLineOffset[kind][c] = static_cast<int32_t*>(std::calloc(kDistortionRows, sizeof(int32_t)));
            if (!m_pfAngleAndLineOffset[kind][c]) {
                FreeDistortionArrays();
                return false;
            }
        }
    return true;
}

// The pointers are cleared as well, so a second call does nothing and the correction methods,
// which test the scale arrays, return false.
void FirmImageW730::FreeDistortionArrays()
{
    for (auto& kind : m_pfAngleAndLineOffset)
        for (int32_t*& a : kind) {
            std::free(a);
            a = nullptr;
        }
}

void FirmImageW730::MakeHorizonDistortionValue(int trace, int /*unused*/)
{
    if (dwTrcOnOffFlg.load() >= 16) {
        const int32_t record[2] = {4, trace};
        WriteTraceLog(0xFFF0, sizeof record, record, "QVDevCtlW730::MakeHorizonDistortionValue start");
    }
    m_nImgCorrectionLineOffsetMin = m_nImgCorrectionLineOffsetMax = m_nImgCorrectionLineOffsetABSMax = 0;
    Rows rows;
    int count = -1;
    if (m_sImgCorrectionInOut == 1 || m_sImgCorrectionInOut == 3) {
        if (g_czImgCorrectionFile[0])
            count = ReadValueFile(g_czImgCorrectionFile, &rows);
        // Without file values the mode changes from 1 to 4 or from 3 to 5, so later calls go
        // straight to the table.
        if (count < 0)
            m_sImgCorrectionInOut = m_sImgCorrectionInOut == 1 ? 4 : 5;
    }
    if (count < 0) {
        const auto& table = ImgCorrectionTable();
        count = kDistortionRows;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < kDistortionRows; ++r) {
                rows.v[0][c].push_back(table[r][3 + c]);
                rows.v[1][c].push_back(table[r][c]);
            }
    }
    // The row count also bounds the table rows that the correction stage may read.
    m_nAngleImgHight = count;
    // Both extremes start at 0, so the minimum is never positive and the maximum never negative.
    // Green has no offset array and does not count. Offsets from -12.3 to 7.1 give -13 and 8, and
    // 13 as the absolute maximum.
    for (int c = 0; c < 3; ++c)
        if (m_pfAngleAndLineOffset[1][c])
            for (int r = 0; r < count; ++r) {
                const int32_t rounded = RoundAway(rows.v[1][c][size_t(r)]);
                m_nImgCorrectionLineOffsetMin = std::min(m_nImgCorrectionLineOffsetMin, rounded);
                m_nImgCorrectionLineOffsetMax = std::max(m_nImgCorrectionLineOffsetMax, rounded);
            }
    m_nImgCorrectionLineOffsetABSMax =
        std::max(std::abs(m_nImgCorrectionLineOffsetMin), std::abs(m_nImgCorrectionLineOffsetMax));

    // The device's byte: tenths of a percent, bit 7 the sign.
    const uint8_t b = m_byDistortionPara;
    // The byte 0x8F holds 15 with the sign bit set, which is -1.5 percent.
    double x = (b & 0x7F) / 10.0;
    if (b & 0x80)
        x = -x;
    m_dXMagnificationValue = x;
    m_dUserXMagnificationValue = 0;
    if (x != 0) {
        // A value of -1.5 gives f = 0.985, so a scale of 1.0 becomes about 1.015. The limit of 1.8
        // applies only on this path; with a magnification of 0 the scales stay as read.
        const double f = std::max(0.5, (1 + x / 100) * (1 + m_dUserXMagnificationValue / 100));
        for (auto& scales : rows.v[0])
            for (float& s : scales)
                s = float(std::min(double(s) / f, 1.8));
    }
    m_fImgCorrectionHorizontalMax = 0;
    float smallest = 0, largest = 0;
    // The first scale seeds both extremes; starting from the initial 0 would make 0 the smallest.
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        int32_t* scale = m_pfAngleAndLineOffset[0][c];
        int32_t* offset = m_pfAngleAndLineOffset[1][c];
        for (int r = 0; r < count && r < kDistortionRows; ++r) {
            const float s = rows.v[0][c][size_t(r)];
            if (scale) {
                // A scale of 1.0 is stored as 524288, the 19 fraction bits ResampleColour expects.
                scale[r] = int32_t(std::trunc(double(s) * 524288.0));
                smallest = any ? std::min(smallest, s) : s;
                largest = any ? std::max(largest, s) : s;
                any = true;
            }
            // Offsets carry 12 fraction bits: -2.5 lines is stored as -10240.
            if (offset)
                offset[r] = int32_t(std::trunc(double(rows.v[1][c][size_t(r)]) * 4096.0));
        }
    }
    m_fImgCorrectionHorizontalMax = largest;
    if (dwTrcOnOffFlg.load() >= 16) {
        char text[96];
        std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f, %.3f", double(smallest), double(largest), x,
                      double(m_nImgCorrectionLineOffsetABSMax));
        const uint8_t zeros[8] = {};
        WriteTraceLog(0xFFF0, sizeof zeros, zeros, text);
        WriteTraceLog(0xFFF0, sizeof zeros, zeros, "QVDevCtlW730::MakeHorizonDistortionValue end");
    }
}

} // namespace qv
