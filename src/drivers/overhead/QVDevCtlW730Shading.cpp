// The HW400's shading memory: its length, raw reads of up to 1024 bytes, and the read of a
// map header, a map or the camera calibration block by kind; with the stored camera
// calibration. A piece that comes short fails the read: the bytes after it would land in
// the wrong place.
#include <algorithm>
#include <cstring>

#include "core/log/EventLog.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

// The scanner takes multi-byte numbers with the high byte first: 1024 is sent as 00 00 04 00.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Here the result code goes low byte first, the reverse of PutBe32. The last byte tells which kind
// of read failed: 0x30 a header, 0x50 a map, 0x60 the calibration block.
void ShadingReadEvent(QVResult code, uint8_t what)
{
    const uint8_t data[8] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24), 0, 0, 0xD6,
                             what};
    WriteSysLog("J620M", 21000, 2, 0, 0xD6, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
}

} // namespace

// The scanner answers in units of 1024 bytes, high byte first, so 00 00 00 02 gives 2048. On a
// status that is not good the length is stored and the error is returned as well. Other failures
// leave *length untouched.
QVResult QVDevCtlW730::GetShadingLenW730(uint32_t* length)
{
    static constexpr const char* fn = "QVDevCtlW730::GetShadingLenW730";
    FunctionTrace trace(fn);
    uint8_t answer[4];
    const QVResult r = QueryText(fn, "Get Shading Len", "GET SHADING LEN ", answer);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        *length = (uint32_t(answer[0]) << 24 | uint32_t(answer[1]) << 16 | uint32_t(answer[2]) << 8 | answer[3]) *
                  1024;
    return r;
}

// Reads one piece of 1 to kW730ShadingPieceMax bytes. The destination is written after a
// successful exchange, so a failed piece leaves it as it was.
QVResult QVDevCtlW730::GetShadingDataW730Cmd(uint32_t length, uint32_t offset, uint8_t* destination)
{
    static constexpr const char* fn = "QVDevCtlW730::GetShadingDataW730Cmd";
    if (length > kW730ShadingPieceMax || !destination || length == 0) {
        LogFailure(fn, kQVErrArgument, "Get Shading data is fail");
        return kQVErrArgument;
    }
    uint8_t params[16] = {};
    // The length sits in bytes 4 to 7 and the offset in bytes 12 to 15, with the other bytes zero.
    PutBe32(params + 4, length);
    PutBe32(params + 12, offset);
    uint8_t answer[1500];
    DiagExchange d;
    d.function = fn;
    d.logName = "Get Shading Dat";
    d.params = MakeDiagParams("GET SHADING DAT ", params);
    d.allocation = uint16_t(length);
    d.reply = answer;
    d.replyCapacity = length;
    // Asking for the full length as the minimum turns a short answer into an error instead of a
    // partly filled piece.
    d.minimumReply = length;
    const QVResult r = RunDiag(d);
    if (r == 0)
        std::memcpy(destination, answer, length);
    return r;
}

