// The simulated HW400; see SimW730Model.h.
#include "sim/cmdblock/SimW730Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/overhead/W730DistortionTable.h"
#include "sim/camera/SimCameraWorld.h"
#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

namespace {

// Plays the scanner's end of the command exchange for an open book on a table. SET WINDOW fixes
// the geometry, SCAN arms a page and rewinds it, and READ renders the bytes asked for on demand,
// so the order must be window, scan, read. Diagnostics run as a pair: SEND DIAGNOSTIC checks a
// text and keeps it pending, RECEIVE DIAGNOSTIC consumes it and builds the answer from the device
// state. The lamp function that lights the page also fills the shading map, which is why the
// host's correction can cancel the fall-off. Setters and getters take m_mutex themselves, while
// ReadPage and RenderLine expect it held.
constexpr size_t kStatusSize = 32;
constexpr uint32_t kSensorWidth = 5856, kSensorHeight = 4464;
// In 1200-dpi units: 17856 x 300 / 1200 = 4464 lines, the full sensor height.
constexpr uint32_t kMaxLength1200 = 17856;
// A map cell averages 16 x 16 sensor pixels, so the map covers the sensor exactly: 366 x 16 = 5856
// and 279 x 16 = 4464. Change these together with the sensor size.
constexpr int kMapX = 366, kMapY = 279, kMapAve = 16;
// The white block must hold its 32-byte header and the map: 32 + 366 x 279 x 3 = 306374 bytes,
// which fits in 327680.
constexpr uint32_t kWhiteBlock = 327680, kOtherBlock = 65536;
constexpr uint32_t kCameraOffset = kWhiteBlock + 2 * kOtherBlock;

void PutLe32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The host widens a 300-dpi line of 5572 pixels to 5832, centred, before it corrects it.
constexpr uint32_t kVirtualWidth300 = 5832;

// The optics of the overhead scanner bend the flat page on the table: each colour of sensor
// line y shows the page at the line and column that the host's distortion correction reads
// back from it. This inverts the correction's rule (output column i reads source column
// h + (i + 0.5 - h) x scale - 0.5 of source line i + offset, per colour, from the table row
// of the output line, with the device's horizontal magnification applied to the scales), so
// a flat page comes out of the correction flat again.
class BookOptics {
public:
    BookOptics(uint32_t linePixels, uint16_t xRes, uint16_t yRes, uint8_t distortionParam)
        : m_line(linePixels), m_reduction(yRes <= 150 ? 1 : 0)
    {
        // At 300 dpi with 5572 pixels the virtual line is 5832 wide, so 130 columns are padded on
        // either side and the optical centre lies at 2916.
        const uint32_t virtualWidth = kVirtualWidth300 * xRes / 300;
        m_pad = virtualWidth > linePixels ? double(virtualWidth - linePixels) / 2 : 0;
        m_half = double(virtualWidth / 2);
        // Sign and magnitude in tenths of a percent: 0x8A gives -1.0 and a magnification of 0.99.
        // Seven bits reach 12.7 at most, so the result stays within 0.873 to 1.127 and is a sound
        // divisor in Line.
        double x = (distortionParam & 0x7F) / 10.0;
        if (distortionParam & 0x80)
            x = -x;
        m_magnification = std::max(0.5, 1 + x / 100);
    }

    // Fills, for sensor line y and colour c, the page line it shows and the scale of its columns.
    void Line(uint32_t y, int c, double* pageLine, double* scale) const
    {
        const auto& table = overhead::ImgCorrectionTable();
        auto row = [&](double line) { return int64_t(std::lround(line)) << m_reduction; };
        // Solves y = out + offset(out) for out by repeated substitution, starting from out = y,
        // because the table is indexed by the output line and not by the sensor line.
        double out = y;
        for (int i = 0; i < 3; ++i) { // the offsets change slowly: a few steps find the line
            // An intermediate estimate may leave the table, so the lookup is clamped here; whether
            // the final line lies inside is decided after the loop.
            const int64_t r = std::clamp<int64_t>(row(out), 0, overhead::kDistortionRows - 1);
            out = double(y) - double(table[r][c]) / double(1 << m_reduction);
        }
        const int64_t r = row(out);
        // Sensor lines that map outside the table are shown undistorted: their own line, at scale
        // 1.
        if (r < 0 || r >= overhead::kDistortionRows) {
            *pageLine = y;
            *scale = 1;
            return;
        }
        *pageLine = out;
        *scale = std::min(double(table[r][3 + c]) / m_magnification, 1.8);
    }

