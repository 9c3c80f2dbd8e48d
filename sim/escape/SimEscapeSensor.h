// The optics and converter of the simulated escape-code scanner, as the device's own model:
// per face, colour row and 600-dpi sensor position a dark level that rises with the offset
// and a white response that is uneven along the sensor and scales with the gain; dust specks
// that darken the white reference only; defect pixels that answer weakly everywhere. On top,
// what the device does with the uploaded shading headers and table (its own decoding of the
// packed entries) and with the tone table when it renders a page line.
//
// Threads: none of its own; the model calls it under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::sim {

class SimEscapeSensor {
public:
    static constexpr uint32_t kPositions = 5184; // 600-dpi sensor positions per face

    SimEscapeSensor();

    // Brightness of the lamp as each face sees it (1: nominal); a weak face never reaches
    // the level the gain search wants.
    void SetFaceLevel(int face, double level);
    // A speck on the white reference over one sensor position: the reference reads
    // (1 - depth) of its value there.
    void AddDust(int face, uint32_t position, double depth);
    // A weak pixel (factor of the response) at one position, everywhere.
    void AddDefect(int face, uint32_t position, double factor);
    void ClearDefects();

    // One converter sample (16 bits) of sensor pixel i of a line of `pixels` sensor pixels
    // (2592: each covers two positions; 5184: one), with the offset and gain the host set.
    // brightness: 0 lamp off, 1 the white reference, else a page's reflectance (0..1).
    uint16_t Sample(int face, int row, uint32_t pixel, uint32_t pixels, int offset, int gain, double brightness,
                    bool reference) const;

    // The calibration line block as the device sends it: row r at r x stride, pixel i at
    // 6 x i with the front, back and a third (0) sample, least significant byte first.
    void CalibrationBlock(uint8_t* out, uint32_t stride, uint32_t pixels, int offset[2], int gain[2],
                          bool lampOn) const;

    // What the device renders for a page pixel: the shading (when both halves were
    // uploaded for this layout) and the tone table (when uploaded) applied to the converter
    // sample of the reflectance. 8 bits out.
    struct Shading {
        std::vector<uint8_t> blackHeader, whiteHeader, table;
        std::vector<uint16_t> lut; // 3 x 4096, or empty
    };
    static uint8_t Render(uint16_t raw, int face, int row, uint32_t pixel, uint32_t stride, const Shading& s);

private:
    double Response(int face, int row, uint32_t position) const;
    double Dark(int face, int row, uint32_t position) const;

    double m_level[2] = {1.0, 1.0};
    std::vector<double> m_dust[2];   // per position: reference factor
    std::vector<double> m_defect[2]; // per position: response factor
};

} // namespace qv::sim
