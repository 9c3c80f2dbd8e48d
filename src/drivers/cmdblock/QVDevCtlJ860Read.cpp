// The J860 family's reader of one sheet's image data. The device delivers the front and,
// on a duplex scan, the back as separate streams in blocks of up to 64 KiB; the reader
// alternates between the two faces as the device has data, pauses a face that has none
// for now, and gives up when the device keeps its data back for too long. Sense data
// after a failed readiness check or a failed read is judged by the family's own table.
#include <cstdlib>
#include <cstring>

#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/QVDevCtlJ860.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

namespace {

constexpr uint32_t kBlock = 65536;
// The watchdog: a device that keeps its data back fails the read after this many
// readiness checks and this long since the last progress.
constexpr int kWatchdogChecks = 876;
constexpr int64_t kWatchdogMs = 25000;
// Sense that ends nothing is answered by asking again, but only so often and so long
// without progress.
constexpr int kMaxRetries = 100;
constexpr int64_t kMaxRetryMs = 20000;
constexpr uint8_t kHwKT900Usb = 16;
constexpr uint8_t kAsc13NoDataNow = 0x13;

// What a sense combination means after a failed readiness check and after a failed read.
enum class Act { kGoOn, kSwitchSide, kEnd, kEndOfData };
struct Verdict {
    Act act;
    QVResult code = 0;
};

struct SenseRow {
    uint8_t key;
    int asc;  // -1: any
    int ascq; // -1: any
    QVResult readiness; // 0: the face has no data now (switch or pause the face)
    QVResult read;      // 0 with a non-zero readiness: read again
};

constexpr SenseRow kRows[] = {
    {0x03, -1, kAsc13NoDataNow, 0, 0},
    {0x03, -1, 0x01, 0xD0040004, 0xD0040004},
    {0x03, -1, 0x02, 0xD0040005, 0xD0040005},
    {0x03, -1, 0x03, 0xD0040006, 0},
    {0x03, -1, 0x07, 0xD0040007, 0xD0040007},
    {0x04, -1, 0x00, 0xD004000D, 0xD004000D},
    {0x04, -1, 0x04, 0xD004000E, 0xD004000E},
    {0x04, -1, 0x06, 0xD004000F, 0xD004000F},
    {0x05, 0x00, -1, 0xD0040004, 0xD0040004},
    {0x05, 0x20, -1, 0xD0040011, 0xD0040011},
    {0x05, 0x24, -1, 0xD0040012, 0xD0040012},
    {0x05, 0x26, -1, 0xD0040013, 0xD0040013},
    {0x05, 0x2C, 0x00, 0xD0040014, 0xD0040014},
    {0x05, 0x2C, 0x02, 0xD0040016, 0xD0040016},
    {0x0B, 0x45, -1, 0xD0040017, 0xD0040017},
    {0x0B, 0x48, -1, 0xD0040018, 0xD0040018},
    {0x0B, 0x80, 0x01, 0xD0040019, 0xD0040019},
    {0x0B, 0x80, 0x03, 0xD0040040, 0xD0040040},
};

bool IsReadingKey(uint8_t key) { return key == 0x03 || key == 0x04 || key == 0x05 || key == 0x0B; }

const SenseRow* FindRow(const QV7342_SENSE& s)
{
    for (const SenseRow& r : kRows)
        if (r.key == s.ucSenseKey && (r.asc < 0 || r.asc == s.ucASC) && (r.ascq < 0 || r.ascq == s.ucASCQ))
            return &r;
    return nullptr;
}

// extra: a code a later family gives this sense in both columns (0: none).
Verdict Judge(const QV7342_SENSE& s, bool afterRead, QVResult extra)
{
    if (extra != 0)
        return {Act::kEnd, extra};
    if (!IsReadingKey(s.ucSenseKey))
        return {afterRead ? Act::kEndOfData : Act::kEnd};
    const SenseRow* row = FindRow(s);
    if (!row)
        return {Act::kGoOn};
    if (row->readiness == 0)
        return {Act::kSwitchSide};
    const QVResult code = afterRead ? row->read : row->readiness;
    return code == 0 ? Verdict{Act::kGoOn} : Verdict{Act::kEnd, code};
}

// One face's growing page buffer.
struct Face {
    char* data = nullptr;
    uint32_t length = 0;
    bool paused = false;
    bool finished = false;

