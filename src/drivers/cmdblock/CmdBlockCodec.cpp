// Command-block encoding and reply decoding; see CmdBlockCodec.h.
#include "drivers/cmdblock/CmdBlockCodec.h"

#include <algorithm>
#include <cstring>

namespace qv::cmdblock {
namespace {

// The length follows from the number of bytes listed, so a trailing zero must be written out: the
// builders below pass either 6 or 10 bytes. The list must fit the array in Cdb, as the copy does
// not check.
Cdb Make(std::initializer_list<uint8_t> bytes)
{
    Cdb c;
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
    c.length = uint8_t(bytes.size());
    return c;
}

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void PutBE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// A byte the reply does not reach reads as 0, so a short reply cannot be told from a clear flag.
uint8_t Bit(std::span<const uint8_t> reply, size_t offset, int bit)
{
    return offset < reply.size() ? uint8_t((reply[offset] >> bit) & 1) : 0;
}

// Copies the characters that arrived into a NUL-terminated field of n characters.
void CopyText(std::span<const uint8_t> reply, size_t offset, size_t n, char* out)
{
    // The field needs n + 1 bytes. Clearing it first ends the text with NUL even when all n
    // characters arrive, and leaves it empty when the reply stops before offset.
    std::memset(out, 0, n + 1);
    if (offset >= reply.size())
        return;
    std::memcpy(out, reply.data() + offset, std::min(n, reply.size() - offset));
}

} // namespace

// kWindowBoth is not accepted here: it is a selector for MakeScanParams, not the id of a single
// window.
bool IsWindowId(uint8_t window) { return window == kWindowFront || window == kWindowBack; }

// The block keeps its full size whatever the command's length; unused bytes stay zero, and command
// bytes beyond kMaxCdbSize are left out.
std::array<uint8_t, kUsbCommandBlockSize> MakeUsbCommandBlock(std::span<const uint8_t> cdb)
{
    std::array<uint8_t, kUsbCommandBlockSize> block{};
    block[0] = 0x43;
    std::copy_n(cdb.begin(), std::min(cdb.size(), kMaxCdbSize), block.begin() + kCdbOffset);
    return block;
}

// A block of another size or with another first byte is rejected and leaves *status untouched. The
// mask keeps bits 1 to 5, so 0xC3 is reported as 0x02.
bool DecodeStatusBlock(std::span<const uint8_t> block, uint8_t* status)
{
    if (block.size() != kUsbStatusBlockSize || block[0] != 0x53)
        return false;
    *status = block[9] & 0x3E;
    return true;
}

Cdb TestUnitReadyCdb() { return Make({0x00, 0, 0, 0, 0, 0}); }
Cdb RequestSenseCdb() { return Make({0x03, 0, 0, 0, uint8_t(kSenseReplySize), 0}); }
Cdb InquiryCdb() { return Make({0x12, 0, 0, 0, uint8_t(kInquiryReplySize), 0}); }
Cdb ModeSelectCdb(uint8_t paramLength) { return Make({0x15, 0x10, 0, 0, paramLength, 0}); }
Cdb ScanCdb(uint8_t paramLength) { return Make({0x1B, 0, 0, 0, paramLength, 0}); }
Cdb SetWindowCdb(uint8_t paramLength) { return Make({0x24, 0, 0, 0, 0, 0, 0, 0, paramLength, 0}); }

// The count goes out as three bytes, high byte first: 0x012345 becomes 01 23 45. It must stay
// below 0x1000000, as higher bits are dropped.
Cdb ReadImageDataCdb(uint8_t window, uint32_t count)
{
    return Make({0x28, 0, 0x00, 0, 0, window, uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0});
}

// Same opcode as the image data read; byte 2 selects what is read, 0x80 here and 0x81 for the
// paper length.
Cdb ReadImageDataInfoCdb(uint8_t window)
{
    return Make({0x28, 0, 0x80, 0, 0, window, 0, 0, uint8_t(kImageDataInfoReplySize), 0});
}

Cdb ReadPaperLengthCdb(uint8_t window)
{
    return Make({0x28, 0, 0x81, 0, 0, window, 0, 0, uint8_t(kPaperLengthReplySize), 0});
}

// Bytes 7 and 8 give the length of what MakeSendLutParams builds, a 10-byte header plus the table:
// 0x040A is 1034 for 1024 entries, 0x010A is 266 for 256. Any other kind gets the shorter length
// here but is refused there.
Cdb SendLutCdb(uint8_t kind)
{
    const uint8_t entriesHigh = kind == kLutKind1024 ? 0x04 : 0x01;
    return Make({0x2A, 0, 0x83, 0, 0, 0, 0, entriesHigh, 0x0A, 0});
}

Cdb PaperControlCdb(bool feed) { return Make({0x31, uint8_t(feed ? 1 : 0), 0, 0, 0, 0, 0, 0, 0, 0}); }
Cdb HardwareStatusCdb() { return Make({0xC2, 0, 0, 0, 0, 0, 0, 0, uint8_t(kHardwareStatusReplySize), 0}); }
Cdb LampControlCdb(bool on) { return Make({0xF1, uint8_t(on ? 0x05 : 0x03), 0, 0, 0, 0, 0, 0, 0, 0}); }
Cdb CancelReadImageDataCdb() { return Make({0xF1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}); }

// Shares opcode 0xF1 with the lamp and cancel commands, told apart by byte 1. The window sits in
// byte 2, not in byte 5 as in the reads.
Cdb CheckImageDataReadyCdb(uint8_t window, uint32_t count)
{
    return Make({0xF1, 0x10, window, 0, 0, 0, uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0});
}

Cdb SendDiagnosticCdb(uint8_t paramLength) { return Make({0x1D, 0, 0, 0, paramLength, 0}); }

Cdb ReceiveDiagnosticCdb(uint16_t allocationLength)
{
    return Make({0x1C, 0, 0, uint8_t(allocationLength >> 8), uint8_t(allocationLength), 0});
}

// The first byte of page must be one of accepted. Page 0x39 takes 10 bytes and the others 8; a
// shorter page is refused, and extra bytes are ignored. With the four zero bytes in front, the
// result is 14 or 12 bytes long. On false, out is unchanged.
bool MakeModeSelectParams(std::span<const uint8_t> page, std::vector<uint8_t>* out,
                          std::span<const uint8_t> accepted)
{
    if (page.empty() || std::find(accepted.begin(), accepted.end(), page[0]) == accepted.end())
        return false;
    const size_t expected = page[0] == 0x39 ? 10 : 8;
    if (page.size() < expected)
        return false;
    out->assign(4, 0);
    out->insert(out->end(), page.begin(), page.begin() + long(expected));
    return true;
}

// One byte per window to scan, so the list is one or two bytes long; for both, the front comes
// first.
bool MakeScanParams(uint8_t selector, std::vector<uint8_t>* out)
{
    switch (selector) {
    case kWindowFront: *out = {0x00}; return true;
    case kWindowBack: *out = {0x80}; return true;
    case kWindowBoth: *out = {0x00, 0x80}; return true;
    default: return false;
    }
}

// Expects a zeroed descriptor, since only some bytes are written, the last at offset 61. Byte 0 is
// left for the window id, which MakeSetWindowParams fills in.
void MakeWindowDescriptor(uint8_t* d, const QV7342_WINDOW_INFO* w)
{
    PutBE16(d + 2, w->uiXRes);
    PutBE16(d + 4, w->uiYRes);
    PutBE32(d + 6, w->ulULX);
    PutBE32(d + 10, w->ulULY);
    PutBE32(d + 14, w->ulWidth);
    PutBE32(d + 18, w->ulLength);
    d[25] = w->ucImageComposition;
    d[26] = 8;
    d[29] = w->bReverse ? 0x80 : 0;
    d[32] = w->ucCompressionType;
    d[33] = w->ucCompressionArg;
    d[40] = 0xC1;
    d[41] = 0x80;
    d[42] = 0x01;
    d[43] = 0x05;
    d[46] = w->ucEdgeEmphasize;
    d[53] = 0xC0;
    PutBE32(d + 54, w->ulPaperWidth);
    PutBE32(d + 58, w->ulPaperLength);
}

// One header, then a descriptor for each window given, front before back. A null window is skipped
// without leaving a gap, so a back window alone directly follows the header.
std::vector<uint8_t> MakeSetWindowParams(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO* back)
{
    std::vector<uint8_t> params(kSetWindowHeaderSize, 0);
    params[7] = uint8_t(kWindowDescriptorSize);
    for (auto [info, id] : {std::pair{front, kWindowFront}, std::pair{back, kWindowBack}}) {
        if (!info)
            continue;
        const size_t at = params.size();
        params.resize(at + kWindowDescriptorSize, 0);
        // The address is taken after the resize, which may move the buffer.
        MakeWindowDescriptor(params.data() + at, info);
        params[at] = id;
    }
    return params;
}

bool MakeSendLutParams(uint8_t kind, std::span<const uint8_t> table, std::vector<uint8_t>* out)
{
    size_t entries = 0;
    if (kind == kLutKind256)
        entries = 256;
    else if (kind == kLutKind1024)
        entries = 1024;
    // The table must match its kind exactly, because the command's length is worked out from the
    // kind alone.
    if (entries == 0 || table.size() != entries)
        return false;
    *out = {0x00, 0x00, 0x10, 0x00, uint8_t(entries >> 8), 0x00, 0x01, 0x00, 0x00, 0x00};
    out->insert(out->end(), table.begin(), table.end());
    return true;
}

// Fewer than four bytes at o give 0, the same as a real zero.
uint32_t ReadBE32(std::span<const uint8_t> b, size_t o)
{
    if (o + 4 > b.size())
        return 0;
    return (uint32_t(b[o]) << 24) | (uint32_t(b[o + 1]) << 16) | (uint32_t(b[o + 2]) << 8) | b[o + 3];
}

uint16_t ReadBE16(std::span<const uint8_t> b, size_t o)
{
    if (o + 2 > b.size())
        return 0;
    return uint16_t((b[o] << 8) | b[o + 1]);
}

// Byte 2 holds two flags and the key: 0x46 gives bEOM 1, bILI 0 and sense key 6. Fields beyond the
// end of a short reply become 0.
void DecodeSense(std::span<const uint8_t> reply, QV7342_SENSE* s)
{
    s->bEOM = Bit(reply, 2, 6);
    s->bILI = Bit(reply, 2, 5);
    s->ulInformation = ReadBE32(reply, 3);
    s->ucSenseKey = reply.size() > 2 ? reply[2] & 0x0F : 0;
    s->ucASC = reply.size() > 12 ? reply[12] : 0;
    s->ucASCQ = reply.size() > 13 ? reply[13] : 0;
}

// The text fields lie back to back from byte 8 to byte 35. Padding blanks are kept, and each
// target needs one byte more than its length for the NUL.
void DecodeHardwareInfo(std::span<const uint8_t> reply, QV7342_HARDWARE_INFO* info)
{
    CopyText(reply, 8, 8, info->szVendor);
    CopyText(reply, 16, 16, info->szProduct);
    CopyText(reply, 32, 4, info->szRevision);
}

void DecodeHardwareStatus(std::span<const uint8_t> reply, QV7342_HARDWARE_STATUS* s)
{
    s->bADFOpen = Bit(reply, 3, 5);
    s->bScanButton = Bit(reply, 4, 0);
    s->bDoubleFeed = Bit(reply, 6, 0);
    s->bPaperEnd = Bit(reply, 6, 7);
}

// Bytes 8 to 11 are not used. The page length needs a 16-byte reply and is 0 for a shorter one.
void DecodeImageDataInfo(std::span<const uint8_t> reply, uint32_t* info1, uint32_t* info2, uint32_t* pageLength)
{
    *info1 = ReadBE32(reply, 0);
    *info2 = ReadBE32(reply, 4);
    *pageLength = ReadBE32(reply, 12);
}

uint16_t DecodePaperLength(std::span<const uint8_t> reply) { return ReadBE16(reply, 4); }

} // namespace qv::cmdblock