    // The page column that sensor column x shows at this scale.
    double Column(uint32_t x, double scale) const
    {
        // Solves the correction's column rule for i in widened coordinates, then takes the padding
        // off again. Scale 1 returns x itself; at 300 dpi and scale 1.1, x = 3000 gives 2916 +
        // 214.5 / 1.1 - 0.5 - 130 = 2980.5.
        const double widened = x + m_pad;
        return m_half + (widened + 0.5 - m_half) / scale - 0.5 - m_pad;
    }

    uint32_t LinePixels() const { return m_line; }

private:
    uint32_t m_line;
    int m_reduction;
    double m_pad = 0, m_half = 0, m_magnification = 1;
};

// One sensor line of the document seen through the optics and lit by the lamp.
void RenderOpticsLine(const std::function<uint8_t(uint32_t, uint32_t, int)>& document, const BookOptics& optics,
                      uint32_t y, uint32_t sensorOffset, uint8_t* px, uint8_t (*lamp)(uint32_t, uint32_t, int))
{
    // Page line and scale depend on the sensor line and the colour alone, so they are worked out
    // once before the pixel loop.
    const uint32_t width = optics.LinePixels();
    double pageLine[3], scale[3];
    uint32_t line[3];
    for (int c = 0; c < 3; ++c) {
        optics.Line(y, c, &pageLine[c], &scale[c]);
        // A page line above the top is held at 0, as the unsigned cast would wrap. There is no
        // upper limit, so the document function must answer for lines below the page too.
        line[c] = uint32_t(std::max(0L, std::lround(pageLine[c])));
    }
    for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
            const long column = std::lround(optics.Column(x, scale[c]));
            // Columns beyond the page repeat its edge pixel. The lamp is looked up at the sensor
            // position, not the page position: reflectance 200 under a lamp of 230 gives 200 x 230
            // / 255 = 180.
            const uint32_t pageX = uint32_t(std::clamp<long>(column, 0, long(width) - 1));
            *px++ = uint8_t(uint32_t(document(pageX, line[c], c)) * lamp(x + sensorOffset, std::min(y, kSensorHeight - 1), c) /
                            255);
        }
}

// Two pages of text lines either side of a dark gutter, on slightly off-white paper, the
// book lying on the dark table.
uint8_t OpenBook(uint32_t x, uint32_t y, int c)
{
    // Outside the book lies the table, nearly black and slightly different in each channel.
    if (x < 220 || x > 5352 || y < 120 || y > 2640)
        return uint8_t(45 + c * 2);
    // Column 2786 is the middle of the 5572-pixel line. Brightness climbs from 120 there to 237 at
    // 39 columns away.
    const int gutter = std::abs(int(x) - 2786);
    if (gutter < 40)
        return uint8_t(120 + gutter * 3);
    // The modulo gives both pages the same margins, 250 columns at either side of a page.
    const bool margin = y < 300 || (x % 2786) < 250 || (x % 2786) > 2536;
    // Bands of 30 lines alternate between ink and paper. Within an inked band, four blocks of 45
    // columns are dark and the fifth is blank, which makes words of 180 pixels with gaps of 45.
    if (!margin && (y / 30) % 2 == 0 && (x / 45) % 5 != 4)
        return uint8_t(30 + c * 5);
    return uint8_t(245 - c * 4);
}

} // namespace

SimW730Model::SimW730Model() : SimCmdBlockModel(kHardwareType, "Quorvane HW400  ")
{
    m_document = OpenBook;
    m_shading = CalibratedShadingMemory();
}

