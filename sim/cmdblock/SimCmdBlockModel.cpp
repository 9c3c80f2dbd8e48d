// The simulated first-generation scanner's side of the protocol: command blocks, data
// phases and status blocks; see SimCmdBlockModel.h.
#include "sim/cmdblock/SimCmdBlockModel.h"

#include <algorithm>
#include <cstring>

#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

// ---- the exchange ----

void SimCmdBlockModel::ComposeStreams(const std::vector<uint8_t>& ids)
{
    // Two ids mean a duplex scan, which puts both faces into stream 0. Stream 1 stays as the SCAN
    // left it, cleared, so a READ of window 0x80 is then refused. The ids must not be empty,
    // because ids[0] is read unchecked; the SCAN handler accepts only three fixed lists.
    if (ids.size() == 2)
        m_stream[0] = m_duplexComposer ? m_duplexComposer(m_sheet) : [&] {
            std::vector<uint8_t> both = m_sheet.front;
            both.insert(both.end(), m_sheet.back.begin(), m_sheet.back.end());
            return both;
        }();
    else if (ids[0] == 0x00)
        m_stream[0] = m_sheet.front;
    else
        m_stream[1] = m_sheet.back;
}

// Changes m_sheet in place, so the length replies and any later scan see the redrawn sheet and not
// the one that was loaded. The caller holds m_mutex.
void SimCmdBlockModel::ReadSheetThrough(uint16_t xRes, uint16_t yRes, uint32_t length)
{
    // The read stops at the window's length: a fixed page size shorter than the sheet is
    // all the host gets of it.
    const uint32_t windowLines = uint32_t(uint64_t(length) * yRes / 1200);
    // Compares inches without dividing: windowLines / yRes against lengthLines / dpi, in 64 bits
    // so the products cannot overflow. A length of 13200 at 300 dpi gives 3300 lines; against a
    // sheet of 2800 lines at 200 dpi that is 660000 < 840000, so the sheet is cut. A window of 0
    // lines, or a sheet without a dpi, never cuts.
    const bool cut = windowLines > 0 && m_sheet.dpi > 0 &&
                     uint64_t(windowLines) * m_sheet.dpi < uint64_t(m_sheet.lengthLines) * yRes;
    if (!m_sheet.redraw || (xRes == m_sheet.dpi && !cut))
        return;
    SimSheet drawn;
    m_sheet.redraw(xRes, windowLines, drawn);
    // Only the image fields are taken over. Assigning the whole of drawn would replace the redraw
    // callback too, and the next scan at another resolution needs it.
    m_sheet.front = std::move(drawn.front);
    m_sheet.back = std::move(drawn.back);
    m_sheet.lengthLines = drawn.lengthLines;
    m_sheet.dpi = xRes;
}

// What a block means depends on the one before it: after a command that announced data the next
// write is taken as that data, even if it looks like a command block.
std::vector<std::vector<uint8_t>> SimCmdBlockModel::OnHostWrite(std::span<const uint8_t> block)
{
    // The lock is held for the whole exchange, including the feed and command hooks. The mutex is
    // not recursive, so a hook must not call a public function that takes it.
    std::lock_guard lock(m_mutex);
    if (m_hasPending)
        return OnDataOut(block);
    return OnCommandBlock(block);
}

// Builds the blocks in sending order, data before status. When a data phase is due an empty vector
// still goes out as an empty block, so the status keeps its place as the second one.
SimCmdBlockModel::Reply SimCmdBlockModel::Answer(uint8_t opcode, std::vector<uint8_t> data, bool dataPhase,
                                                 uint8_t status)
{
    Reply r;
    if (dataPhase || IsDataIn(opcode)) {
        // A short-reply script serves once, and only a reply with a data block uses it up. The min
        // means it can cut but never lengthen: a script of 40 turns a 96-byte INQUIRY answer into
        // 40 bytes, while one of 200 leaves it at 96.
        for (auto it = m_shortReplies.begin(); it != m_shortReplies.end(); ++it)
            if (it->first == opcode) {
                data.resize(std::min<size_t>(data.size(), it->second));
                m_shortReplies.erase(it);
                break;
            }
        r.push_back(std::move(data));
    }
    r.push_back(StatusBlock(status));
    return r;
}

