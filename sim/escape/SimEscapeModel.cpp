// The device's side of the simulated escape-code scanner; see SimEscapeModel.h.
#include "sim/escape/SimEscapeModel.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/imaging/ScanTarget.h"

namespace qv::sim {

using namespace escwire;
using Outcome = SimEscapeModel::Outcome;

namespace {

// Pads to two upper-case digits, so op 6 appears as "06" in the error list.
std::string Hex(uint8_t v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// Each name is padded with spaces to 16 characters. The reply to op 0x13 puts 8 characters before
// it and a revision of up to 4 after it, so a name of another length would shift the revision
// within the 28-character text.
std::string MainProductText(uint16_t productId)
{
    switch (productId) {
    case 0x1156: return "Quorvane J620   ";
    case 0x117F: return "Quorvane J620M  ";
    case 0x11ED: return "Quorvane J2460  ";
    case 0x128D: return "Quorvane J2460i ";
    case 0x1200: return "Quorvane J2180  ";
    case 0x1447: return "Quorvane J2180i ";
    default: return "Quorvane        ";
    }
}

Outcome Fail() { return {Outcome::Kind::kFail, {}}; }
// Called without bytes, this is a transfer that succeeds with nothing in it: the answer to a host
// write, and also what a status read cut short by a fault returns.
Outcome Done(std::vector<uint8_t> bytes = {}) { return {Outcome::Kind::kDone, std::move(bytes)}; }

// A fault that ends the transfer on the bus.
Outcome BusOutcome(SimEscapeFault::Kind kind)
{
    // Kinds that do not name a bus event, such as a refusal scripted for the command stage, end as
    // a plain failed transfer.
    switch (kind) {
    case SimEscapeFault::Kind::kUnplug: return {Outcome::Kind::kUnplug, {}};
    case SimEscapeFault::Kind::kAbortedTransfer: return {Outcome::Kind::kAbort, {}};
    default: return Fail();
    }
}

} // namespace

// The product id is fixed for the model's life and picks its branches: which commands it accepts,
// its line widths, and whether m_j2180 handles windows, calibration and pages. The text can be
// replaced later without changing any of that.
SimEscapeModel::SimEscapeModel(uint16_t productId) : m_productId(productId), m_productText(MainProductText(productId))
{
}

// Entry point for host writes. Write does the work under m_mutex, and a sheet fed by it is
// announced to the feed hook after the lock is released, so the hook may call the model's public
// methods, which take the same lock.
Outcome SimEscapeModel::OnHostWrite(std::span<const uint8_t> bytes)
{
    std::function<void(int)> hook;
    int fed = -1;
    Outcome o;
    {
        std::lock_guard lock(m_mutex);
        // A write is recorded before it is judged, so refused and faulted writes appear in the
        // transcript too. OnHostRead records a read only when it ended as kDone.
        if (m_keepTranscript)
            m_transcript.push_back({true, {bytes.begin(), bytes.end()}});
        o = Write(bytes);
        // Swapping with -1 takes the pending sheet number and clears it in one step, so a feed is
        // announced once. Sheet numbers start at 0, which is why the test below is for zero or
        // more.
        std::swap(fed, m_pendingFeed);
        if (fed >= 0)
            hook = m_feedHook;
    }
    if (hook)
        hook(fed);
    return o;
}

Outcome SimEscapeModel::OnHostRead(uint32_t capacity)
{
    std::lock_guard lock(m_mutex);
    Outcome o = Read(capacity);
    if (o.kind == Outcome::Kind::kDone && m_keepTranscript)
        m_transcript.push_back({false, o.bytes});
    return o;
}

// Expects m_mutex to be held. It only notes the error; the caller decides what the host gets. m_op
// is the last command begun, so stray data sent while idle is listed under the command before it.
void SimEscapeModel::ProtocolError(const std::string& text)
{
    m_errors.push_back("op " + Hex(m_op) + ": " + text);
}

// A fault fires when its op, its stage and its occurrence all match, and is then erased, so it
// fires once. Write raises the op's count before the first lookup, so occurrence 1 means the first
// use. If two faults match, the one scripted first is taken and the other stays in the list.
bool SimEscapeModel::TakeFault(SimEscapeFault::At at, SimEscapeFault* fault)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
        if (it->op == m_op && it->at == at && it->occurrence == m_opCount[m_op]) {
            *fault = *it;
            m_faults.erase(it);
            return true;
        }
    return false;
}

// Handles one host transfer according to m_phase. While idle it must be a command; in a data phase
// it is the payload, and AcceptData's verdict is kept in m_finalStatus for the next status read.
// Protocol mistakes still complete the transfer on the bus, so the host learns of them from a
// status byte or not at all.
Outcome SimEscapeModel::Write(std::span<const uint8_t> bytes)
{
    // Two payload bytes can look just like a command, so in a data phase this flag only chooses
    // the wording of an error. There the length alone decides whether the transfer is taken.
    const bool looksLikeCommand = bytes.size() == 2 && bytes[0] == kEsc;
    if (m_phase == Phase::kIdle) {
        if (!looksLikeCommand) {
            ProtocolError("data outside an exchange");
            return Done();
        }
        m_op = bytes[1];
        ++m_opCount[m_op];
        // Runs with m_mutex held, unlike the feed hook, and before the fault lookup, so it also
        // sees commands that a fault then stops.
        if (m_commandHook)
            m_commandHook(m_op);
        // The op is already counted here but StartCommand has not run, so the phase stays idle and
        // the host can begin again with a new command.
        SimEscapeFault fault;
        if (TakeFault(SimEscapeFault::At::kCommand, &fault))
            return BusOutcome(fault.kind);
        StartCommand(m_op);
        return Done();
    }
    // The phase is left alone, so the status or reply that was waiting can still be read after the
    // mistake.
    if (m_phase != Phase::kData1 && m_phase != Phase::kData2) {
        ProtocolError(looksLikeCommand ? "a command inside an exchange"
                      : m_phase == Phase::kFirstStatus ? "data before the status was read"
                                                       : "data while a reply waits");
        return Done();
    }
    // The exchange ends before AcceptData sees the payload, so a faulted upload changes nothing in
    // the device.
    SimEscapeFault fault;
    if (TakeFault(SimEscapeFault::At::kData, &fault)) {
        m_phase = Phase::kIdle;
        return BusOutcome(fault.kind);
    }
    // The length is settled before AcceptData runs, because its cases index the payload without
    // checking its size. A changed length in the flow table must still cover the bytes those cases
    // read.
    uint32_t expected = m_phase == Phase::kData1 ? m_flow->dataLength : SecondDataLength();
    if (m_op == 0xC5 && SimJ2180Part::IsJ2180(m_productId))
        expected = 512; // one table of 256 words
    // A first-part length of 0 in the flow table marks a block that carries its own length.
    // Address 0x10, length 4 and four bytes make a 6-byte transfer. A block shorter than two bytes
    // is compared with 2 and so refused before its length byte is touched.
    if (expected == 0 && m_phase == Phase::kData1) // a memory write block: address, length N, N bytes
        expected = bytes.size() >= 2 ? bytes[1] + 2u : 2u;
    if (bytes.size() != expected) {
        ProtocolError(looksLikeCommand ? "a command inside an exchange"
                                       : "wrong data length " + std::to_string(bytes.size()) + ", expected " +
                                             std::to_string(expected));
        // The payload is dropped, but the exchange goes on: the host finds the refusal in the
        // final status, as it would for bad content.
        m_finalStatus = kNak;
        m_phase = Phase::kFinalStatus;
        return Done();
    }
    // A two-part upload has no status between its parts. The first part waits in m_firstData, and
    // AcceptData later gets the second part as its argument.
    if (m_phase == Phase::kData1 && m_flow->dataLength2) {
        m_firstData.assign(bytes.begin(), bytes.end());
        m_phase = Phase::kData2;
        return Done();
    }
    // The payload takes effect here, at the write, not when the status is read. A fault scripted
    // for the final status therefore reports a failure for data the device has already taken.
    m_finalStatus = AcceptData(bytes) ? kAck : kNak;
    m_phase = Phase::kFinalStatus;
    return Done();
}

// Picks the phase that follows a command. A kReply op goes straight to its reply; the others,
// unknown ops included, owe a first status byte, and m_refused turns that byte into a refusal.
void SimEscapeModel::StartCommand(uint8_t op)
{
    // The exact-length rule belongs to the calibration read just before, so a new command lifts
    // it.
    m_calibrationReadLength = 0;
    m_flow = FlowOf(op);
    m_refused = false;
    m_finalStatus = kAck;
    // m_flow is null from here on. The refused first status returns from Read before m_flow is
    // looked at, which is what makes the null pointer harmless there.
    if (!m_flow) {
        ProtocolError("unknown command");
        m_refused = true;
        m_phase = Phase::kFirstStatus;
        return;
    }
    // The reply is built now, at the write. Building it can use up state, such as one button poll
    // or a pending error, so that is spent even if the host never reads the reply.
    if (m_flow->flow == Flow::kReply) {
        m_reply = ReplyFor(op);
        if (op == 0x33 && SimJ2180Part::IsJ2180(m_productId) && m_reply.size() > 1)
            m_reply[1] = m_j2180.AdfByte1(m_reply[1]);
        m_phase = Phase::kReply;
        return;
    }
    // The firmware store takes an image only while the boot firmware runs.
    if (op == 0x06 && m_main)
        m_refused = true;
    // A scripted jam or double feed stops the page: the next block is refused.
    if (op == 0xD3 && m_pageActive && m_errorSheet >= 0 && m_errorSheet == m_fed - 1 && m_linesSent >= m_errorLine) {
        // Cleared so that the error strikes once. The check is made per block: with m_errorLine
        // 300 and blocks of 128 lines, the requests at 0, 128 and 256 lines sent are served and
        // the one at 384 is refused. The error byte then shows in the next hardware status.
        m_errorSheet = -1;
        m_pageActive = false;
        m_pendingError = m_errorByte;
        m_pendingErrorSet = true;
        m_refused = true;
    }
    m_phase = Phase::kFirstStatus;
}

// Answers one host read according to m_phase and moves the exchange on. For a simple upload the
// order is command, status, data, status. Image bytes are not part of an exchange: they are
// fetched by bare reads while the phase is idle, after an accepted D2 or D3.
Outcome SimEscapeModel::Read(uint32_t capacity)
{
    switch (m_phase) {
    case Phase::kIdle: {
        if (!m_imageReadable || m_image.empty()) {
            ProtocolError("a read with nothing to send (bare read without D2 or D3)");
            return Fail();
        }
        // A calibration image goes in one read of its whole length; the device has no other.
        const size_t exact = std::exchange(m_calibrationReadLength, 0);
        // The expected length was taken out of the member just above, so the check covers one
        // read. A wrong size throws the image away, and the host has to send D2 again. Where the
        // length is 0, as for page blocks, a read of another size is served.
        if (exact && capacity != exact) {
            ProtocolError("calibration read of " + std::to_string(capacity) + " bytes, expected " +
                          std::to_string(exact));
            m_image.clear();
            m_imageReadable = false;
            return Fail();
        }
        // An image may be fetched in several reads. The last one may come back shorter than asked,
        // and a read after that is a protocol error because the queue is empty.
        return Done(m_image.take(capacity));
    }
    case Phase::kData1:
    case Phase::kData2:
        ProtocolError("a read while the device waits for data");
        return Fail();
    case Phase::kFirstStatus:
    case Phase::kFinalStatus: {
        const bool first = m_phase == Phase::kFirstStatus;
        // A wrong size is noted but the status is still given, so the exchange stays in step.
        if (capacity != 1)
            ProtocolError("status read of " + std::to_string(capacity) + " bytes");
        uint8_t status = first ? (m_refused ? kNak : kAck) : m_finalStatus;
        SimEscapeFault fault;
        // A fault on the first status stops the command before it acts, since the code below
        // starts the work only after kAck. A fault on the final status comes after AcceptData, so
        // what the data changed stays changed.
        if (TakeFault(first ? SimEscapeFault::At::kFirstStatus : SimEscapeFault::At::kFinalStatus, &fault)) {
            switch (fault.kind) {
            case SimEscapeFault::Kind::kNak:
                status = kNak;
                m_pendingError = fault.errorByte;
                m_pendingErrorSet = true;
                break;
            case SimEscapeFault::Kind::kBadStatus: status = fault.statusByte; break;
            // The host gets zero bytes and the exchange is over; its next transfer must be a
            // command.
            case SimEscapeFault::Kind::kShortReply:
                m_phase = Phase::kIdle;
                return Done();
            case SimEscapeFault::Kind::kFailedTransfer:
            case SimEscapeFault::Kind::kUnplug:
            case SimEscapeFault::Kind::kAbortedTransfer: m_phase = Phase::kIdle; return BusOutcome(fault.kind);
            }
        }
        // Idle is the default, and the branches below open a further phase where the flow has one.
        // A refused status therefore always ends the exchange.
        m_phase = Phase::kIdle;
        // This flow reads a status twice after its data: command, status, data, status, reply,
        // status. m_statusAfterReply tells the two apart: the first sets it and opens the reply,
        // the second finds it set, clears it below and ends the exchange.
        if (!first && status == kAck && m_flow->flow == Flow::kStatusDataStatusReply && !m_statusAfterReply) {
            m_phase = Phase::kReply;
            m_statusAfterReply = true;
            return Done({status});
        }
        m_statusAfterReply = false;
        if (status != kAck || !first)
            return Done({status});
        switch (m_flow->flow) {
        // A command without data acts when its status is read, and its result is ignored because
        // kAck is already on its way. AcceptData gets an empty span here, so the case of an op
        // with this flow must not index the data.
        case Flow::kStatus: AcceptData({}); break;
        case Flow::kStatusDataStatus:
        case Flow::kStatusDataStatusReply: m_phase = Phase::kData1; break;
        case Flow::kStatusReply:
            // Here the reply shows the device as it is when the status is read, whereas a kReply
            // op has its reply built at the command itself.
            m_reply = ReplyFor(m_op);
            m_phase = Phase::kReply;
            break;
        case Flow::kReply: break;
        }
        return Done({status});
    }
    case Phase::kReply: {
        m_phase = m_statusAfterReply ? Phase::kFinalStatus : Phase::kIdle;
        m_finalStatus = kAck;
        // A readLength of 0 means the reply has no fixed length. A mismatch is noted, and the
        // reply is still sent, cut to what the host asked for.
        if (m_flow->readLength && capacity != m_flow->readLength)
            ProtocolError("reply read of " + std::to_string(capacity) + " bytes, expected " +
                          std::to_string(m_flow->readLength));
        std::vector<uint8_t> out = m_reply;
        SimEscapeFault fault;
        if (TakeFault(SimEscapeFault::At::kReply, &fault)) {
            if (fault.kind != SimEscapeFault::Kind::kShortReply)
                return BusOutcome(fault.kind);
            // Cuts the reply to the scripted length and never lengthens it: a shortLength of 3
            // leaves 3 bytes of a 10-byte reply, and one of 20 leaves all 10.
            if (fault.kind == SimEscapeFault::Kind::kShortReply)
                out.resize(std::min<size_t>(out.size(), fault.shortLength));
        }
        if (out.size() > capacity)
            out.resize(capacity);
        return Done(std::move(out));
    }
    }
    return Fail();
}

// Asking changes the answer: a pending error is reported once and one boot answer is used up. A
// pending error hides the cover and device errors for that one reply. With the main firmware
// running, the speed bit set, the power bit clear and error 0x42 pending, the reply is 0x98 0x42.
std::vector<uint8_t> SimEscapeModel::HardwareStatus()
{
    uint8_t error = m_coverOpenNow ? m_coverError : m_deviceError;
    if (m_pendingErrorSet) {
        error = m_pendingError;
        m_pendingErrorSet = false;
    }
    bool main = m_main;
    // m_main may already be true while this masks it. With 2 answers left, the next two replies
    // leave bit 0x10 clear and the third sets it.
    if (m_bootAnswersLeft > 0) {
        main = false;
        --m_bootAnswersLeft;
    }
    const bool bit6 = SimJ2180Part::IsJ2180(m_productId) && m_j2180.StatusBit6();
    const uint8_t bits = uint8_t((error ? 0x80 : 0) | (bit6 ? 0x40 : 0) | (main ? 0x10 : 0) | (m_usbSpeed ? 0x08 : 0) |
                                 (m_usbPower ? 0x01 : 0));
    return {bits, error};
}

// Builds the reply for an op; the caller holds m_mutex. Ops 0x03 and 0x33 use up state, so calling
// this an extra time would lose a pending error or a button press.
std::vector<uint8_t> SimEscapeModel::ReplyFor(uint8_t op)
{
    switch (op) {
    case 0x03: return HardwareStatus();
    case 0x13: {
        // Follows the same switch-over as the hardware status but does not count it down, so only
        // asking for the status brings the main firmware's text into view.
        const bool main = m_main && m_bootAnswersLeft == 0;
        const std::string text = main ? "VELMORA " + m_productText + m_revision : "RIZUZ   SCANNER         0000";
        std::vector<uint8_t> out(text.begin(), text.end());
        // Pads with zeros or cuts, so the reply has the configured length whatever the text's
        // length.
        out.resize(m_infoLength, 0);
        return out;
    }
    // The memory as last written, including writes that op 0x34 has not committed yet.
    case 0x24: return {m_eeprom.begin(), m_eeprom.end()};
    case 0x64: return {m_second.begin(), m_second.end()};
    case 0x33: {
        // The button counts as pressed while SetAdf holds it down or while polls from PressButton
        // remain, and each reply uses up one poll. With one poll left and an empty hopper, byte 1
        // is 0x41 now and 0x40 next time.
        const bool pressed = m_button || m_buttonPolls > 0;
        const bool longPress = pressed && m_longPress;
        if (m_buttonPolls > 0)
            --m_buttonPolls;
        // Byte 1: the button, its long press, no next sheet; byte 2: asleep.
        return {uint8_t((m_coverOpen ? 0x20 : 0) | (m_sheets == 0 ? 0x40 : 0) | (m_top ? 0x80 : 0)),
                uint8_t((pressed ? 1 : 0) | (longPress ? 4 : 0) | (m_sheets == 0 ? 0x40 : 0)),
                uint8_t(m_asleep ? 0x80 : 0), 0};
    }
    case 0xB6: return {m_powerOff[0], m_powerOff[1]};
    case 0xB5: return {m_thermistor, 0};
    case 0x43:
        // While a page is running the lengths are measured from the sheet; otherwise the reply set
        // by SetImageLenReply is sent.
        if (m_pageActive)
            return PageLengthReply();
        return {m_imageLenReply.begin(), m_imageLenReply.end()};
    case 0xC7: return {m_agc.begin(), m_agc.end()};
    default: return {};
    }
}

// Carries out the command in m_op once its data is complete; true becomes kAck and false kNak.
// Write has checked the payload's length, and m_mutex is held. Refusals that have a cause to show
// also set m_pendingError, which the next hardware status names.
bool SimEscapeModel::AcceptData(std::span<const uint8_t> data)
{
    const auto memoryWrite = [&](std::array<uint8_t, 256>& memory) {
        // The range is checked before copying, so a block that would run past the end is refused
        // whole. Address 250 takes 6 bytes, not 7. The write reaches the working copy; op 0x34
        // makes it last.
        const size_t address = data[0], n = data[1];
        if (address + n > memory.size())
            return false;
        std::copy_n(data.begin() + 2, n, memory.begin() + long(address));
        return true;
    };
    switch (m_op) {
    case 0x06: {
        const std::vector<uint8_t> header{0x01, 0x00, 0x01, 0x00};
        if (m_firstData != header)
            return false;
        // The image is 65536 bytes followed by the low byte of their sum. An image filled with
        // 0x01 sums to 65536, so its check byte is 0. The first four bytes are kept as the
        // revision, which appears once op 0x16 starts the image.
        unsigned sum = 0;
        for (size_t i = 0; i < 65536; ++i)
            sum += data[i];
        if (uint8_t(sum) != data[65536])
            return false;
        m_imageStored = true;
        m_storedRevision.assign(data.begin(), data.begin() + 4);
        ++m_downloads;
        return true;
    }
    // Counted even when the value is outside 1 to 4 and the write is refused.
    case 0x56:
        ++m_j2180.factoryWrites;
        return data[0] >= 1 && data[0] <= 4;
    case 0x65: ++m_j2180.jobEnds; return true;
    // 0 opens a bracket and 1 closes one. bracketOpen is the current depth and brackets counts the
    // closed ones; a close without an open is refused, so the depth cannot go below 0.
    case 0xC2:
        if (data[0] == 0)
            ++m_j2180.bracketOpen;
        else if (data[0] == 1 && m_j2180.bracketOpen > 0)
            --m_j2180.bracketOpen, ++m_j2180.brackets;
        else
            return false;
        return true;
    case 0x66:
        // The type is noted before it is judged. The reply has to be ready here because this flow
        // reads it after the final status; an empty one is refused, so the host never gets to the
        // reply.
        m_j2180.factoryTypesRead.push_back(data[0]);
        m_reply = m_j2180.FactoryReply(data[0], m_window);
        return !m_reply.empty();
    case 0x14: return memoryWrite(m_eeprom);
    case 0x54: return memoryWrite(m_second);
    case 0x16:
        // A start needs either a stored image or main firmware that already runs; from the boot
        // firmware with nothing stored it is refused.
        if (data[0] != 0x80 || (!m_imageStored && !m_main))
            return false;
        // Acknowledged although nothing changes, so the host can notice only by asking for the
        // status. The stored image is kept.
        if (m_stuckInBoot)
            return true;
        // The stored image is used up, so a second start without a new download keeps the
        // revision.
        if (m_imageStored) {
            m_revision = m_storedRevision;
            m_imageStored = false;
        }
        // Starting takes a while: the status shows the boot firmware for a few more answers.
        if (!m_main)
            m_bootAnswersLeft = m_bootAnswersAfterSwitch;
        m_main = true;
        return true;
    case 0x17: m_main = false; return true;
    case 0x34:
        // Copies both memories to the images PowerCycle restores. Writes made after this and not
        // committed again are lost at power-off.
        m_eepromCommitted = m_eeprom;
        m_secondCommitted = m_second;
        return true;
    case 0x44: m_second.fill(0xFF); return true;
    case 0x55:
        ++m_cancels;
        // The rest of the block being sent is dropped along with the page. Sheets already fed do
        // not come back to the hopper.
        m_image.clear();
        m_pageActive = false;
        return true;
    case 0xB0: m_energy = data[0]; return true;
    case 0xB2: m_paperLength = data[0]; return true;
    case 0xB3: m_overScan = data[0]; return true;
    case 0xB4: m_doubleFeed = data[0]; return true;
    case 0xD0:
        // The first request starts the clock and is itself refused. With a warm-up of 3000 ms,
        // requests at 0 and 2000 ms are refused and one at 3000 ms lights the lamp. m_lampAsked
        // stays set, so later requests succeed at once until PowerCycle or SetLampWarmUp clears
        // it.
        if (data[0] == 1 && m_lampWarmUp.count() > 0) {
            const auto now = platform::Now().time_since_epoch();
            if (!m_lampAsked) {
                m_lampAsked = true;
                m_lampAskedAt = now;
            }
            if (now - m_lampAskedAt < m_lampWarmUp) {
                // Still warming up: refused, and the hardware status names the lamp.
                m_pendingError = 0x11;
                m_pendingErrorSet = true;
                return false;
            }
        }
        m_lamp = data[0];
        return true;
    case 0xB1:
    case 0xB6:
    case 0xD8:
        if (m_productId != 0x128D) {
            ProtocolError("a J2460i command on another model");
            return false;
        }
        if (m_op == 0xB1)
            m_powerOff = {data[0], data[1]};
        else if (m_op == 0xD8)
            m_batches.push_back(data[0]);
        return true;
    case 0xD1: return AcceptWindow(data);
    case 0xD6:
        // Starts are counted even when there is no page or the window is for calibration. The
        // images stay in m_pageImage, so another start without a feed sends the same page again.
        ++m_pageStarts;
        if (m_pageSet && m_window.kind == SimEscapeWindow::Kind::kScan)
            StartPage();
        return true;
    case 0xC6:
        // The gains are two bytes each, high byte first: front at 10, back at 12. 00 3F (63)
        // passes and 00 40 (64) does not. Both are checked before the block is stored, so a
        // refused one leaves the old settings in force.
        for (int face = 0; face < 2; ++face)
            if ((data[10 + 2 * face] << 8 | data[11 + 2 * face]) > 63) {
                ProtocolError("gain above 63");
                return false;
            }
        std::copy_n(data.begin(), 28, m_agc.begin());
        return true;
    case 0xC5:
        m_lut.resize(data.size() / 2);
        for (size_t i = 0; i < m_lut.size(); ++i) {
            // Low byte first, the reverse of the gain block: FF 0F is 4095, the highest value
            // allowed here.
            m_lut[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
            // The J2180's table holds 8-bit levels in the high byte.
            if (m_lut[i] > 4095 && !SimJ2180Part::IsJ2180(m_productId)) {
                ProtocolError("tone table value above 4095");
                return false;
            }
        }
        return true;
    case 0xC3:
    case 0xC4: {
        const int which = m_op == 0xC3 ? 0 : 1;
        // Op 0xC3 fills index 0 and op 0xC4 index 1. The header came as the first part of the same
        // upload.
        m_shadingHeader[which] = m_firstData;
        m_shadingTable[which].assign(data.begin(), data.end());
        return true;
    }
    case 0xD2:
        if (SimJ2180Part::IsJ2180(m_productId)) {
            // The weak pixels are read from the second memory again before each image, so a memory
            // write shows without any further step.
            SyncDefects();
            m_image.clear();
            const std::vector<uint8_t> lines =
                m_j2180.CalibrationImage(m_window, m_sensor, AgcOffsetLocked(), AgcGainLocked(), m_lamp == 1);
            m_image.assign(lines.begin(), lines.end());
            m_imageReadable = !lines.empty();
            return m_imageReadable;
        }
        // Scripted lines replace the shading image only, and a non-empty lit set is what switches
        // them on. The lamp then decides which set is sent.
        if (m_window.kind == SimEscapeWindow::Kind::kGain || m_window.kind == SimEscapeWindow::Kind::kShading) {
            const bool scripted = m_window.kind == SimEscapeWindow::Kind::kShading && !m_litLines.empty();
            const std::vector<uint8_t> lines =
                scripted ? (m_lamp == 1 ? m_litLines : m_darkLines) : CalibrationRead();
            m_image.assign(lines.begin(), lines.end());
            m_imageReadable = true;
            // Derived from the window, not from the lines, so scripted lines are also subject to a
            // read of the full computed size.
            m_calibrationReadLength = CalibrationReadLength();
            return true;
        }
        [[fallthrough]];
    case 0xD3:
        // While a page is active, D3 makes the next block of it. Without one, D3, like a D2 that
        // gets this far, sends the fixed bytes from SetImageData.
        if (m_op == 0xD3 && m_pageActive) {
            NextPageBlock();
            return true;
        }
        m_image.assign(m_imageData.begin(), m_imageData.end());
        m_imageReadable = true;
        return true;
    case 0xD4:
        if (data[0] == 1) {
            // An empty hopper refuses the feed, and the next hardware status gives 0x42.
            if (m_sheets == 0) {
                m_pendingError = 0x42;
                m_pendingErrorSet = true;
                return false;
            }
            // The sheet count and the images are separate. With sheets set by number alone m_pages
            // is empty, and the feed succeeds while the page image stays as it was.
            --m_sheets;
            if (!m_pages.empty()) {
                m_pageImage[0] = m_pages.front().first;
                m_pageImage[1] = m_pages.front().second;
                m_pages.pop_front();
                m_pageSet = true;
            }
            // Sheets are numbered from 0. OnHostWrite picks this up after the lock is released and
            // passes it to the feed hook.
            m_pendingFeed = m_fed++;
            CountFedSheet();
        }
        return true;
    case 0xE1:
        if (data[0] == 0x01)
            m_optical = 0;
        m_led = data[0];
        return true;
    // The value is stored even if the first byte makes the command refused.
    case 0xE4: m_optical = data[1]; return data[0] == 0x02;
    default: return true;
    }
}

// Some tables are sized by the last accepted window. A shading window 5440 wide expects 32640
// bytes, or 10880 where IsJ2180 holds. Any other kind of window gives 0, so the shading window has
// to be set before the tables are uploaded.
uint32_t SimEscapeModel::SecondDataLength() const
{
    if (m_flow->dataLength2 != kLengthFromWindow)
        return m_flow->dataLength2;
    if (SimJ2180Part::IsJ2180(m_productId)) // the table's values, two bytes each
        return m_window.kind == SimEscapeWindow::Kind::kShading ? m_window.width * 2 : 0;
    return m_window.kind == SimEscapeWindow::Kind::kShading ? m_window.width * 6 : 0;
}

namespace {

// The device's own widths: pixels per line it sends in a scan and in calibration lines.
uint32_t DeviceWidth(bool calibration, uint32_t xRes, bool usbPower, bool j2460i)
{
    // The resolution picks the row: up to 150, 225 and 300 dpi, and above. 200 dpi falls in row 1;
    // without USB power and on a model other than 0x128D that is 2100 pixels for a scan and 2800
    // for calibration.
    const int row = xRes <= 150 ? 0 : xRes <= 225 ? 1 : xRes <= 300 ? 2 : 3;
    static constexpr uint32_t scan[3][4] = {{1360, 2064, 2752, 5440}, {1480, 2100, 2800, 5440}, {2960, 4320, 6640, 5440}};
    static constexpr uint32_t cal[3][4] = {{2720, 2752, 2752, 5440}, {2960, 2800, 2800, 5440}, {5920, 5760, 6640, 5440}};
    // USB power is tested first, so on it the model makes no difference. SetUsbBits therefore
    // changes which windows AcceptWindow takes.
    const int column = usbPower ? 2 : j2460i ? 0 : 1;
    return calibration ? cal[column][row] : scan[column][row];
}

// The device's calibration line layout: row stride S and block size L.
struct CalLayout {
    // stride and block are in bytes, pixels is per face. A calibration block holds two full rows
    // and a third that ends with its last pixel.
    uint32_t stride, block, pixels;
};
CalLayout CalibrationLayout(uint32_t xRes, bool usbPower, bool j2460i)
{
    const int row = xRes <= 150 ? 0 : xRes <= 225 ? 1 : xRes <= 300 ? 2 : 3;
    // Each stride is six times the calibration width in the same place of DeviceWidth's table
    // (2720 * 6 = 16320), so the two tables have to change together.
    static constexpr uint32_t stride[3][4] = {
        {16320, 16512, 16512, 32640}, {17760, 16800, 16800, 32640}, {35520, 34560, 39840, 32640}};
    const int column = usbPower ? 2 : j2460i ? 0 : 1;
    const uint32_t pixels = xRes <= 300 ? 2592 : 5184;
    const uint32_t S = stride[column][row];
    // At 150 dpi on model 0x128D without USB power: 2 * 16320 + 6 * 2592 = 48192 bytes a block.
    return {S, 2 * S + 6 * pixels, pixels};
}

// Output pixels per face of a scan line at xRes.
uint32_t ScanPixels(uint32_t xRes) { return xRes <= 150 ? 1296 : xRes <= 225 ? 1944 : xRes <= 300 ? 2592 : 5184; }

// A listed defect answers with this part of its neighbours' response.
constexpr double kDefectResponse = 0.9;

// The memory's offsets: bit 7 the sign, bits 0-6 the magnitude.
int32_t SignMagnitude(uint8_t v) { return v & 0x80 ? -int32_t(v & 0x7F) : int32_t(v & 0x7F); }

// Closes both calibration images and page blocks built in this class; it is the 8 added to their
// sizes.
constexpr uint8_t kTrailer[8] = {0x54, 0x52, 0x4C, 0x52, 0x00, 0x00, 0xA5, 0x5A};

// Reads a number with its high byte first: 01 2C is 300. The caller must make sure that the bytes
// exist.
uint32_t BE(std::span<const uint8_t> d, size_t at, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | d[at + i];
    return v;
}

} // namespace

// Parses and checks into a local window and installs it only when no fault was found, so a refused
// window leaves the previous one in force. Table lengths, calibration images and page blocks all
// depend on m_window.
bool SimEscapeModel::AcceptWindow(std::span<const uint8_t> d)
{
    if (SimJ2180Part::IsJ2180(m_productId)) {
        std::string fault;
        SimEscapeWindow w;
        if (!m_j2180.AcceptWindow(d, w, &fault)) {
            ProtocolError(fault);
            return false;
        }
        m_window = w;
        return true;
    }
    SimEscapeWindow w;
    w.xRes = BE(d, 10, 2);
    w.yRes = BE(d, 12, 2);
    w.ulx = BE(d, 14, 4);
    w.uly = BE(d, 18, 4);
    w.width = BE(d, 22, 4);
    w.length = BE(d, 26, 4);
    // This field and the asked resolution are low byte first, unlike the fields above.
    w.blockLines = uint32_t(d[52] | d[53] << 8);
    w.askedXRes = uint32_t(d[58] | d[59] << 8);
    const bool j2460i = m_productId == 0x128D;
    std::string fault;
    if (BE(d, 0, 6) != 0 || BE(d, 6, 2) != 64 || d[8] != 0 || d[33] != 5)
        fault = "bad window header";
    else if (d[34] == 8) {
        // Byte 34 tells the kinds apart: 8 for a scan, 16 for calibration. A scan must name
        // exactly the device's line width for its resolution and power source, and its blocks must
        // hold at least one line and no more than the whole page.
        w.kind = SimEscapeWindow::Kind::kScan;
        if (w.xRes == 0 || w.yRes == 0 || w.length == 0)
            fault = "scan window without resolution or length";
        else if (w.width != DeviceWidth(false, w.xRes, m_usbPower, j2460i))
            fault = "scan width " + std::to_string(w.width) + " at " + std::to_string(w.xRes) + " dpi";
        else if (d[49] != 0x80 || d[50] != 0x80 || d[51] != 1 || w.askedXRes != 0)
            fault = "scan window vendor bytes";
        else if (w.blockLines == 0 || w.blockLines > w.length)
            fault = "scan block lines";
    } else if (d[34] == 16) {
        // Calibration runs at a sensor resolution of 300 or 600: asking for 150 requires an xRes
        // of 300, asking for 400 requires 600. One line at that same yRes is a gain window; 16
        // lines at 800 is a shading window.
        const uint32_t sensor = w.askedXRes <= 300 ? 300 : 600;
        if (w.askedXRes == 0 || w.xRes != sensor || w.ulx || w.uly || d[49] || d[50] || d[51])
            fault = "calibration window resolution";
        else if (w.yRes == sensor && w.length == 1 && w.blockLines == 1) {
            w.kind = SimEscapeWindow::Kind::kGain;
            if (w.width != DeviceWidth(true, w.askedXRes, m_usbPower, j2460i))
                fault = "gain window width";
        } else if (w.yRes == 800 && w.length == 16 && w.blockLines == 16) {
            // The shading read names the calibration width, the upload its table's.
            w.kind = SimEscapeWindow::Kind::kShading;
            // The limit is on the table's bytes, six per pixel, so the widest table has 16064
            // pixels.
            if (w.width == 0 || w.width * 6 > 96384)
                fault = "shading window width";
        } else {
            fault = "calibration window of no kind";
        }
    } else {
        fault = "bits per pixel";
    }
    if (!fault.empty()) {
        ProtocolError(fault);
        return false;
    }
    m_window = w;
    return true;
}

void SimEscapeModel::SyncDefects()
{
    // The second memory lists the weak pixels per face: 64 entries of a front and a back
    // 600-dpi position (u16, least significant byte first); an entry of zeros is unused.
    m_sensor.ClearDefects();
    // Clearing first keeps repeated calls from adding a pixel twice. The bytes 10 01 20 02 list
    // front pixel 272 and back pixel 544.
    for (size_t e = 0; e < 64; ++e) {
        if (m_second[4 * e] == 0 && m_second[4 * e + 1] == 0 && m_second[4 * e + 2] == 0 && m_second[4 * e + 3] == 0)
            continue;
        for (int f = 0; f < 2; ++f) {
            const uint32_t p = uint32_t(m_second[4 * e + 2 * size_t(f)] | m_second[4 * e + 2 * size_t(f) + 1] << 8);
            m_sensor.AddDefect(f, p, kDefectResponse);
        }
    }
}

size_t SimEscapeModel::CalibrationReadLength() const
{
    const CalLayout g = CalibrationLayout(m_window.askedXRes, m_usbPower, m_productId == 0x128D);
    // Must equal the size CalibrationRead builds, since Read refuses a request of another size.
    // With the 48192-byte block, a gain image is 48200 bytes and a shading image 771080.
    return size_t(m_window.kind == SimEscapeWindow::Kind::kGain ? 1 : 16) * g.block + 8;
}

// Builds the image for a gain or shading window from the sensor model, under the current gain
// settings and lamp state. It is the unshaded response, from which the host works out its
// settings.
std::vector<uint8_t> SimEscapeModel::CalibrationRead()
{
    SyncDefects();
    const CalLayout g = CalibrationLayout(m_window.askedXRes, m_usbPower, m_productId == 0x128D);
    const uint32_t blocks = m_window.kind == SimEscapeWindow::Kind::kGain ? 1 : 16;
    int offset[2], gain[2];
    for (int f = 0; f < 2; ++f) {
        // The offset is signed, so FF F6 means -10; the cast to 16 bits restores the sign. The
        // front's bytes are at 4 and the back's at 6.
        offset[f] = int16_t(m_agc[size_t(4 + 2 * f)] << 8 | m_agc[size_t(5 + 2 * f)]);
        gain[f] = m_agc[size_t(10 + 2 * f)] << 8 | m_agc[size_t(11 + 2 * f)];
    }
    std::vector<uint8_t> out(size_t(blocks) * g.block + 8);
    m_sensor.CalibrationBlock(out.data(), g.stride, g.pixels, offset, gain, m_lamp == 1);
    // One block is computed and copied to the others, so the 16 blocks of a shading image are
    // identical.
    for (uint32_t k = 1; k < blocks; ++k)
        std::copy_n(out.begin(), g.block, out.begin() + long(k) * g.block);
    std::copy_n(kTrailer, 8, out.end() - 8);
    return out;
}

uint32_t SimEscapeModel::Delay(int face, uint32_t yRes) const
{
    // Example at 300 dpi: a front byte of 0x14 (20) gives 150 + 20 * 300 / 600 = 160 lines, and
    // 0x94 (-20) gives 140. The back has no base distance, so a negative offset there is clamped
    // to 0.
    const int32_t yOffset = SignMagnitude(m_eeprom[face == 0 ? 3 : 8]);
    const int32_t lines = (face == 0 ? int32_t(yRes) / 2 : 0) + yOffset * int32_t(yRes) / 600;
    return uint32_t(std::max(lines, 0));
}

// Prepares a page from the settings in force at D6. For the models handled here, gain, shading and
// tone are worked into lookup tables once, so NextPageBlock needs one lookup per sample, and an
// upload made after this does not change the running page.
void SimEscapeModel::StartPage()
{
    SyncDefects();
    // The page's stream starts empty.
    const auto begin = [this] {
        // Also clears a cover opening left from the page before, and drops image bytes not yet
        // read.
        m_pageActive = true;
        m_linesSent = 0;
        m_bytesSent = 0;
        m_coverOpenNow = false;
        m_image.clear();
        m_imageReadable = false;
    };
    if (SimJ2180Part::IsJ2180(m_productId)) {
        // The converter's black and white under the uploaded shading, per plane pixel.
        const uint32_t pixels = m_window.xRes <= 300 ? 2592 : 5184;
        // Both stay empty when no shading was uploaded. This family keeps its table under index 0
        // and uses both headers with it.
        std::vector<uint8_t> dark, lit;
        if (!m_shadingTable[0].empty()) {
            dark = SimJ2180Part::Shaded(m_sensor, pixels, AgcOffsetLocked(), AgcGainLocked(), 0.0, m_shadingHeader[0],
                                        m_shadingHeader[1], m_shadingTable[0]);
            lit = SimJ2180Part::Shaded(m_sensor, pixels, AgcOffsetLocked(), AgcGainLocked(), 1.0, m_shadingHeader[0],
                                       m_shadingHeader[1], m_shadingTable[0]);
        }
        m_j2180.StartSheet(m_pageImage[0], m_window, std::move(dark), std::move(lit));
        begin();
        return;
    }
    const uint32_t xRes = m_window.xRes;
    const uint32_t W = ScanPixels(xRes);
    const CalLayout g = CalibrationLayout(xRes, m_usbPower, m_productId == 0x128D);
    SimEscapeSensor::Shading shading;
    // A table is applied only with both halves uploaded.
    if (!m_shadingTable[0].empty() && !m_shadingTable[1].empty()) {
        shading.blackHeader = m_shadingHeader[0];
        shading.whiteHeader = m_shadingHeader[1];
        shading.table = m_shadingTable[1];
    }
    shading.lut = m_lut;
    int offset[2], gain[2];
    for (int f = 0; f < 2; ++f) {
        offset[f] = int16_t(m_agc[size_t(4 + 2 * f)] << 8 | m_agc[size_t(5 + 2 * f)]);
        gain[f] = m_agc[size_t(10 + 2 * f)] << 8 | m_agc[size_t(11 + 2 * f)];
    }
    for (int f = 0; f < 2; ++f)
        for (int r = 0; r < 3; ++r) {
            std::vector<uint8_t>& t = m_pageTable[f][r];
            // One byte for each pair of pixel and page value, at pixel * 256 + value. At 150 dpi a
            // table has 1296 * 256 = 331776 bytes, and there are six, for two faces and three
            // rows.
            t.resize(size_t(W) * 256);
            for (uint32_t n = 0; n < W; ++n) {
                // Maps an output pixel to the sensor pixel it is taken from: at 150 dpi pixel 100
                // of 1296 uses sensor pixel 200 of 2592. The 64-bit product rules out overflow.
                const uint32_t i = uint32_t(uint64_t(n) * g.pixels / W);
                const double dark = m_sensor.Sample(f, r, i, g.pixels, offset[f], gain[f], 0.0, false);
                const double lit = m_sensor.Sample(f, r, i, g.pixels, offset[f], gain[f], 1.0, false);
                for (int v = 0; v < 256; ++v) {
                    // The sensor is sampled at black and at white, and page values lie on the line
                    // between. With dark 1000 and lit 52000, value 51 gives 11200. The clamp keeps
                    // the result within 16 bits for the cast below.
                    const double raw = std::clamp(dark + (lit - dark) * v / 255.0, 0.0, 65535.0);
                    t[size_t(n) * 256 + size_t(v)] =
                        SimEscapeSensor::Render(uint16_t(raw + 0.5), f, r, i, g.stride, shading);
                }
            }
        }
    begin();
}

// Puts the next block of the running page into m_image, where bare reads fetch it. A page of 1000
// lines in blocks of 300 comes as 300, 300, 300 and 100. After that m_imageReadable is false, so a
// further D3 is acknowledged but the read that follows fails.
void SimEscapeModel::NextPageBlock()
{
    if (SimJ2180Part::IsJ2180(m_productId)) {
        // The inner minimum keeps the unsigned subtraction from wrapping once the page is done.
        const uint32_t n = std::min(m_window.blockLines, m_window.length - std::min(m_linesSent, m_window.length));
        m_image.clear();
        m_imageReadable = n > 0;
        if (n == 0)
            return;
        std::vector<uint8_t> out = m_j2180.SheetBlock(m_linesSent, n);
        m_linesSent += n;
        m_bytesSent += out.size();
        if (m_coverAtLine >= 0 && m_linesSent >= uint32_t(m_coverAtLine))
            m_coverOpenNow = true;
        m_image.assign(std::move(out));
        return;
    }
    const uint32_t W = ScanPixels(m_window.xRes);
    // A line is three rows spaced L bytes apart, with the last one only as long as its pixels. At
    // 150 dpi and width 1360: L = 4080, W = 1296, so a line has 2 * 4080 + 3 * 1296 = 12048 bytes.
    const uint32_t L = m_window.width * 3, lineBytes = 2 * L + 3 * W;
    const uint32_t n = std::min(m_window.blockLines, m_window.length - std::min(m_linesSent, m_window.length));
    m_image.clear();
    m_imageReadable = n > 0;
    if (n == 0)
        return;
    std::vector<uint8_t> out(size_t(n) * lineBytes + 8, 0);
    static constexpr int kChannelOfRow[3] = {2, 0, 1}; // rows are blue, red, green; the image RGB
    // Each sensor sits off the paper path by its memory's X offset (600-dpi pixels): pixel n
    // sees the page column n less the offset.
    int64_t shift[2];
    // Example at 300 dpi: a byte of 0x8A means -10 sensor pixels and shifts the page by -5
    // columns.
    for (int f = 0; f < 2; ++f)
        shift[f] = int64_t(SignMagnitude(m_eeprom[f == 0 ? 2 : 7])) * m_window.xRes / 600;
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t* line = out.data() + size_t(k) * lineBytes;
        const uint32_t y = m_linesSent + k;
        for (int f = 0; f < 2; ++f) {
            const cv::Mat& img = m_pageImage[f];
            const int64_t row = int64_t(y) - Delay(f, m_window.yRes);
            const bool onPaper = !img.empty() && row >= 0 && row < img.rows;
            const uint8_t* src = onPaper ? img.ptr<uint8_t>(int(row)) : nullptr;
            for (int r = 0; r < 3; ++r) {
                const uint8_t* table = m_pageTable[f][r].data();
                uint8_t* seg = line + size_t(r) * L + size_t(f);
                for (uint32_t x = 0; x < W; ++x) {
                    // The back sensor sees its face mirrored.
                    const int64_t column = (f == 0 ? int64_t(x) : int64_t(W) - 1 - x) - shift[f];
                    // Samples off the paper get the backing level and still go through the pixel's
                    // table, so shading and tone apply to them too.
                    const uint8_t v = src && column >= 0 && column < img.cols
                                          ? src[size_t(column) * 3 + size_t(kChannelOfRow[r])]
                                          : imaging::kBackingLevel;
                    // The front takes byte 0 of each group of three and the back byte 1. Byte 2
                    // and the padding after a row keep the zeros the block was filled with.
                    seg[3 * size_t(x)] = table[size_t(x) * 256 + v];
                }
            }
        }
    }
    std::copy_n(kTrailer, 8, out.end() - 8);
    // Raised after the loop, because the lines above are numbered from the old count.
    m_linesSent += n;
    m_bytesSent += out.size();
    // The block that reaches this line is still delivered; the open cover shows in the status and
    // length replies that follow. The setting survives the page, so the cover opens again on the
    // next one.
    if (m_coverAtLine >= 0 && m_linesSent >= uint32_t(m_coverAtLine))
        m_coverOpenNow = true;
    m_image.assign(std::move(out));
}

std::vector<uint8_t> SimEscapeModel::PageLengthReply() const
{
    if (SimJ2180Part::IsJ2180(m_productId))
        return m_j2180.SheetLengthReply(m_linesSent, m_coverOpenNow);
    std::vector<uint8_t> r(10, 0);
    if (m_coverOpenNow) {
        r[0] |= 0x20;
        r[1] |= 0x20;
    }
    for (int f = 0; f < 2; ++f) {
        // An example: with a delay of 150 and 1650 rows of paper, the length stays 0 until 1800
        // lines have been sent and then reads 07 08. Bytes 6 to 9 give the paper's rows from the
        // start.
        const uint32_t paper = m_pageImage[f].empty() ? 0 : uint32_t(m_pageImage[f].rows);
        const uint32_t measured = Delay(f, m_window.yRes) + paper;
        // Known once the trailing edge has passed the face's sensor.
        const uint32_t length = paper && m_linesSent >= measured ? measured : 0;
        r[size_t(2 + 2 * f)] = uint8_t(length >> 8);
        r[size_t(3 + 2 * f)] = uint8_t(length);
        r[size_t(6 + 2 * f)] = uint8_t(paper >> 8);
        r[size_t(7 + 2 * f)] = uint8_t(paper);
    }
    return r;
}

// The pixels are shared with the caller's cv::Mat, not copied, so they must not change while the
// page is in use. NextPageBlock reads three bytes a pixel, so the images must be 8-bit RGB.
// LoadPages has the same rules.
void SimEscapeModel::SetPage(const cv::Mat& front, const cv::Mat& back)
{
    std::lock_guard l(m_mutex);
    m_pageImage[0] = front;
    m_pageImage[1] = back;
    m_pageSet = true;
}
// The count is compared after each block, so the cover opens at the end of the block that reaches
// the line. A negative line turns this off.
void SimEscapeModel::SetCoverOpenAtLine(int line, uint8_t errorByte)
{
    std::lock_guard l(m_mutex);
    m_coverAtLine = line;
    m_coverError = errorByte;
}
// Takes the lock and calls Delay, which code already holding the lock uses directly.
uint32_t SimEscapeModel::FaceDelay(int face, uint32_t yRes) const
{
    std::lock_guard l(m_mutex);
    return Delay(face, yRes);
}
uint32_t SimEscapeModel::PageLinesSent() const { std::lock_guard l(m_mutex); return m_linesSent; }
uint64_t SimEscapeModel::PageBytesSent() const { std::lock_guard l(m_mutex); return m_bytesSent; }

// An empty lit set goes back to the image computed from the sensor.
void SimEscapeModel::SetCalibrationLines(std::vector<uint8_t> dark, std::vector<uint8_t> lit)
{
    std::lock_guard l(m_mutex);
    m_darkLines = std::move(dark);
    m_litLines = std::move(lit);
}
void SimEscapeModel::SetImageLenReply(const std::array<uint8_t, 10>& r) { std::lock_guard l(m_mutex); m_imageLenReply = r; }
SimEscapeWindow SimEscapeModel::Window() const { std::lock_guard l(m_mutex); return m_window; }
// These two give the front face's values and rely on the caller holding m_mutex. AgcOffset and
// AgcGain take the lock themselves and serve both faces.
int SimEscapeModel::AgcOffsetLocked() const { return int16_t(m_agc[4] << 8 | m_agc[5]); }
int SimEscapeModel::AgcGainLocked() const { return m_agc[10] << 8 | m_agc[11]; }

// The lock is held while f runs, so f should be brief and must not keep the references for later
// use.
void SimEscapeModel::WithJ2180(const std::function<void(SimJ2180Part&, SimEscapeSensor&)>& f)
{
    std::lock_guard l(m_mutex);
    f(m_j2180, m_sensor);
}

std::vector<uint8_t> SimEscapeModel::J2180Shaded(uint32_t pixels, double reflectance) const
{
    std::lock_guard l(m_mutex);
    return SimJ2180Part::Shaded(m_sensor, pixels, AgcOffsetLocked(), AgcGainLocked(), reflectance, m_shadingHeader[0],
                                m_shadingHeader[1], m_shadingTable[0]);
}

int SimEscapeModel::AgcOffset(int face) const
{
    std::lock_guard l(m_mutex);
    return int16_t(m_agc[size_t(4 + 2 * face)] << 8 | m_agc[size_t(5 + 2 * face)]);
}
int SimEscapeModel::AgcGain(int face) const
{
    std::lock_guard l(m_mutex);
    return m_agc[size_t(10 + 2 * face)] << 8 | m_agc[size_t(11 + 2 * face)];
}
// The mask turns any number into index 0 or 1, so the array is never left.
std::vector<uint8_t> SimEscapeModel::ShadingHeader(int w) const { std::lock_guard l(m_mutex); return m_shadingHeader[w & 1]; }
std::vector<uint8_t> SimEscapeModel::ShadingTable(int w) const { std::lock_guard l(m_mutex); return m_shadingTable[w & 1]; }
std::vector<uint16_t> SimEscapeModel::Lut() const { std::lock_guard l(m_mutex); return m_lut; }
int SimEscapeModel::PageStarts() const { std::lock_guard l(m_mutex); return m_pageStarts; }

void SimEscapeModel::SetMainFirmware(bool running) { std::lock_guard l(m_mutex); m_main = running; }
bool SimEscapeModel::MainFirmwareRunning() const { std::lock_guard l(m_mutex); return m_main; }
// Cut to four characters, the length a downloaded image supplies, so the information text keeps
// its layout.
void SimEscapeModel::SetRevision(const std::string& r) { std::lock_guard l(m_mutex); m_revision = r.substr(0, 4); }
std::string SimEscapeModel::Revision() const { std::lock_guard l(m_mutex); return m_revision; }
void SimEscapeModel::SetBootAnswersAfterSwitch(int n) { std::lock_guard l(m_mutex); m_bootAnswersAfterSwitch = n; }
void SimEscapeModel::SetStuckInBoot(bool stuck) { std::lock_guard l(m_mutex); m_stuckInBoot = stuck; }
void SimEscapeModel::SetProductText(const std::string& t) { std::lock_guard l(m_mutex); m_productText = t; }
void SimEscapeModel::SetHardwareInfoLength(uint32_t n) { std::lock_guard l(m_mutex); m_infoLength = n; }
void SimEscapeModel::SetUsbBits(bool power, bool speed)
{
    std::lock_guard l(m_mutex);
    m_usbPower = power;
    m_usbSpeed = speed;
}
void SimEscapeModel::SetDeviceError(uint8_t e) { std::lock_guard l(m_mutex); m_deviceError = e; }
void SimEscapeModel::SetThermistor(uint8_t v) { std::lock_guard l(m_mutex); m_thermistor = v; }
void SimEscapeModel::SetAdf(bool coverOpen, bool top, bool scanButton)
{
    std::lock_guard l(m_mutex);
    m_coverOpen = coverOpen;
    m_top = top;
    m_button = scanButton;
}
// Sets the number of sheets and nothing else: images already queued and the sheet numbering stay.
// LoadPages replaces both and starts numbering at 0 again.
void SimEscapeModel::LoadSheets(int n) { std::lock_guard l(m_mutex); m_sheets = n; }
// The press lasts for this many replies to op 0x33, not for a length of time, so the host's
// polling rate does not matter.
void SimEscapeModel::PressButton(int polls, bool longPress)
{
    std::lock_guard l(m_mutex);
    m_buttonPolls = polls;
    m_longPress = longPress;
}
void SimEscapeModel::SetAsleep(bool asleep) { std::lock_guard l(m_mutex); m_asleep = asleep; }
void SimEscapeModel::LoadPages(std::vector<std::pair<cv::Mat, cv::Mat>> pages)
{
    std::lock_guard l(m_mutex);
    m_pages.assign(pages.begin(), pages.end());
    m_sheets = int(m_pages.size());
    m_fed = 0;
}
// The sheet is counted from 0 since LoadPages, and the error strikes once, at the first block
// requested with at least atLine lines sent.
void SimEscapeModel::ScriptPageError(int sheet, uint32_t atLine, uint8_t errorByte)
{
    std::lock_guard l(m_mutex);
    m_errorSheet = sheet;
    m_errorLine = atLine;
    m_errorByte = errorByte;
}
void SimEscapeModel::SetCommandHook(std::function<void(uint8_t)> hook)
{
    std::lock_guard l(m_mutex);
    m_commandHook = std::move(hook);
}
void SimEscapeModel::CountFedSheet()
{
    // The firmware counts every sheet it feeds in its own memory, at once and for good: the
    // total (four bytes) and the two consumables' counters (three bytes each, low to high).
    auto bump = [](std::array<uint8_t, 256>& e, std::initializer_list<int> at) {
        // Adds one with carry, low byte first: FF 00 becomes 00 01. It stops at the first byte
        // that did not wrap to 0; the bytes of a counter need not be neighbours.
        for (int a : at)
            if (++e[size_t(a)] != 0)
                return;
    };
    // Both images are counted up separately, so the count outlives a power cycle without
    // committing the host's unfinished writes.
    for (auto* image : {&m_eeprom, &m_eepromCommitted}) {
        bump(*image, {38, 39, 40, 41});
        bump(*image, {48, 49, 60});
        bump(*image, {61, 124, 125});
    }
}

void SimEscapeModel::SetFeedHook(std::function<void(int)> hook) { std::lock_guard l(m_mutex); m_feedHook = std::move(hook); }
void SimEscapeModel::SetLampWarmUp(std::chrono::milliseconds warmUp)
{
    std::lock_guard l(m_mutex);
    m_lampWarmUp = warmUp;
    // Lets the next request for the lamp start the new warm-up, even if an earlier one had
    // finished.
    m_lampAsked = false;
}
std::array<uint8_t, 2> SimEscapeModel::PowerOff() const { std::lock_guard l(m_mutex); return m_powerOff; }
void SimEscapeModel::SetPowerOff(uint8_t value, uint8_t second) { std::lock_guard l(m_mutex); m_powerOff = {value, second}; }
std::vector<uint8_t> SimEscapeModel::Batches() const { std::lock_guard l(m_mutex); return m_batches; }
int SimEscapeModel::SheetsLeft() const { std::lock_guard l(m_mutex); return m_sheets; }
void SimEscapeModel::SetImageData(std::vector<uint8_t> b) { std::lock_guard l(m_mutex); m_imageData = std::move(b); }
void SimEscapeModel::SetEeprom(const std::array<uint8_t, 256>& image)
{
    std::lock_guard l(m_mutex);
    // Sets both images, so the contents also hold after PowerCycle, with no commit needed.
    m_eeprom = m_eepromCommitted = image;
}
std::array<uint8_t, 256> SimEscapeModel::Eeprom() const { std::lock_guard l(m_mutex); return m_eeprom; }
std::array<uint8_t, 256> SimEscapeModel::CommittedEeprom() const { std::lock_guard l(m_mutex); return m_eepromCommitted; }
void SimEscapeModel::SetSecondEeprom(const std::array<uint8_t, 256>& image)
{
    std::lock_guard l(m_mutex);
    m_second = m_secondCommitted = image;
}
std::array<uint8_t, 256> SimEscapeModel::SecondEeprom() const { std::lock_guard l(m_mutex); return m_second; }
std::array<uint8_t, 256> SimEscapeModel::CommittedSecondEeprom() const
{
    std::lock_guard l(m_mutex);
    return m_secondCommitted;
}
void SimEscapeModel::SetEScanFirmware(bool on)
{
    std::lock_guard l(m_mutex);
    // Changes one bit in each image on its own, so other bytes that differ between the two stay
    // different. On turns 0x23 into 0x33.
    for (auto* image : {&m_eeprom, &m_eepromCommitted})
        (*image)[127] = uint8_t(on ? (*image)[127] | 0x10 : (*image)[127] & ~0x10);
}
// Behaves like switching off and on: uncommitted memory writes, a stored firmware image, an open
// exchange and the calibration are gone. The hopper, scripted faults and the op counts stay, so an
// occurrence keeps its meaning across the cycle.
void SimEscapeModel::PowerCycle()
{
    std::lock_guard l(m_mutex);
    m_eeprom = m_eepromCommitted;
    m_second = m_secondCommitted;
    // SetMainFirmwareKept decides whether the scanner comes back with its main firmware or has to
    // be started again by the host.
    m_main = m_mainKept;
    m_imageStored = false;
    m_bootAnswersLeft = 0;
    m_phase = Phase::kIdle;
    m_image.clear();
    m_imageReadable = false;
    m_calibrationReadLength = 0;
    m_statusAfterReply = false;
    m_pendingErrorSet = false;
    m_pageActive = false;
    if (m_lamp == 1)
        m_lamp = 0;
    m_lampAsked = false;
    // With gain settings zeroed and the tables empty, the next page is drawn unshaded until the
    // host calibrates again.
    m_agc = {};
    for (int i = 0; i < 2; ++i) {
        m_shadingHeader[i].clear();
        m_shadingTable[i].clear();
    }
    m_j2180.bracketOpen = 0;
}
void SimEscapeModel::SetMainFirmwareKept(bool kept) { std::lock_guard l(m_mutex); m_mainKept = kept; }
int SimEscapeModel::PaperLengthDetect() const { std::lock_guard l(m_mutex); return m_paperLength; }
int SimEscapeModel::OverScan() const { std::lock_guard l(m_mutex); return m_overScan; }
int SimEscapeModel::DoubleFeed() const { std::lock_guard l(m_mutex); return m_doubleFeed; }
int SimEscapeModel::Lamp() const { std::lock_guard l(m_mutex); return m_lamp; }
int SimEscapeModel::Led() const { std::lock_guard l(m_mutex); return m_led; }
int SimEscapeModel::OpticalError() const { std::lock_guard l(m_mutex); return m_optical; }
int SimEscapeModel::Cancels() const { std::lock_guard l(m_mutex); return m_cancels; }
int SimEscapeModel::Downloads() const { std::lock_guard l(m_mutex); return m_downloads; }
void SimEscapeModel::ScriptFault(const SimEscapeFault& f)
{
    std::lock_guard l(m_mutex);
    m_faults.push_back(f);
    // An occurrence of 0 or less means the next use: if the op has been sent twice, it becomes 3.
    // It is fixed when scripted, so two such faults for one op and stage get the same number, and
    // only the first of them fires.
    if (m_faults.back().occurrence <= 0)
        m_faults.back().occurrence = m_opCount[f.op] + 1;
}
std::vector<SimEscapeTransfer> SimEscapeModel::Transcript() const { std::lock_guard l(m_mutex); return m_transcript; }
void SimEscapeModel::ClearTranscript() { std::lock_guard l(m_mutex); m_transcript.clear(); }
void SimEscapeModel::SetKeepTranscript(bool keep)
{
    std::lock_guard l(m_mutex);
    m_keepTranscript = keep;
    // Turning recording off also drops what was recorded, so a caller that wants the transcript
    // must fetch it first.
    if (!keep)
        m_transcript.clear();
}
std::vector<std::string> SimEscapeModel::ProtocolErrors() const { std::lock_guard l(m_mutex); return m_errors; }
void SimEscapeModel::ClearProtocolErrors() { std::lock_guard l(m_mutex); m_errors.clear(); }

} // namespace qv::sim