uint8_t SimW730Model::LampWhite(uint32_t sx, uint32_t sy, int c)
{
    // Distances run from -1 to 1 across the sensor, so the light drops by 30 percent at a corner:
    // channel 0 reads 230 in the centre and 161 at pixel (0, 0). The tint makes channel 2 read 216
    // in the centre.
    const double dx = (double(sx) - kSensorWidth / 2.0) / (kSensorWidth / 2.0);
    const double dy = (double(sy) - kSensorHeight / 2.0) / (kSensorHeight / 2.0);
    const double fall = 1.0 - 0.3 * (dx * dx + dy * dy) / 2.0;
    const double tint[3] = {1.0, 0.97, 0.94};
    return uint8_t(std::lround(kLampWhite * fall * tint[c]));
}

std::vector<uint8_t> SimW730Model::CalibratedShadingMemory()
{
    // Comes to 458752 + 1024 = 459776 bytes, exactly 449 KiB. The length is reported to the host
    // in whole KiB, so the size should stay a multiple of 1024.
    std::vector<uint8_t> m(kCameraOffset + 1024, 0);
    uint8_t* h = m.data();
    PutLe16(h, 2026);
    h[2] = 3, h[3] = 14, h[4] = 9, h[5] = 26, h[6] = 53;
    h[7] = 0;  // white
    h[8] = 50; // target 246
    PutLe32(h + 16, kMapX);
    PutLe32(h + 20, kMapY);
    PutLe32(h + 24, kMapAve);
    PutLe32(h + 28, kMapAve);
    uint8_t* map = h + 32;
    // Cells go row by row with the three channels interleaved, each sampled at its centre pixel:
    // cell 0 at 8, cell 365 at 5848.
    for (int y = 0; y < kMapY; ++y)
        for (int x = 0; x < kMapX; ++x)
            for (int c = 0; c < 3; ++c)
                *map++ = LampWhite(uint32_t(x * kMapAve + kMapAve / 2), uint32_t(y * kMapAve + kMapAve / 2), c);
    // The E and black blocks are empty; the camera block holds the calibration of the
    // simulated camera's table.
    uint8_t* cam = h + kCameraOffset;
    using W = SimCameraWorld;
    const int16_t pos[6] = {W::kWhite1X, W::kWhite1Y, W::kWhite2X, W::kWhite2Y, W::kPaperTopY, W::kPaperEndY};
    for (int i = 0; i < 6; ++i)
        PutLe16(cam + 2 * i, uint16_t(pos[i]));
    PutLe16(cam + 12, 0x0120);
    PutLe16(cam + 14, 3);
    PutLe32(cam + 16, 1);
    return m;
}

// ---- state ----

#define LOCKED std::lock_guard lock(m_mutex)

// Sets the countdown anew rather than adding to it; HardwareStatus uses up one per reply.
void SimW730Model::PressScan(int polls) { LOCKED; m_scanPolls = polls; }
void SimW730Model::SetStopButton(bool on) { LOCKED; m_stop = on; }
void SimW730Model::SetLongPress(bool on) { LOCKED; m_longPress = on; }
void SimW730Model::SetIRLedOff(bool off) { LOCKED; m_irLedOff = off; }
void SimW730Model::SetSleep(bool on) { LOCKED; m_sleep = on; }
void SimW730Model::SetFingerCaught(bool on) { LOCKED; m_finger = on; }
void SimW730Model::SetDeviceParam(uint8_t byte0) { LOCKED; m_deviceParam = byte0; }
void SimW730Model::SetPageCount(uint32_t count) { LOCKED; m_pageCount = count; }
void SimW730Model::SetPowerOff(uint8_t code, uint8_t value) { LOCKED; m_powerOff = {code, value}; }
// Takes effect at the next SCAN, which fixes the byte count of its page.
void SimW730Model::SetPageLines(uint32_t lines) { LOCKED; m_pageLinesLimit = lines; }
void SimW730Model::SetShadingMemory(std::vector<uint8_t> memory) { LOCKED; m_shading = std::move(memory); }
// The copy is made before the lock is released, so the caller gets a consistent snapshot.
std::vector<uint8_t> SimW730Model::ShadingMemory() const { LOCKED; return m_shading; }
std::vector<std::string> SimW730Model::Texts() const { LOCKED; return m_texts; }
std::array<uint8_t, 2> SimW730Model::PowerOff() const { LOCKED; return m_powerOff; }
std::vector<uint8_t> SimW730Model::DateParams() const { LOCKED; return m_dateParams; }
std::vector<uint8_t> SimW730Model::BatchValues() const { LOCKED; return m_batchValues; }
bool SimW730Model::IRLedOn() const { LOCKED; return m_irLedOn; }
int SimW730Model::EndWaitingScans() const { LOCKED; return m_endWaitingScans; }
uint32_t SimW730Model::PageCount() const { LOCKED; return m_pageCount; }