SimCmdBlockModel::Reply SimCmdBlockModel::Good(uint8_t opcode, std::vector<uint8_t> data, bool dataPhase)
{
    return Answer(opcode, std::move(data), dataPhase, kGood);
}

// The status block tells the host only that something failed; the reason waits in m_sense for
// REQUEST SENSE. A second failure before that overwrites the first.
SimCmdBlockModel::Reply SimCmdBlockModel::Check(uint8_t opcode, SimSense sense, std::vector<uint8_t> data,
                                                bool dataPhase)
{
    m_hasSense = true;
    m_sense = sense;
    return Answer(opcode, std::move(data), dataPhase, kCheckCondition);
}

// Records the host's mistake for ProtocolErrors and also fails the command, so the host sees a
// refusal as well as the test.
SimCmdBlockModel::Reply SimCmdBlockModel::Error(const std::string& what, uint8_t opcode, bool dataPhase)
{
    m_errors.push_back(what);
    return Check(opcode, SimSense{0x05, 0x20, 0x00}, {}, dataPhase);
}

// Each case reads as "condition or fail": fail fills why and returns false, so a valid command
// leaves why untouched. The execute step relies on these checks and does not repeat them.
bool SimCmdBlockModel::ValidateCdb(std::span<const uint8_t> c, std::string* why) const
{
    auto tailZero = [&](size_t from) {
        return std::all_of(c.begin() + long(from), c.end(), [](uint8_t b) { return b == 0; });
    };
    auto fail = [&](const char* text) {
        *why = std::string(text) + " " + Hex(c[0]);
        return false;
    };
    const size_t n = CdbLength(c[0]);
    if (!tailZero(n))
        return fail("bytes beyond the command block");
    switch (c[0]) {
    case kOpTestUnitReady: return tailZero(1) || fail("bad TEST UNIT READY");
    case kOpRequestSense: return (c[4] == 18 && c[1] == 0 && c[5] == 0) || fail("bad REQUEST SENSE length");
    case kOpInquiry: return (c[4] == 96 && c[1] == 0) || fail("bad INQUIRY length");
    case kOpModeSelect: return (c[1] == 0x10 && (c[4] == 12 || c[4] == 14)) || fail("bad MODE SELECT");
    case kOpScan: return (c[4] == 1 || c[4] == 2) || fail("bad SCAN length");
    // 72 and 136 are the 8-byte header plus one or two 64-byte window descriptors.
    case kOpSetWindow: return ((c[8] == 72 || c[8] == 136) && tailZero(9)) || fail("bad SET WINDOW length");
    case kOpRead:
        if (c[5] != 0x00 && c[5] != 0x80)
            return fail("bad READ window");
        if (c[2] == 0x00)
            return Be24(&c[6]) > 0 || fail("bad READ count");
        if (c[2] == 0x80)
            return Be24(&c[6]) == 24 || fail("bad READ info length");
        if (c[2] == 0x81)
            return Be24(&c[6]) == 8 || fail("bad READ paper length");
        return fail("bad READ data type");
    case kOpSend:
        // Bytes 7 and 8 together are the length of the data: 0x010A is 266, a 10-byte header with
        // 256 entries, and 0x040A is 1034, the header with 1024 entries.
        return (c[2] == 0x83 && c[8] == 0x0A && (c[7] == 0x01 || c[7] == 0x04)) || fail("bad SEND");
    case kOpPaperControl: return (c[1] <= 1 && tailZero(2)) || fail("bad PAPER CONTROL");
    case kOpHardwareStatus: return (c[8] == 12 && tailZero(9)) || fail("bad HARDWARE STATUS length");
    case kOpVendor:
        if (c[1] == 0x10)
            return (c[2] == 0x00 || c[2] == 0x80) || fail("bad READY window");
        return ((c[1] == 0x03 || c[1] == 0x04 || c[1] == 0x05) && tailZero(2)) || fail("bad vendor command");
    case kOpSendDiag: return (c[4] == 16 || c[4] == 20) || fail("bad SEND DIAGNOSTIC length");
    case kOpReceiveDiag: return Be16(&c[3]) > 0 || fail("bad RECEIVE DIAGNOSTIC length");
    default: return fail("unknown operation code");
    }
}

