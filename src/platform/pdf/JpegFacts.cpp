/*
 * Finds the size and colour layout of a JPEG by stepping from marker to marker until the frame
 * header, without touching the image data. A false answer can also mean that the bytes given end
 * too early, so a caller holding only the start of a stream may try again with more. On false the
 * facts may be partly filled.
 */
#include "platform/pdf/JpegFacts.h"

namespace qv::platform {
namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool IsFrameMarker(uint8_t m)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

bool ReadJpegFacts(const uint8_t* data, size_t size, JpegFacts* facts)
{
    if (!data || !facts || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    *facts = {};
    size_t pos = 2;
    // Four bytes are a marker and its length field.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return false;
        uint8_t marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end or scan before any frame header
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            pos += 2;
            continue;
        }
        uint16_t length = Be16(data + pos + 2);
        // The length counts its own two bytes but not the marker, so the segment ends at pos + 2 +
        // length.
        if (length < 2 || pos + 2 + length > size)
            return false;
        const uint8_t* seg = data + pos + 4;
        // Noted only when it comes before the frame header, where the reading stops.
        if (marker == 0xEE && length >= 14 && seg[0] == 'A' && seg[1] == 'd' && seg[2] == 'o' && seg[3] == 'b' &&
            seg[4] == 'e')
            facts->adobeInverted = true;
        if (IsFrameMarker(marker)) {
            // Lossless, hierarchical and arithmetic frames are not readable by PDF viewers.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
                return false;
            // Two length bytes and the six read below.
            if (length < 8)
                return false;
            facts->bitsPerComponent = seg[0];
            facts->height = Be16(seg + 1);
            facts->width = Be16(seg + 3);
            facts->components = seg[5];
            // Each component adds three bytes: a colour frame needs 8 + 9 = 17.
            if (length < 8 + 3 * facts->components)
                return false;
            return facts->bitsPerComponent == 8 && facts->width > 0 && facts->height > 0 &&
                   (facts->components == 1 || facts->components == 3 || facts->components == 4);
        }
        pos += 2 + length;
    }
    return false;
}

} // namespace qv::platform