// The tens digit of kind selects a header, a map or the calibration block, and the units digit
// selects which map. The blocks lie in the order white, e, black, calibration, so each offset
// depends on the headers before it. Those headers must be read first and their pointers must be
// valid: kind 12 needs white and e to find the black map.
QVResult QVDevCtlW730::GetShadingDataW730(int kind, CLBMAP_W730SHD* white, CLBMAP_W730SHD* e, CLBMAP_W730SHD* black,
                                          uint8_t* destination, size_t capacity)
{
    static constexpr const char* fn = "QVDevCtlW730::GetShadingDataW730";
    FunctionTrace trace(fn);
    const int units = kind % 10;
    const int tens = kind / 10;
    int64_t offset = 0;
    CLBMAP_W730SHD* header = white;
    if (kind == 23) {
        // The sum is made in 64 bits so that large block sizes reach the UINT32_MAX check below
        // without wrapping.
        offset = int64_t(W730ShadingBlockSize(*white)) + W730ShadingBlockSize(*e) + W730ShadingBlockSize(*black);
        header = nullptr;
    } else if (units == 1 || units == 3) {
        offset = W730ShadingBlockSize(*white);
        header = e;
    } else if (units == 2) {
        offset = int64_t(W730ShadingBlockSize(*white)) + W730ShadingBlockSize(*e);
        header = black;
    }
    if (offset > UINT32_MAX)
        return kQVErrArgument;

    // Splits a read into pieces: with a limit of 1024, 2500 bytes go as 1024, 1024 and 452. The
    // first failure ends it, with the earlier pieces already in the buffer. A size of 0 sends
    // nothing and succeeds.
    auto readAt = [&](uint32_t at, uint8_t* out, size_t n) -> QVResult {
        for (size_t done = 0; done < n;) {
            const uint32_t piece = uint32_t(std::min<size_t>(kW730ShadingPieceMax, n - done));
            if (const QVResult r = GetShadingDataW730Cmd(piece, at + uint32_t(done), out + done); r != 0)
                return r;
            done += piece;
        }
        return 0;
    };

    QVResult r = 0;
    uint8_t what = 0;
    switch (tens) {
    case 0: {
        // A null header skips the map and counts as success.
        if (!header)
            return 0;
        what = 0x30;
        uint8_t raw[32];
        if ((r = readAt(uint32_t(offset), raw, sizeof raw)) != 0)
            break;
        // Going through raw keeps the caller's header unchanged when the read fails.
        std::memcpy(header, raw, sizeof raw);
        const bool reservedSet = std::any_of(header->byReserved, header->byReserved + 7, [](uint8_t b) { return b; });
        // A header of the wrong kind, or one with reserved bytes set, is replaced by an empty one
        // with averages of 16. For units 0 the reserved bytes clear just the sizes below and the
        // rest is kept. Either way the size becomes 0, so a later map read fetches nothing.
        if ((units == 1 && header->byKind != 1) || (reservedSet && units > 0)) {
            *header = {};
            header->stInfo.nAveX = header->stInfo.nAveY = 16;
        }
        if (reservedSet)
            header->stInfo.nSizeX = header->stInfo.nSizeY = 0;
        break;
    }
    case 1: {
        if (!header)
            return 0;
        what = 0x50;
        // Three bytes for each cell, so 100 by 50 gives 15000. Negative sizes count as 0, and the
        // product is formed in 64 bits before it is compared with the capacity.
        const int64_t n = int64_t(std::max(header->stInfo.nSizeX, 0)) * std::max(header->stInfo.nSizeY, 0) * 3;
        if (uint64_t(n) > capacity || !destination)
            return kQVErrArgument;
        // The map follows its 32-byte header.
        r = readAt(uint32_t(offset) + 32, destination, size_t(n));
        break;
    }
    case 2:
        what = 0x60;
        if (capacity < sizeof(CAMERA_AGC_INFO) || !destination)
            return kQVErrArgument;
        r = readAt(uint32_t(offset), destination, sizeof(CAMERA_AGC_INFO));
        break;
    default: return 0;
    }
    // Argument errors have returned earlier, so an event is logged for failed reads alone.
    if (r != 0)
        ShadingReadEvent(r, what);
    return r;
}

QVResult QVDevCtlW730::SetClbKavikCameraAGCInfo(const CAMERA_AGC_INFO* info)
{
    std::memcpy(m_stClbCameraAGC.dwReserve, info, sizeof(CAMERA_AGC_INFO));
    return 0;
}

// A stored result of 0 or 0xFFFFFFFF counts as no calibration. The caller then gets a block filled
// with 0xFF and still a return of 0, so it has to look at the contents.
QVResult QVDevCtlW730::GetClbKavikCameraAGCInfo(CAMERA_AGC_INFO* info)
{
    const uint32_t result = m_stClbCameraAGC.param.dwPosAGCResult;
    if (result == 0 || result == 0xFFFFFFFF)
        std::memset(static_cast<void*>(info), 0xFF, sizeof *info);
    else
        std::memcpy(static_cast<void*>(info), m_stClbCameraAGC.dwReserve, sizeof *info);
    return 0;
}

// Leaves a request that StatusCameraWork picks up on a later status read. If the lock is not
// gained within 500 ms, the request is dropped without a report.
void QVDevCtlW730::SetCameraAGCRequest(uint16_t request)
{
    if (auto lock = overhead::LockCameraMap(*m_pKavikCameraMapMemoryLock, std::chrono::milliseconds(500)); lock.owns_lock())
        m_CameraMap.info.wSendReqAGC.store(request);
}

} // namespace qv