SimCmdBlockModel::Reply SimCmdBlockModel::OnCommandBlock(std::span<const uint8_t> block)
{
    // The layout is 'C', 18 zero bytes and the 12-byte command: 1 + 18 + 12 = 31.
    if (block.size() != 31 || block[0] != 'C' ||
        !std::all_of(block.begin() + 1, block.begin() + 19, [](uint8_t b) { return b == 0; })) {
        // No operation code can be relied on here, so this bypasses Error: the failure is
        // recorded, but any sense already pending stays as it was.
        m_errors.push_back("malformed command block of " + std::to_string(block.size()) + " bytes");
        return {StatusBlock(kCheckCondition)};
    }
    const std::span<const uint8_t> cdb = block.subspan(19, 12);
    std::string why;
    // Validation comes before the trace and the hook, so a refused command shows up in neither.
    if (!ValidateCdb(cdb, &why))
        return Error(why, cdb[0], false);
    // READ adds its data type (byte 2) and the vendor command its function (byte 1), which tells
    // their variants apart. The entry must exist before the command runs, because Diagnostic
    // appends its text to the last one.
    m_trace.push_back(Hex(cdb[0]) + (cdb[0] == kOpRead || cdb[0] == kOpVendor ? ":" + Hex(cdb[cdb[0] == kOpRead ? 2 : 1]) : ""));
    if (m_commandHook)
        m_commandHook(cdb[0]);

    // Commands that carry host data are only parked here and get an empty reply. Their status, and
    // any scripted busy or check condition, comes after the data block.
    uint32_t outLength = 0;
    switch (cdb[0]) {
    case kOpModeSelect:
    case kOpScan:
    case kOpSendDiag: outLength = cdb[4]; break;
    case kOpSetWindow: outLength = cdb[8]; break;
    case kOpSend: outLength = cdb[7] == 0x01 ? 266 : 1034; break;
    default: break;
    }
    if (outLength) {
        m_hasPending = true;
        m_pending.opcode = cdb[0];
        // The command is copied because the span points into the host's block, which need not
        // outlive this call.
        std::copy(cdb.begin(), cdb.end(), m_pending.cdb.begin());
        m_pending.length = outLength;
        return {};
    }
    return Execute(cdb, {});
}

SimCmdBlockModel::Reply SimCmdBlockModel::OnDataOut(std::span<const uint8_t> data)
{
    // Cleared before the size check, so data of a wrong size still ends the exchange and the next
    // write is read as a command again.
    m_hasPending = false;
    if (data.size() != m_pending.length)
        return Error("data out of " + std::to_string(data.size()) + " bytes, announced " +
                         std::to_string(m_pending.length),
                     m_pending.opcode, false);
    return Execute(m_pending.cdb, data);
}