void SimW730Model::SetDeviceIdReply(std::vector<uint8_t> reply)
{
    LOCKED;
    m_deviceId = std::move(reply);
    // Shorter replies are filled with zeros and longer ones cut, since RECEIVE DIAGNOSTIC must
    // match the size of the answer exactly.
    m_deviceId.resize(12);
}

void SimW730Model::SetLampOff(uint8_t state, uint16_t units)
{
    LOCKED;
    // The time is big-endian in bytes 2 and 3: 50 units become 0x00 0x32.
    m_lampOff = {state, 0, uint8_t(units >> 8), uint8_t(units), 0, 0};
}

void SimW730Model::SetDocument(std::function<uint8_t(uint32_t, uint32_t, int)> reflectance)
{
    LOCKED;
    // Lines are rendered when read, so a change in the middle of a page shows from the next READ
    // on. A raw page that holds at least one line takes precedence.
    m_document = std::move(reflectance);
}

// An empty vector brings the document back.
void SimW730Model::SetRawPage(std::vector<uint8_t> lines) { LOCKED; m_rawPage = std::move(lines); }

void SimW730Model::ScriptRefusal(const std::string& text, int count, int mode)
{
    LOCKED;
    // Entries are used up in ReceiveDiagnostic and dropped when the countdown hits exactly 0, so
    // count has to be at least 1.
    m_refusals.push_back({text, count, mode});
}

void SimW730Model::ScriptNotReady(const std::string& text, int count)
{
    LOCKED;
    m_notReady.emplace_back(text, count);
}

#undef LOCKED

// ---- the exchange ----

bool SimW730Model::ValidateCdb(std::span<const uint8_t> c, std::string* why) const
{
    auto zeroFrom = [&](size_t from) { return std::all_of(c.begin() + long(from), c.end(), [](uint8_t b) { return b == 0; }); };
    // Stores the reason and yields false, so "condition || fail(text)" is the whole verdict of a
    // case.
    auto fail = [&](const char* text) {
        *why = text;
        return false;
    };
    // Cases that return here replace the base class's check for that command; other commands, and
    // vendor commands besides 0x01, go on to it.
    switch (c[0]) {
    case kOpHardwareStatus: return (c[8] == kStatusSize && c[1] == 0 && zeroFrom(9)) || fail("bad HARDWARE STATUS length");
    case kOpSendDiag: {
        const uint8_t n = c[4];
        // A 16-byte text plus the parameter sizes Diagnostic accepts: 0 to 3, 7 or 16 bytes. A new
        // text with another parameter size needs its length added here.
        return ((n >= 16 && n <= 19) || n == 23 || n == 32) || fail("bad SEND DIAGNOSTIC length");
    }
    case kOpVendor:
        if (c[1] == 0x01)
            return zeroFrom(2) || fail("bad scanner control");
        break;
    case kOpModeSelect: return (c[1] == 0x10 && c[4] == 12 && zeroFrom(5)) || fail("bad MODE SELECT");
    case kOpScan: return c[4] == 1 || fail("bad SCAN length");
    // 72 bytes are an 8-byte header and one 64-byte descriptor; FamilyExecute indexes them at
    // fixed offsets.
    case kOpSetWindow: return (c[8] == 72 && zeroFrom(9)) || fail("bad SET WINDOW length");
    default: break;
    }
    return SimCmdBlockModel::ValidateCdb(c, why);
}

