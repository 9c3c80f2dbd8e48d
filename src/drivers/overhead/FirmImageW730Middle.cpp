// One band through the middle stages of a page side. A band is read with P context lines
// above (except the first) and below, filtered stage by stage between two buffers that
// swap roles, handed on without its context lines in whole ring blocks (what does not
// fill a block waits in the caller's carry), and consumed up to the next band's context.
// The input info's length, when given, is the lines the stream should hold: a stream that
// ends before it keeps its last lines.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/log/LogTime.h"
#include "core/log/TraceRing.h"
#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730StageDiagnostics.h"

namespace qv {

namespace {

// Takes one band of a page side from the input ring, runs the stages that the plan string assigns
// to the calling thread, and passes the result to the output ring. Each stage reads one buffer and
// writes the other, and the roles change only when it succeeded, so a failed stage is passed over
// and the band goes on as it was. The line counter and the carry link one call to the next, so the
// caller must keep them between bands. Input is consumed only after the output has been written;
// the small helpers trace, time and patch single stages.
constexpr uint32_t kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;

struct Stage {
    char letter;
    int position;
    // Set when a space follows in the plan, or at position 3 of thread 0; such a stage works with
    // the full context as its margin and gets no copy-back.
    bool lastOfThread;
    // Set only when the active correction stage ran earlier in the same thread; a correction done
    // by the other thread does not count.
    bool followsCorrection;
};

// A letter without a name gives null, which makes StageTrace return silently.
const char* LogName(char letter)
{
    switch (letter) {
    case 'C': return "ImageCorrect";
    case 'N': return "Noise";
    case 'D': return "Deos";
    case 'I': return "Iro";
    case 'F': return "Flicker";
    default: return nullptr;
    }
}

void StageTrace(int side, char letter, const char* when)
{
    const char* name = LogName(letter);
    if (!name || dwTrcOnOffFlg.load() < 16)
        return;
    const std::string text = std::string("ExecMiddleImageProc(") + (side ? "back" : "front") + ") " + name + " " + when;
    const uint8_t zeros[8] = {};
    WriteTraceLog(0xFFF0, sizeof zeros, zeros, text.c_str());
}

// With the diagnostic switches on: the stage's time, and its result cut to the band's own
// lines appended to the stage's image.
void StageDiagnostics(const FirmImageW730& f, char letter, const _R7QIMG& result, uint32_t bytes, bool first,
                      bool last, int thread, uint64_t started)
{
    using Diagnostics = overhead::W730StageDiagnostics;
    const auto stage = Diagnostics::ForLetter(letter);
    if (!stage)
        return;
    if (Diagnostics::TimingOn())
        Diagnostics::AddTime(*stage, getCurrentTimes() - started);
    if (!Diagnostics::ImagesOn())
        return;
    char* data = reinterpret_cast<char*>(result.pbyImage);
    int size = int(bytes);
    // The call gets the addresses of data and size, so both are read again afterwards, and an
    // empty result is not appended.
    f.GetMakeLineMidImg(&data, &size, static_cast<unsigned long>(result.nBytesPerLine), first, last, 1, thread, false);
    if (size > 0)
        Diagnostics::Append(*stage, reinterpret_cast<const uint8_t*>(data), size_t(size), uint32_t(result.nWidth));
}

// The first and last `lines` lines of out take the same lines of in.
void CopyBack(const _R7QIMG& in, _R7QIMG& out, int lines)
{
    // Half the height plus one already covers the whole image: with 5 lines the cap is 3, and the
    // pairs 0/4, 1/3 and 2/2 reach every line.
    lines = std::min(lines, out.nHeight / 2 + 1);
    for (int i = 0; i < lines && i < out.nHeight; ++i)
        for (int line : {i, out.nHeight - 1 - i})
            std::memcpy(out.pbyImage + ptrdiff_t(line) * out.nBytesPerLine,
                        in.pbyImage + ptrdiff_t(line) * in.nBytesPerLine, size_t(out.nBytesPerLine));
}

} // namespace

// Returns kBandDone, kPageComplete, kCancelled or an error code. The line counter moves only after
// every other step has succeeded.
int FirmImageW730::ExecMiddleImageProc(int side, QVDevCtlJ620_LoopBuffer* input, const _larch_image_info* inInfo,
                                       const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_LoopBuffer* output,
                                       const _larch_image_info* band, const J620_CONTROL_PARA* /*control*/,
                                       const _larch_image_info* /*outInfo*/, bool last, bool first,
                                       int32_t* lineCounter, int thread, const Larch_SEND_JPEGQ_DATA* /*qTables*/,
                                       char* carry, int32_t* carryLength)
{
    if (dwTrcOnOffFlg.load() >= 16 && inInfo)
        WriteTraceLog(0xFFF0, sizeof *inInfo, inInfo,
                      side ? "FirmImageW730::ExecMiddleImageProc(back) start"
                           : "FirmImageW730::ExecMiddleImageProc(front) start");
    if (!inInfo || !band || !output || !eeprom || !input || !lineCounter || !carry || !carryLength || thread < 0 ||
        thread > 1) {
        FirmImage::ImageEvtLog(side, 769, 1, 1, {0, 0, 0});
        return FirmImage::kErrMissingRecord;
    }
    // The plan: this thread's positions, the correction stage's place, the stages' roles.
    const int planLength = int(std::strlen(m_byMiddleImgThread));
    int planEnd = planLength;
    // The plan ends at its first space; letters behind it are not run.
    for (int i = 0; i < planLength; ++i)
        if (m_byMiddleImgThread[i] == ' ') {
            planEnd = i;
            break;
        }
    int correction = -1;
    for (int i = 0; i < planEnd; ++i)
        if (m_byMiddleImgThread[i] == 'C')
            correction = i;
    // With no angle height the correction stage does not run, so later stages must not reserve
    // margins for it.
    if (m_nAngleImgHight <= 0)
        correction = -1;
    const int from = thread == 0 ? 0 : 4, to = thread == 0 ? std::min(3, planEnd - 1) : planEnd - 1;
    std::vector<Stage> stages;
    for (int pos = from; pos <= to; ++pos) {
        const char next = pos + 1 < planLength ? m_byMiddleImgThread[pos + 1] : '\0';
        stages.push_back({m_byMiddleImgThread[pos], pos, next == ' ' || (thread == 0 && pos == 3),
                          correction >= from && correction <= to && correction < pos});
    }

    const int P = m_nMidMaxImgPlus[thread];
    const int64_t B = inInfo->dwBytePerLine;
    // With a band length of 100 and P = 8 the first band asks for 108 lines and each later one for
    // 116.
    const int64_t R = (int64_t(band->dwLength) + P + (first ? 0 : P)) * B;
    // B is a divisor below, and R plus the two guard lines must fit the signed 32-bit sizes used
    // later.
    if (B <= 0 || P < 0 || R < 0 || R > INT32_MAX - 2 * B) {
        FirmImage::ImageEvtLog(side, 769, 1, 1, {0, 0, 0});
        return FirmImage::kErrMissingRecord;
    }
    std::vector<uint8_t> buffers[2];
    try {
        // Zeroed: guard lines round the image, and lines a trimmed stage leaves unwritten.
        buffers[0].assign(size_t(R + 2 * B), 0);
        buffers[1].assign(size_t(R + 2 * B), 0);
    } catch (const std::bad_alloc&) {
        FirmImage::ImageEvtLog(side, 832, 2, uint32_t(R), {uint32_t(R), 0, 0});
        return FirmImage::kErrMemory;
    }
    uint32_t got = 0;
    bool ended = false;
    const QVResult readRc =
        input->ReadBuffer(buffers[0].data() + B, uint32_t(R), &got, &ended, QVDevCtlJ620_LoopBuffer::kNoTimeout);
    if (readRc != 0) {
        if (readRc == kCancelled)
            return FirmImage::kCancelled;
        FirmImage::ImageEvtLog(side, 864, 6, readRc);
        return FirmImage::kErrFailed;
    }
    // The end of the stream overrides the caller's flag and makes a short read valid; without it a
    // short read is an error.
    if (ended)
        last = true;
    else if (got < R) {
        FirmImage::ImageEvtLog(side, 870, 3, uint32_t(R), {got});
        return FirmImage::kErrFailed;
    }

    int current = 0; // the buffer that holds the band as it stands
    _R7QIMG in;
    in.nWidth = int32_t(inInfo->dwWidth);
    // Height follows the bytes really read, so a shortened last band is processed at its true
    // size.
    in.nHeight = int32_t(got / B);
    in.nBytesPerLine = int32_t(B);
    in.nImageSize = got;
    in.nXResolution = inInfo->wXResolution;
    in.nYResolution = inInfo->wYResolution;
    // Page line of the first line in the buffer, context included.
    const int L0 = *lineCounter;
    int work[4];
    for (const Stage& st : stages) {
        in.pbyImage = buffers[current].data() + B;
        _R7QIMG out = in;
        out.pbyImage = buffers[1 - current].data() + B;
        bool runs = false;
        switch (st.letter) {
        case 'C': runs = m_nAngleImgHight > 0; break;
        case 'N':
        case 'D': runs = true; break;
        // The band must be at least one filter window high: a range of 2 needs 5 lines. A shorter
        // band skips the stage unchanged.
        case 'I': runs = in.nHeight >= 2 * m_sIrozureRangeY + 1; break;
        case 'F': runs = m_nUseFlickerNo % 10 != 0 && in.nHeight >= 2 * m_stFlicker.nRange + 1; break;
        case 'S': break;
        // An unknown letter ends the whole list, yet what the earlier stages produced is still
        // handed on.
        default: goto stagesDone;
        }
        if (!runs)
            continue;
        {
            // Before correction a stage treats both band edges as real and uses no margin. After
            // it, only the page's first and last bands have real edges.
            const bool top = st.followsCorrection ? first : true;
            const bool bottom = st.followsCorrection ? last : true;
            const int margin = !st.followsCorrection ? 0 : st.lastOfThread ? P : m_nImgCorrectionLineOffsetABSMax;
            // Number of lines at each end that CopyBack later restores from the stage's input; the
            // last stage of a thread needs none here.
            const int K = (st.letter == 'N' || st.letter == 'D') && !st.lastOfThread
                              ? m_sMiddleImgJobSkip[st.position][0]
                              : 0;
            std::fill(std::begin(work), std::end(work), 0);
            StageTrace(side, st.letter, "start");
            const uint64_t started = overhead::W730StageDiagnostics::TimingOn() ? getCurrentTimes() : 0;
            bool ok = false;
            _R7QIMG keptIn = in, keptOut = out; // what the copy-back works on
            switch (st.letter) {
            case 'C':
                ok = ImageCorrection6(&in, &out, 1, L0, side, thread, first, last, 0, nullptr);
                break;
            case 'D': {
                SetFuncDeosSub();
                const float* params = nullptr;
                if ((m_stDeos.convType >= 2 && m_stDeos.convType <= 4 && m_stDeos.RfSize < 5) || m_nUseDeosPara == 1)
                    params = m_fDeosPara;
                if (m_sChgDeosParasLine[0] >= 0 && m_pfDeosParas) {
                    // Page line of the band's first own line: later bands start with P context
                    // lines, which are skipped for the choice of parameters.
                    const int line = L0 + (L0 > 0 ? P : 0);
                    for (int k = 9; k >= 0; --k)
                        if (m_sChgDeosParasLine[k] >= 0 && m_sChgDeosParasLine[k] <= line) {
                            params = m_pfDeosParas + size_t(k) * 3 * 243;
                            break;
                        }
                }
                ok = DeosConv(&in, &out, &m_stDeos, work, top, bottom, margin, params, 0) == 0;
                // Sharpening runs only on a successful result, and its own outcome does not change
                // ok.
                if (ok)
                    DeosSharpness(&in, &out, L0, top, bottom, margin);
                break;
            }
            case 'N': {
                // Works on a copy, so the member settings cannot be altered through the pointer
                // passed on.
                _DEOS params = m_stDeosNr;
                int m = margin;
                if (st.followsCorrection && st.lastOfThread) {
                    // The trim leaves r context lines in the image: with P = 8, RfSize 3 and
                    // convType 31, r is 6 and only 2 lines are cut.
                    const int r = params.RfSize * (params.convType == 31 || params.convType == 32 ? 2 : 1);
                    m = std::max(0, m - r);
                }
                if (st.followsCorrection && m > 0) {
                    // Both images are moved and shortened alike, so a line of one still matches
                    // the same line of the other.
                    for (_R7QIMG* img : {&keptIn, &keptOut}) {
                        if (!top) {
                            img->pbyImage += ptrdiff_t(m) * img->nBytesPerLine;
                            img->nHeight -= m;
                        }
                        if (!bottom)
                            img->nHeight -= m;
                        img->nImageSize = uint32_t(std::max(0, img->nHeight) * img->nBytesPerLine);
                    }
                }
                ok = keptIn.nHeight > 0 && DeosNrRGBCustum(&keptIn, &keptOut, &params, work) == 0;
                break;
            }
            case 'I':
                ok = KavikIrozureHosei(&in, &out, m_sIrozureRangeX, m_sIrozureRangeY, !st.lastOfThread, top, bottom,
                                       margin, side);
                break;
            case 'F':
                ok = FlickerFilter7(&in, &m_stFlicker, &out, !st.lastOfThread, work, top, bottom,
                                    st.followsCorrection ? m_nImgCorrectionLineOffsetABSMax : 0);
                break;
            default:
                break;
            }
            StageTrace(side, st.letter, "end");
            StageDiagnostics(*this, st.letter, ok ? out : in, got, first, last, thread, started);
            if (ok) {
                // Must come before the swap and use the trimmed images, so that the restored lines
                // are the edges the stage really worked on.
                if (K > 0)
                    CopyBack(keptIn, keptOut, K);
                current = 1 - current;
            }
        }
    }
stagesDone:
    // Hand on the band without its context lines, in whole blocks. A stream that ended short
    // of the lines the input info expects (the scanner ended the page early) has no context
    // below its last band: its bottom lines are page lines and go on too.
    const bool endedShort = ended && inInfo->dwLength > 0 && uint64_t(L0) + got / B < inInfo->dwLength;
    const uint8_t* start = buffers[current].data() + B;
    int64_t S = int64_t(got) - (endedShort ? 1 : 2) * int64_t(P) * B;
    if (S < 0)
        S = 0;
    else
        start += ptrdiff_t(P) * B;
    const uint32_t blockSize = output->m_ulBlockSize;
    int64_t held = *carryLength;
    auto fail = [side](QVResult rc) {
        if (rc == kCancelled)
            return int(FirmImage::kCancelled);
        FirmImage::ImageEvtLog(side, 912, 6, rc);
        return int(FirmImage::kErrFailed);
    };
    // The carry must hold less than one block, or the copies below would overrun the block; a
    // block size of zero would keep the loop from ending.
    if (blockSize == 0 || held < 0 || held >= int64_t(blockSize))
        return fail(0xFFFFFFFFu);
    // With blocks of 1000 bytes, 300 held and 2500 new, the first block takes 700 new bytes, the
    // second 1000, and 800 remain.
    while (held + S >= int64_t(blockSize)) {
        uint8_t* block = nullptr;
        if (const QVResult rc = output->GetBlockPtrToWrite(&block, QVDevCtlJ620_LoopBuffer::kNoTimeout); rc != 0)
            return fail(rc);
        std::memcpy(block, carry, size_t(held));
        const size_t take = size_t(blockSize - held);
        std::memcpy(block + held, start, take);
        start += take;
        S -= int64_t(take);
        held = 0;
        if (const QVResult rc = output->EndWriteBlock(blockSize, false); rc != 0)
            return fail(rc);
    }
    // The last band closes the stream with a final block flagged as the end, even when no bytes
    // are left for it.
    if (last) {
        uint8_t* block = nullptr;
        if (const QVResult rc = output->GetBlockPtrToWrite(&block, QVDevCtlJ620_LoopBuffer::kNoTimeout); rc != 0)
            return fail(rc);
        std::memcpy(block, carry, size_t(held));
        std::memcpy(block + held, start, size_t(S));
        if (const QVResult rc = output->EndWriteBlock(uint32_t(held + S), true); rc != 0)
            return fail(rc);
        held = 0;
    } else {
        // The loop has left less than a block in total, so the carry needs room for blockSize - 1
        // bytes at most.
        std::memcpy(carry + held, start, size_t(S));
        held += S;
    }
    *carryLength = int32_t(held);

    // Consume up to the context the next band reads again.
    int64_t U = got;
    // The last 2 * P lines stay in the ring, P as the next band's upper context and P as its first
    // own lines. The last band consumes everything.
    if (!last && int64_t(got) - 2 * int64_t(P) * B >= 0)
        U = int64_t(got) - 2 * int64_t(P) * B;
    if (const QVResult rc = input->FinishReadBuf(uint32_t(U)); rc != 0) {
        FirmImage::ImageEvtLog(side, 912, 6, rc);
        return FirmImage::kErrFailed;
    }
    *lineCounter += int32_t(U / B);
    // Depends on the stream having ended, not on the caller's last flag.
    return ended ? FirmImage::kPageComplete : FirmImage::kBandDone;
}

} // namespace qv