// The order matters: busy first, then scripted check conditions, then the family's own answer,
// then the common commands. A command answered BUSY therefore changes no device state and does not
// count towards a check script's skip.
SimCmdBlockModel::Reply SimCmdBlockModel::Execute(std::span<const uint8_t> c, std::span<const uint8_t> out)
{
    const uint8_t op = c[0];
    for (auto it = m_busy.begin(); it != m_busy.end(); ++it)
        if (it->first == op && it->second > 0) {
            // The count falls with each BUSY and the entry goes at 0: a count of 2 gives two BUSY
            // answers, and the third command runs. Returning at once keeps the erased iterator
            // from being used.
            if (--it->second == 0)
                m_busy.erase(it);
            return Answer(op, {}, false, kBusy);
        }
    // REQUEST SENSE is exempt, as a scripted failure would overwrite the very sense it fetches.
    for (auto it = m_checks.begin(); it != m_checks.end(); ++it)
        if (it->opcode == op && op != kOpRequestSense) {
            // With skip 2 the first two commands pass and the third fails. A script still counting
            // down lets the search go on, so a later one for the same code can fire on this
            // command.
            if (it->skip-- > 0)
                continue;
            const SimSense sense = it->sense;
            m_checks.erase(it);
            std::vector<uint8_t> data;
            if (op == kOpInquiry || op == kOpHardwareStatus) // the data phase still comes
                return Check(op, sense, op == kOpInquiry ? std::vector<uint8_t>(96, 0) : std::vector<uint8_t>(12, 0));
            if (op == kOpReceiveDiag) {
                // Run for real, so the answer has its usual data and the pending text is used up.
                // The scripted sense is stored afterwards so that it wins over one set by an error
                // inside the call.
                Reply r = ReceiveDiagnostic(Be16(&c[3]));
                m_hasSense = true;
                m_sense = sense;
                r.back() = StatusBlock(kCheckCondition);
                return r;
            }
            return Check(op, sense);
        }

    if (std::optional<Reply> family = FamilyExecute(c, out))
        return std::move(*family);

    switch (op) {
    case kOpTestUnitReady: return Good(op);
    case kOpRequestSense: {
        std::vector<uint8_t> s(m_compactReplies ? 14 : 18, 0);
        s[0] = 0x70;
        // Counts the bytes after this one: 10 for the 18-byte reply, 6 for the compact 14-byte
        // one.
        s[7] = uint8_t(s.size() - 8); // additional sense length
        if (m_hasSense) {
            // The end-of-page sense, with EOM and ILI set and key 0, becomes 0x60.
            s[2] = uint8_t((m_sense.eom ? 0x40 : 0) | (m_sense.ili ? 0x20 : 0) | (m_sense.key & 0x0F));
            s[12] = m_sense.asc;
            s[13] = m_sense.ascq;
        }
        // Sense is reported once; a second REQUEST SENSE in a row gets a zero key.
        m_hasSense = false;
        m_sense = {};
        return Good(op, std::move(s));
    }
    case kOpInquiry: {
        std::vector<uint8_t> d(m_compactReplies ? 36 : 96, 0);
        d[0] = 0x06;
        d[4] = uint8_t(d.size() - 5); // additional length
        // The min keeps a long text out of the next field; a short one leaves zero bytes behind
        // it.
        std::memcpy(&d[8], m_vendor.data(), std::min<size_t>(8, m_vendor.size()));
        std::memcpy(&d[16], m_product.data(), std::min<size_t>(16, m_product.size()));
        std::memcpy(&d[32], m_revision.data(), std::min<size_t>(4, m_revision.size()));
        return Good(op, std::move(d));
    }
    case kOpModeSelect: {
        const bool ok = out[0] == 0 && out[1] == 0 && out[2] == 0 && out[3] == 0 &&
                        ((out.size() == 12 && (out[4] == 0x34 || out[4] == 0x38 || out[4] == 0x3C)) ||
                         (out.size() == 14 && out[4] == 0x39));
        if (!ok)
            return Error("bad mode page", op, false);
        // Kept without the 4-byte header, so byte 0 of a stored page is its page code.
        m_modePages.emplace_back(out.begin() + 4, out.end());
        return Good(op);
    }
    case kOpSetWindow: {
        const bool headerOk = std::all_of(out.begin(), out.begin() + 6, [](uint8_t b) { return b == 0; }) &&
                              out[6] == 0 && out[7] == 64;
        if (!headerOk)
            return Error("bad SET WINDOW header", op, false);
        m_windows.clear();
        // Data of 72 bytes gives one turn, at 8; 136 bytes gives two, at 8 and 72.
        for (size_t at = 8; at + 64 <= out.size(); at += 64) {
            const uint8_t* d = &out[at];
            if ((d[0] != 0x00 && d[0] != 0x80) || d[26] != 8 || d[40] != 0xC1 || d[53] != 0xC0)
                return Error("bad window descriptor", op, false);
            m_windows.push_back({d[0], Be16(d + 2), Be16(d + 4), Be32(d + 18)});
        }
        return Good(op);
    }
    case kOpSend: {
        const size_t entries = c[7] == 0x01 ? 256 : 1024;
        // Byte 4 must agree with the announced size: 1 for 256 entries, 4 for 1024.
        if (out[2] != 0x10 || out[4] != uint8_t(entries >> 8) || out[6] != 0x01)
            return Error("bad LUT header", op, false);
        m_lut.assign(out.begin() + 10, out.end());
        return Good(op);
    }
    case kOpPaperControl: {
        if (c[1] == 0)
            return Good(op);
        // The cover is tested before the hopper, so an open cover is reported even when no sheets
        // are left.
        if (m_coverOpen)
            return Check(op, {0x03, 0x80, 0x02});
        if (m_hopper.empty())
            return Check(op, {0x03, 0x80, 0x03});
        m_sheet = std::move(m_hopper.front());
        m_hopper.pop_front();
        m_sheetLoaded = true;
        // The previous sheet's streams may still hold bytes; this flag keeps READ from serving
        // them until the new sheet is scanned.
        m_scanned = false;
        ++m_fedSheets;
        m_doubleFeedSeen = false;
        m_counters[0] += 1;
        // The second and third counters wrap from 0xFFFFFF to 0, as READ COUNT sends only three
        // bytes of each. The first uses all 32 bits.
        m_counters[1] = (m_counters[1] + 1) & 0xFFFFFF;
        m_counters[2] = (m_counters[2] + 1) & 0xFFFFFF;
        // Runs after the feed is complete, with the count already raised, hence the minus 1: the
        // first sheet is index 0.
        if (m_feedHook)
            m_feedHook(m_fedSheets - 1);
        return Good(op);
    }
    case kOpScan: {
        if (!m_sheetLoaded)
            return Check(op, {0x05, 0x2C, 0x00});
        if (!m_lampOn)
            return Check(op, {0x05, 0x2C, 0x00});
        std::vector<uint8_t> ids(out.begin(), out.end());
        // Order counts: 0x00 before 0x80 is the only accepted pair.
        const bool ok = ids == std::vector<uint8_t>{0x00} || ids == std::vector<uint8_t>{0x80} ||
                        ids == std::vector<uint8_t>{0x00, 0x80};
        if (!ok)
            return Error("bad SCAN windows", op, false);
        m_stream[0].clear();
        m_stream[1].clear();
        m_streamPos[0] = m_streamPos[1] = 0;
        // The first window's resolution and length apply to both faces. The redraw must precede
        // ComposeStreams, which copies the bytes out of m_sheet. With no window set the sheet goes
        // out as loaded.
        if (!m_windows.empty())
            ReadSheetThrough(m_windows[0].xRes, m_windows[0].yRes, m_windows[0].length);
        ComposeStreams(ids);
        m_scanned = true;
        return Good(op);
    }
    case kOpRead: {
        if (c[2] == 0x80 || c[2] == 0x81) {
            if (!m_scanned) // the length is known once the sheet was scanned
                return Check(op, {0x05, 0x2C, 0x00}, {}, true);
            std::vector<uint8_t> d(c[2] == 0x80 ? 24 : 8, 0);
            if (c[2] == 0x80) {
                // High byte first: 3300 lines (0x0CE4) go out as 00 00 0C E4 here, and as 0C E4 in
                // the shorter reply below, which holds only the low 16 bits.
                d[12] = uint8_t(m_sheet.lengthLines >> 24);
                d[13] = uint8_t(m_sheet.lengthLines >> 16);
                d[14] = uint8_t(m_sheet.lengthLines >> 8);
                d[15] = uint8_t(m_sheet.lengthLines);
            } else {
                d[4] = uint8_t(m_sheet.lengthLines >> 8);
                d[5] = uint8_t(m_sheet.lengthLines);
            }
            return Good(op, std::move(d));
        }
        return ReadImage(c);
    }
    case kOpHardwareStatus: return Good(op, HardwareStatus());
    case kOpVendor:
        switch (c[1]) {
        case 0x05:
            // A warm-up of 2 answers NOT READY twice; the third request turns the lamp on, which
            // SCAN requires.
            if (m_lampWarmUp > 0) {
                --m_lampWarmUp;
                return Check(op, {0x02, 0x04, 0x01});
            }
            m_lampOn = true;
            return Good(op);
        case 0x03: m_lampOn = false; return Good(op);
        case 0x04:
            // Image reads are refused from here on because the streams are empty. m_scanned stays
            // set, so the sheet's length can still be asked for.
            m_stream[0].clear();
            m_stream[1].clear();
            m_sheetLoaded = false;
            return Good(op);
        default: { // 0x10: image data ready
            const int w = c[2] == 0x80 ? 1 : 0;
            if (!m_scanned || m_stream[w].empty())
                return Check(op, {0x05, 0x2C, 0x00});
            return Good(op);
        }
        }
    case kOpSendDiag: return Diagnostic(out);
    case kOpReceiveDiag: return ReceiveDiagnostic(Be16(&c[3]));
    default: return Error("unhandled operation code " + Hex(op), op, false);
    }
}


} // namespace qv::sim