std::vector<uint8_t> SimW730Model::HardwareStatus()
{
    std::vector<uint8_t> d(kStatusSize, 0);
    // One reply uses up one poll from a single counter, scan presses first. With 1 in m_scanPolls
    // and 2 in m_buttonPolls, three replies in a row carry the bit.
    if (m_scanPolls > 0 || m_buttonPolls > 0) {
        --(m_scanPolls > 0 ? m_scanPolls : m_buttonPolls);
        d[4] |= 0x01;
    }
    // Follows SetIRLedOff alone; the host's CHANGE IRLED is recorded separately in m_irLedOn.
    if (m_irLedOff)
        d[4] |= 0x80;
    if (m_sleep)
        d[6] |= 0x10;
    if (m_longPress)
        d[14] |= 0x10;
    if (m_stop)
        d[14] |= 0x08;
    if (m_finger)
        d[17] |= 0x04;
    return d;
}

std::optional<SimCmdBlockModel::Reply> SimW730Model::FamilyExecute(std::span<const uint8_t> c,
                                                                  std::span<const uint8_t> out)
{
    const uint8_t op = c[0];
    switch (op) {
    case kOpModeSelect: {
        // Four zero header bytes, then the page code, its length 6 and six value bytes make up the
        // 12 of MODE SELECT.
        if (out[0] || out[1] || out[2] || out[3] || out[5] != 0x06)
            return Error("bad mode page", op, false);
        const uint8_t page = out[4];
        if (page == 0x2C) {
            if (out[6] > 1)
                return Error("bad batch value", op, false);
            m_batchValues.push_back(out[6]);
        } else if (page != 0x34 && page != 0x3A && page != 0x3C) {
            return Error("unknown mode page " + Hex(page), op, false);
        }
        // Kept from the page code on, without the header.
        m_modePages.emplace_back(out.begin() + 4, out.end());
        return Good(op);
    }
    case kOpSetWindow: {
        const uint8_t* d = out.data() + 8;
        if (!std::all_of(out.begin(), out.begin() + 6, [](uint8_t b) { return b == 0; }) || out[6] != 0 ||
            out[7] != 64 || d[0] != 0 || d[26] != 8 || d[40] != 0xC1 || d[53] != 0xC0)
            return Error("bad window descriptor", op, false);
        const uint16_t xRes = Be16(d + 2), yRes = Be16(d + 4);
        const uint32_t width = Be32(d + 14), length = Be32(d + 18);
        // A length of 0 passes and gives a page without lines, whose first READ reports the end at
        // once.
        if (xRes == 0 || yRes == 0 || width == 0 || width > kMaxWidth1200 || length > kMaxLength1200 ||
            Be32(d + 6) != 0)
            return Error("window out of range", op, false);
        m_xRes = xRes;
        m_yRes = yRes;
        // The limits above keep these products within 32 bits, even at the highest 16-bit
        // resolution. The widest window at 300 dpi gives 22288 x 300 / 1200 = 5572 pixels.
        m_linePixels = width * xRes / 1200;
        m_pageLines = length * yRes / 1200;
        m_windowSet = true;
        m_windows = {{d[0], xRes, yRes, length}};
        return Good(op);
    }
    case kOpScan: {
        if (out.size() != 1 || out[0] != 0)
            return Error("bad SCAN windows", op, false);
        if (!m_windowSet)
            return Check(op, {0x05, 0x2C, 0x00});
        // Every accepted SCAN starts a page from its first byte, even if the previous one was not
        // read to the end. The window stays set, so further pages need no new SET WINDOW.
        m_pageArmed = true;
        m_pageByte = 0;
        // The scripted line limit can shorten the page but not lengthen it. A full page at 300 dpi
        // is 4464 x 5572 x 3 = 74620224 bytes.
        m_pageBytes = uint64_t(std::min(m_pageLines, m_pageLinesLimit)) * m_linePixels * 3;
        m_deliveredLines = 0;
        ++m_pageCount;
        return Good(op);
    }
    case kOpRead:
        if (c[2] == 0x00)
            return ReadPage(c);
        if (c[2] == 0x80) {
            // The page stays armed after its last byte, so the host can still ask for the line
            // count once the page has ended.
            if (!m_pageArmed)
                return Check(op, {0x05, 0x2C, 0x00}, {}, true);
            std::vector<uint8_t> d(24, 0);
            // Whole lines delivered so far, big-endian in bytes 12 to 15.
            d[12] = uint8_t(m_deliveredLines >> 24);
            d[13] = uint8_t(m_deliveredLines >> 16);
            d[14] = uint8_t(m_deliveredLines >> 8);
            d[15] = uint8_t(m_deliveredLines);
            return Good(op, std::move(d));
        }
        return std::nullopt;
    case kOpVendor:
        if (c[1] == 0x01)
            return Good(op);
        if (c[1] == 0x10)
            return m_pageArmed ? Good(op) : Check(op, {0x05, 0x2C, 0x00});
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::vector<uint8_t> SimW730Model::RenderRawPage(const std::function<uint8_t(uint32_t, uint32_t, int)>& document,
                                                 uint32_t lines)
{
    constexpr uint32_t kLine = kMaxWidth1200 * 300 / 1200;
    std::vector<uint8_t> page(size_t(kLine) * 3 * lines);
    // Parameter 0 means magnification 1: the device parameter set on an instance has no part in
    // this static rendering.
    const BookOptics optics(kLine, 300, 300, 0);
    // The 5572-pixel line sits centred on the 5856-pixel sensor, so the lamp is read from column
    // 142 on.
    for (uint32_t y = 0; y < lines; ++y)
        RenderOpticsLine(document, optics, y, (kSensorWidth - kLine) / 2, page.data() + size_t(y) * kLine * 3, &LampWhite);
    return page;
}

void SimW730Model::RenderLine(uint32_t y, uint8_t* px) const
{
    const size_t lineBytes = size_t(m_linePixels) * 3;
    // The raw page is cut into lines of the current window's width, so it appears as intended only
    // with the width it was made for. If it holds less than one such line, the document is
    // rendered instead.
    if (!m_rawPage.empty() && m_rawPage.size() >= lineBytes) {
        const size_t lines = m_rawPage.size() / lineBytes;
        // Lines past the end of the raw page repeat its last line.
        std::memcpy(px, m_rawPage.data() + std::min<size_t>(y, lines - 1) * lineBytes, lineBytes);
        return;
    }
    const BookOptics optics(m_linePixels, m_xRes, m_yRes, m_deviceParam);
    RenderOpticsLine(m_document, optics, y, (kSensorWidth - m_linePixels) / 2, px, &LampWhite);
}

SimCmdBlockModel::Reply SimW730Model::ReadPage(std::span<const uint8_t> c)
{
    const uint8_t op = c[0];
    if (!m_pageArmed)
        return Check(op, {0x05, 0x2C, 0x00}, {}, true);
    const uint32_t count = Be24(&c[6]);
    const size_t lineBytes = size_t(m_linePixels) * 3;
    const uint64_t left = m_pageBytes - m_pageByte;
    // Never more than the page has left; after the end this is 0 and the loop below is skipped.
    const size_t n = size_t(std::min<uint64_t>(count, left));
    std::vector<uint8_t> d(n);
    std::vector<uint8_t> line(lineBytes);
    // A READ may start and end inside a line, so the line is rendered whole and the wanted part
    // copied. With lines of 16716 bytes, a READ of 65536 takes three lines and 15388 bytes of the
    // fourth; the next READ renders that fourth line again and goes on at byte 15388.
    for (size_t done = 0; done < n;) {
        const uint64_t at = m_pageByte + done;
        const uint32_t y = uint32_t(at / lineBytes);
        const size_t in = size_t(at % lineBytes);
        RenderLine(y, line.data());
        const size_t take = std::min(lineBytes - in, n - done);
        std::memcpy(d.data() + done, line.data() + in, take);
        done += take;
    }
    m_pageByte += n;
    // Partly sent lines are not counted. The max avoids a division by zero when a narrow window
    // rounds down to 0 pixels.
    m_deliveredLines = uint32_t(m_pageByte / std::max<size_t>(lineBytes, 1));
    // A READ that ends exactly on the last byte is still good; the one after it returns no data
    // and reports the end.
    if (n < count) // the page ended: what came is all there is
        return Check(op, {0x00, 0x00, 0x00, false, true}, std::move(d), true);
    return Good(op, std::move(d));
}

SimCmdBlockModel::Reply SimW730Model::Diagnostic(std::span<const uint8_t> params)
{
    const uint8_t op = kOpSendDiag;
    // The text is compared with its padding spaces, so it has to be 16 characters long to match.
    const std::string text(params.begin(), params.begin() + std::min<size_t>(16, params.size()));
    const std::vector<uint8_t> args(params.begin() + std::min<size_t>(16, params.size()), params.end());
    // Extends the trace entry of the current command, which must already be there.
    m_trace.back() += ":" + text;
    // Recorded before any check, so Texts() also lists texts that are then rejected.
    m_texts.push_back(args.empty() ? text : text + ":" + std::to_string(args[0]));
    // A new text discards an earlier one that was not answered, so RECEIVE DIAGNOSTIC can refer to
    // the latest text alone.
    m_pendingDiag.clear();
    m_pendingParams.clear();
    auto expect = [&](size_t n) { return args.size() == n; };
    // The three share one parameter byte, 0 to 2, except that CHANGE IRLED, told apart by its
    // first letter, takes 0 or 1.
    if (text == "SET SCAN        " || text == "SET TIMER SCAN  " || text == "CHANGE IRLED    ") {
        if (!expect(1) || args[0] > 2 || (text[0] == 'C' && args[0] > 1))
            return Error("bad " + text, op, false);
        // Notes what the host asked for, whatever answer is scripted for RECEIVE DIAGNOSTIC.
        if (text[0] == 'C')
            m_irLedOn = args[0] == 1;
    } else if (text == "SET SCAN MODE   ") {
        if (!expect(3) || args[1] || args[2])
            return Error("bad " + text, op, false);
    } else if (text == "GET DEV PARAM  S" || text == "READ COUNT      " || text == "GET POWOFF TIME " ||
               text == "GET LAMP OFF TIM" || text == "GET DEVICE ID   " || text == "GET SHADING LEN " ||
               text == "DEBUG,E2T,RED  W") {
        if (!expect(0))
            return Error("parameters after " + text, op, false);
    } else if (text == "GET SHADING DAT ") {
        if (!expect(16))
            return Error("bad " + text, op, false);
    } else if (text == "SET POWOFF TIME ") {
        if (!expect(2) || (args[1] != 6 && args[1] != 30) || (args[0] & 0x7F) == 0)
            return Error("bad " + text, op, false);
        m_powerOff = {args[0], args[1]};
        // Returns before the text is made pending: this command, like the end of waiting and the
        // first read date, has no answer to fetch.
        return Good(op);
    } else if (text == "END WAITING SCAN" && expect(0)) {
        ++m_endWaitingScans;
        return Good(op);
    } else if (text == "FIRST READ DATE ") {
        if (!expect(7) || args[0] != 0 || args[1] > 99 || args[2] < 1 || args[2] > 12 || args[3] < 1 || args[3] > 31 ||
            args[4] > 23 || args[5] > 59 || args[6] > 60)
            return Error("bad first read date", op, false);
        m_dateParams = args;
        return Good(op);
    } else {
        return Error("unknown diagnostic text '" + text + "'", op, false);
    }
    // Reached by the texts that have an answer, once their parameters have passed.
    m_pendingDiag = text;
    m_pendingParams = args;
    return Good(op);
}

SimCmdBlockModel::Reply SimW730Model::ReceiveDiagnostic(uint16_t allocation)
{
    const uint8_t op = kOpReceiveDiag;
    const std::string text = m_pendingDiag;
    // An answer can be fetched once. Even after "not ready" the host has to send the text again
    // before the next RECEIVE DIAGNOSTIC.
    m_pendingDiag.clear();
    std::vector<uint8_t> d;
    if (text == "SET SCAN        " || text == "SET TIMER SCAN  " || text == "CHANGE IRLED    " ||
        text == "SET SCAN MODE   ") {
        d = {0, 0};
        // Checked before the refusals, so a "not ready" reply leaves a scripted refusal for a
        // later try.
        for (auto it = m_notReady.begin(); it != m_notReady.end(); ++it)
            if (it->first == text) {
                // Erasing invalidates the iterator, which is harmless as both paths below leave
                // the loop.
                if (--it->second == 0)
                    m_notReady.erase(it);
                if (allocation != d.size())
                    break;
                return Check(op, {0x02, 0x04, 0x01}, std::move(d), true);
            }
        // The first entry that fits is used. An entry with mode 2 refuses the text with parameter
        // 2 and lets 0 and 1 through; a negative mode fits any parameter.
        for (auto it = m_refusals.begin(); it != m_refusals.end(); ++it)
            if (it->text == text && (it->mode < 0 || (!m_pendingParams.empty() && it->mode == m_pendingParams[0]))) {
                d[0] = 1;
                if (--it->count == 0)
                    m_refusals.erase(it);
                break;
            }
    } else if (text == "GET DEV PARAM  S") {
        d.assign(80, 0);
        d[0] = m_deviceParam;
    } else if (text == "READ COUNT      ") {
        d.assign(14, 0);
        // Little-endian at bytes 10 to 13, unlike the big-endian shading length and lamp-off time.
        for (int i = 0; i < 4; ++i)
            d[size_t(10 + i)] = uint8_t(m_pageCount >> (8 * i));
    } else if (text == "GET POWOFF TIME ") {
        d = {m_powerOff[0], m_powerOff[1]};
    } else if (text == "GET LAMP OFF TIM") {
        d.assign(m_lampOff.begin(), m_lampOff.end());
    } else if (text == "GET DEVICE ID   ") {
        d = m_deviceId;
    } else if (text == "DEBUG,E2T,RED  W") {
        d = m_eeprom;
    } else if (text == "GET SHADING LEN ") {
        // The default memory gives 449, sent as 00 00 01 C1.
        const uint32_t kib = uint32_t(m_shading.size() / 1024);
        d = {uint8_t(kib >> 24), uint8_t(kib >> 16), uint8_t(kib >> 8), uint8_t(kib)};
    } else if (text == "GET SHADING DAT ") {
        // Diagnostic accepted exactly 16 parameter bytes for this text, so both reads stay in
        // range.
        const uint32_t length = Be32(&m_pendingParams[4]), offset = Be32(&m_pendingParams[12]);
        // One request fetches at most 1024 bytes. The sum is taken in 64 bits so that an offset
        // near the 32-bit limit cannot wrap round to a small value.
        if (length == 0 || length > 1024 || allocation != length || uint64_t(offset) + length > m_shading.size())
            return Check(op, {0x05, 0x24, 0x00}, {}, true);
        d.assign(m_shading.begin() + offset, m_shading.begin() + offset + length);
        return Good(op, std::move(d));
    } else {
        return Error("RECEIVE DIAGNOSTIC without a text that answers", op, true);
    }
    // The host must ask for exactly the size of the answer; a longer or shorter allocation is an
    // error, not a cut or padded reply.
    if (allocation != d.size())
        return Error("RECEIVE DIAGNOSTIC of " + std::to_string(allocation) + " bytes after '" + text + "'", op, true);
    return Good(op, std::move(d));
}

} // namespace qv::sim
