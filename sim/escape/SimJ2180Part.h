// What the simulated escape-code scanner adds when it is a J2180 (0x1200) or J2180i (0x1447),
// written from the device's side: its 72-byte windows with fixed plane widths, planar
// calibration images of one face, the factory calibration it keeps per resolution slot
// (valid, all 0xFFFF, or never written), the factory-data read and write, the calibration
// bracket and the job end, the long press, status bit 6, the recalibration request, what
// its converter makes of a target once the host's shading table is in place, and the
// sheets it reads: the bright backing seen before the paper, the shadow the paper's edges
// cast on the backing (across the top, beside the sides and past the trailing edge), the
// page, and the backing read past the trailing edge, with the image and paper lengths it
// reports as the sheet moves.
//
// Threads: none; the model calls it under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "sim/escape/SimEscapeSensor.h"

namespace qv::sim {

struct SimEscapeWindow;

class SimJ2180Part {
public:
    static bool IsJ2180(uint16_t productId) { return productId == 0x1200 || productId == 0x1447; }

    // kShadingAllFFFF: valid gain and offset beside shading tables of only 0xFFFF.
    enum class Factory { kValid, kShadingAllFFFF, kNever };
    // The factory data of slot 2 (300 dpi) or 3 (600 dpi), made with the given gain and
    // offset on the sensor as it is when this is called.
    void SetFactory(int slot, Factory kind, const SimEscapeSensor& sensor, int offset = 40, int gain = 36);

    // ---- answers the model asks for ----
    // Window bytes as the device reads them; false with a text for a block it refuses.
    bool AcceptWindow(std::span<const uint8_t> d, SimEscapeWindow& w, std::string* fault) const;
    // What D2 makes readable under the window: each line three planes of u16, the trailer.
    std::vector<uint8_t> CalibrationImage(const SimEscapeWindow& w, const SimEscapeSensor& sensor, int offset,
                                          int gain, bool lampOn) const;
    // The reply of ESC 66 for the type and the window last set; empty for a refused type.
    std::vector<uint8_t> FactoryReply(uint8_t type, const SimEscapeWindow& w) const;
    // The second ADF byte with the J2180's bits added (long press, recalibration), and
    // status byte 0 bit 6; the recalibration request and bit 6 answers are used up as they
    // are reported.
    uint8_t AdfByte1(uint8_t byte1);
    bool StatusBit6();

    // What the converter gives for a target of reflectance under the uploaded shading
    // (black header, white header, table; planar lines of 300 or 600 dpi): 8 bits per value,
    // the three planes' sensor pixels in order.
    static std::vector<uint8_t> Shaded(const SimEscapeSensor& sensor, uint32_t pixels, int offset, int gain,
                                       double reflectance, const std::vector<uint8_t>& blackHeader,
                                       const std::vector<uint8_t>& whiteHeader, const std::vector<uint8_t>& table);

    // The converter's best setting for a slot by the device's own targets: the smallest
    // offset at which fewer than ten sensor values of the offset window stay at or below
    // 4095, and the highest gain at which ten values reach 0x9000 and fewer than ten pass
    // 0xA000 (-1: none).
    static int OptimumOffset(const SimEscapeSensor& sensor, int slot);
    static int OptimumGain(const SimEscapeSensor& sensor, int slot, int offset);

    // ---- sheets ----
    // The sheet the next page start reads: page is RGB at the window's resolution, its left
    // edge against the slot's guide. dark and lit: the converter's values of each plane's pixels for
    // black and white (empty: the values as they are).
    void StartSheet(const cv::Mat& page, const SimEscapeWindow& w, std::vector<uint8_t> dark,
                    std::vector<uint8_t> lit);
    // Planar lines first .. first + lines - 1 of the sheet's stream and the 8 trailer bytes.
    std::vector<uint8_t> SheetBlock(uint32_t first, uint32_t lines) const;
    // The image-length reply once sent lines have gone out: the lengths and the end of the
    // paper are known once the trailing edge has passed the sensor (until then both are the
    // window's length).
    std::vector<uint8_t> SheetLengthReply(uint32_t sent, bool coverOpen) const;
    // Stream lines before the page's first row (backing, then the shadow).
    uint32_t SheetLead() const { return m_lead + m_shadow; }

    // ---- state the tests set and read ----
    uint8_t backingLevel = 230;     // the bright backing behind the slot
    uint8_t shadowLevel = 50;       // the shadow along the paper's edges
    bool sideShadows = true;        // off: only the top edge casts one
    uint32_t backingLines300 = 40;  // backing lines before the paper at 300 dpi
    int pressAtAdfReply = 0;        // the button shows in this ADF reply only (1 the next)
    bool longPress = false;
    bool recalibrate = false;       // reported once
    int statusBit6Answers = 0;      // hardware-status replies that still show bit 6
    int jobEnds = 0;
    int bracketOpen = 0;            // C2 0 without its C2 1
    int brackets = 0;               // C2 pairs closed
    int factoryWrites = 0;
    std::vector<uint8_t> factoryTypesRead;

private:
    struct Slot {
        bool written = false;
        std::array<uint8_t, 28> agc{};
        std::vector<uint8_t> tables[3]; // types 2, 3, 4 as the device sends them
    };
    Slot m_slot[4];
    cv::Mat m_sheet;
    uint32_t m_pixels = 0, m_plane = 0, m_lineBytes = 0;
    uint32_t m_lead = 0, m_shadow = 0, m_tail = 0, m_windowLength = 0;
    uint32_t m_shadowPx = 0; // the shadow's width beside the paper's sides
    int m_left = 0;
    std::vector<uint8_t> m_dark, m_lit;
};

} // namespace qv::sim