    bool Append(const uint8_t* bytes, uint32_t n)
    {
        if (n == 0)
            return true;
        char* grown = static_cast<char*>(std::realloc(data, length + n));
        if (!grown)
            return false;
        data = grown;
        std::memcpy(data + length, bytes, n);
        length += n;
        return true;
    }
};

} // namespace

QVResult QVDevCtlJ860::DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize)
{
    static constexpr const char* fn = "QVDevCtlJ860::DoGetImageData";
    FunctionTrace trace(fn);
    const bool duplex = m_stProp.SCAN_FACE == 3;
    // A one-sided scan of the back reads the back window throughout.
    const uint8_t simplexWindow = m_stProp.SCAN_FACE == 2 ? kWindowBack : kWindowFront;
    Face faces[2];
    faces[0].data = static_cast<char*>(std::malloc(kBlock));
    if (duplex)
        faces[1].data = static_cast<char*>(std::malloc(kBlock));
    uint8_t* work = static_cast<uint8_t*>(std::malloc(kBlock));
    int side = 0;
    bool backNeverChecked = true;
    bool restart = true;
    int checks = 0;
    auto start = platform::Now();
    int retries = 0;
    auto retrySince = platform::Now();
    QVResult code = 0;
    bool complete = false;

    // Sense that ends nothing: ask again within bounds; false when the bounds are spent.
    auto retryAllowed = [&] {
        if (retries++ == 0)
            retrySince = platform::Now();
        if (retries > kMaxRetries || platform::ElapsedMs(retrySince, platform::Now()) > kMaxRetryMs) {
            LogFailure(fn, kQVErrSenseUnknown, "Reading repeats without an end");
            code = kQVErrSenseUnknown;
            return false;
        }
        return true;
    };
    auto switchSide = [&] { side ^= 1; };
    auto pauseSleep = [&] { platform::SleepMs(faces[0].length == 0 || faces[1].length == 0 ? 10 : 1); };
    // The end of a face's data goes to the face being read unless that one is finished.
    auto appendEnd = [&](uint32_t n) {
        Face& f = (side == 0 && !faces[0].finished) ? faces[0] : faces[1];
        if (&f == &faces[1] && faces[1].finished)
            return true;
        f.finished = true;
        return f.Append(work, n);
    };

    if (!faces[0].data || (duplex && !faces[1].data) || !work) {
        LogFailure(fn, kQVErrGeneral, "No memory for the image data");
        code = kQVErrGeneral;
    }
    while (code == 0 && !complete) {
        // Steps 2 to 5: the readiness check of the current face.
        if (restart) {
            start = platform::Now();
            checks = 0;
            restart = false;
        }
        auto window = [&] { return duplex ? (side == 0 ? kWindowFront : kWindowBack) : simplexWindow; };
        if (duplex && side == 1)
            backNeverChecked = false;
        const QVResult ready = CheckImageDataIsReady(window(), kBlock);
        if (++checks >= kWatchdogChecks && platform::ElapsedMs(start, platform::Now()) >= kWatchdogMs) {
            LogFailure(fn, kQVErrPaperJam, "The device keeps its image data back");
            code = kQVErrPaperJam;
            break;
        }
        if (ready != 0) {
            if (!duplex) {
                if (ready == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusBusy) {
                    platform::SleepMs(BusyPollMs());
                    continue;
                }
                code = ready;
                break;
            }
            QV7342_SENSE sense{};
            const Verdict v = RequestSense(&sense) == 0 ? Judge(sense, false, ReaderSenseCode(sense)) : Verdict{Act::kEnd};
            if (v.act == Act::kEnd) {
                code = v.code != 0 ? v.code : ready;
                break;
            }
            if (v.act == Act::kSwitchSide) {
                // The front is asked until its data begins.
                side = faces[0].length == 0 ? 0 : side ^ 1;
                pauseSleep();
                continue;
            }
            if (!retryAllowed())
                break;
        }
        faces[side].paused = false;

        // Steps 6 and 7: read the face; "read again" comes back here without a check.
        for (;;) {
            if (duplex && (faces[side].paused || (side == 1 && backNeverChecked)))
                break;
            uint32_t received = 0;
            const QVResult r = GetImageData(window(), work, kBlock, &received);
            if (duplex)
                platform::SleepMs(1);
            if (r == 0) {
                if (!faces[duplex ? side : 0].Append(work, received)) {
                    code = kQVErrGeneral;
                    break;
                }
                faces[side].paused = false;
                if (duplex && !faces[side ^ 1].finished)
                    switchSide();
                // Only data is progress: a device that answers GOOD without bytes (or BUSY
                // below) for ever still meets the watchdog.
                if (received != 0) {
                    retries = 0;
                    restart = true;
                }
                break;
            }
            if (r != kQVErrCmdStatusNotGood || (m_ucLastStatus != kStatusBusy && m_ucLastStatus != kStatusCheckCondition)) {
                code = r;
                break;
            }
            if (m_ucLastStatus == kStatusBusy)
                break;
            QV7342_SENSE sense{};
            if (QVResult s = RequestSense(&sense); s != 0) {
                code = s;
                break;
            }
            const Verdict v = Judge(sense, true, ReaderSenseCode(sense));
            if (v.act == Act::kEnd) {
                code = v.code;
                break;
            }
            if (v.act == Act::kGoOn) {
                if (!retryAllowed())
                    break;
                continue;
            }
            if (v.act == Act::kSwitchSide) {
                if (!duplex) {
                    code = kQVErrDataNotEnough;
                    break;
                }
                faces[side].paused = true;
                switchSide();
                pauseSleep();
                break;
            }
            // End of a face's data.
            if (!duplex) {
                if (!(sense.bEOM && sense.bILI)) {
                    code = r;
                    break;
                }
                complete = faces[0].Append(work, received);
                code = complete ? 0 : kQVErrGeneral;
                break;
            }
            if (m_ucHardWareType != kHwKT900Usb && sense.bEOM) {
                complete = appendEnd(received);
                code = complete ? 0 : kQVErrGeneral;
                break;
            }
            if (!sense.bILI) {
                code = r;
                break;
            }
            if (!appendEnd(received)) {
                code = kQVErrGeneral;
                break;
            }
            switchSide();
            if (faces[0].finished && faces[1].finished) {
                complete = true;
                break;
            }
            retries = 0;
            restart = true;
        }
    }

    std::free(work);
    if (complete) {
        *front = faces[0].data;
        *frontSize = faces[0].length;
        if (back) {
            *back = faces[1].data;
            *backSize = faces[1].length;
        } else {
            std::free(faces[1].data);
        }
        return 0;
    }
    // Failure: the caller receives no data.
    std::free(faces[0].data);
    std::free(faces[1].data);
    *front = nullptr;
    *frontSize = 0;
    if (back) {
        *back = nullptr;
        *backSize = 0;
    }
    QVResult mapped = DoCheckReturnError(code);
    if (mapped != 0)
        LogFailure(fn, mapped, "Checking error failed");
    return ReaderFailureVerdict(mapped);
}

QVResult QVDevCtlJ860::ReaderFailureVerdict(QVResult mapped)
{
    static constexpr const char* fn = "QVDevCtlJ860::DoGetImageData";
    if (mapped != kQVErrPaperJam && mapped != kQVErrCoverOpen && mapped != kQVErrDoubleFeed &&
        mapped != kQVErrDataNotEnough) {
        // A status answered with CHECK CONDITION still carries its record.
        QV860_HARDWARE_STATUS status{};
        (void)GetHardwareStatus(&status);
        if (status.bADFOpen) {
            mapped = kQVErrCoverOpen;
            LogFailure(fn, mapped, "Hardware status is ADF condition");
        } else if (status.bMultiFeed) {
            mapped = kQVErrDoubleFeed;
            LogFailure(fn, mapped, "Hardware status is multi feed");
        }
    }
    return mapped;
}

} // namespace qv
