// Serialisers of the escape-code records that go to the device: explicit byte order.
#include "drivers/escape/EscapeRecords.h"

namespace {

// Packs gain/offset results, shading headers and shading tables into fixed byte layouts, and reads
// the gain/offset form back. Byte order comes from shifts alone: gain/offset data goes out most
// significant byte first, shading data least significant byte first. Positions are literal
// numbers, so a changed field means changing the wire size and, for gain/offset data, both the
// serialiser and the parser.
void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t GetBe32(const uint8_t* p) {
    // Each byte is widened before its shift; a plain uint8_t would promote to signed int, and 0x80
    // or more shifted by 24 would reach the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutLe16(uint8_t* p, uint16_t v) {
    // 0x1234 goes out as 34 12.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::array<uint8_t, kAgcDataWireSize> SerializeAgcData(const _AGCDATA& agc) {
    std::array<uint8_t, kAgcDataWireSize> b{};
    PutBe32(&b[0], agc.ulRsv);
    PutBe16(&b[4], agc.uiOff_Front);
    PutBe16(&b[6], agc.uiOff_Back);
    PutBe16(&b[8], agc.uiOff_Rsv);
    PutBe16(&b[10], agc.uiGain_Front);
    PutBe16(&b[12], agc.uiGain_Back);
    PutBe16(&b[14], agc.uiGain_Rsv);
    PutBe32(&b[16], agc.ulSttG_Front);
    PutBe32(&b[20], agc.ulSttG_Back);
    PutBe32(&b[24], agc.ulSttG_Rsv);
    return b;
}

bool ParseAgcData(std::span<const uint8_t> bytes, _AGCDATA& out) {
    // Checked before the first write, so a short input leaves out untouched; bytes past the 28th
    // are ignored.
    if (bytes.size() < kAgcDataWireSize) return false;
    const uint8_t* b = bytes.data();
    out.ulRsv = GetBe32(&b[0]);
    // Offsets come back as raw 16-bit patterns: -1 travels as FF FF and reads as 65535 until the
    // caller converts it to signed.
    out.uiOff_Front = GetBe16(&b[4]);
    out.uiOff_Back = GetBe16(&b[6]);
    out.uiOff_Rsv = GetBe16(&b[8]);
    out.uiGain_Front = GetBe16(&b[10]);
    out.uiGain_Back = GetBe16(&b[12]);
    out.uiGain_Rsv = GetBe16(&b[14]);
    out.ulSttG_Front = GetBe32(&b[16]);
    out.ulSttG_Back = GetBe32(&b[20]);
    out.ulSttG_Rsv = GetBe32(&b[24]);
    return true;
}

std::array<uint8_t, kBlackShadingHeaderWireSize> SerializeBlackShadingHeader(const J620_BLACK_SHADING_HEADER& h) {
    std::array<uint8_t, kBlackShadingHeaderWireSize> b{};
    PutLe16(&b[0], h.uiF_BBase);
    PutLe16(&b[2], h.uiF_BBaseReserve);
    PutLe16(&b[4], h.uiB_BBase);
    PutLe16(&b[6], h.uiB_BBaseReserve);
    PutLe16(&b[8], h.uiD_BBase);
    PutLe16(&b[10], h.uiD_BBaseReserve);
    b[12] = h.ucBTblBitNum;
    b[13] = h.ucBTblBitShift;
    return b;
}

std::array<uint8_t, kWhiteShadingHeaderWireSize> SerializeWhiteShadingHeader(const J620_WHITE_SHADING_HEADER& h) {
    std::array<uint8_t, kWhiteShadingHeaderWireSize> b{};
    PutLe16(&b[0], h.uiF_WBase);
    PutLe16(&b[2], h.uiB_WBase);
    PutLe16(&b[4], h.uiD_WBase);
    b[6] = h.ucWTblBitShift;
    b[7] = h.ucReserve;
    return b;
}

size_t SerializeShadingTable(const _SHDPRM& shd, size_t entries, std::span<uint8_t> out) {
    // The entry limit is tested first, which keeps entries * 2 from wrapping in the size test.
    // Zero entries also return 0, the same value as a refusal.
    if (entries > kShadingTableEntries || out.size() < entries * 2) return 0;
    for (size_t i = 0; i < entries; ++i) PutLe16(&out[i * 2], shd.uiShdTbl[i]);
    return entries * 2;
}
