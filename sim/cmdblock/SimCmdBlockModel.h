// The device's side of a simulated first-generation command-block scanner (hardware types
// 0, 1 and 2). Written from the protocol as the device sees it: it takes each block the
// host writes, checks it, and answers with the blocks the device would send (data, then a
// 13-byte status block). It keeps pending sense data until REQUEST SENSE, a hopper of
// sheets, the scan button, the feeder cover, the page counters, the first-read date and
// its memory image. Faults are scripted: busy, a check condition with any sense, paper
// jam, cover open and multi-feed while a sheet is read, and short replies. Anything the
// host sends that the device would not accept is recorded as a protocol error.
//
// Thread-safety: every public function may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::sim {

// One sheet in the hopper: the image bytes of each face, and its length in lines.
struct SimSheet {
    std::vector<uint8_t> front;
    std::vector<uint8_t> back;
    uint32_t lengthLines = 0;
    // The resolution the bytes were drawn at, and how to draw the sheet again at the one a
    // scan's window asks and no longer than maxLines of it (0: the whole sheet), into a
    // fresh sheet; without it the bytes go out as they are.
    uint32_t dpi = 0;
    std::function<void(uint32_t dpi, uint32_t maxLines, SimSheet& drawn)> redraw;
};

struct SimSense {
    uint8_t key = 0, asc = 0, ascq = 0;
    bool eom = false, ili = false;
};

// What goes wrong while a sheet is read, after `afterBytes` of its image.
enum class SimReadFault { kPaperJam, kCoverOpen, kMultiFeed, kSense };

class SimCmdBlockModel {
public:
    // hardwareType 0, 1 or 2 picks the product text.
    explicit SimCmdBlockModel(uint8_t hardwareType);
    virtual ~SimCmdBlockModel() = default;

    static uint16_t ProductIdOf(uint8_t hardwareType);

    // One block written by the host; answers the blocks the device sends back, in order.
    std::vector<std::vector<uint8_t>> OnHostWrite(std::span<const uint8_t> block);

    // ---- device state ----
    void LoadSheets(std::vector<SimSheet> sheets);
    size_t SheetsLeft() const;
    void SetCoverOpen(bool open);
    // The button reads as pressed for the next `polls` hardware-status replies.
    void PressButton(int polls = 1);
    void SetCounters(uint32_t c1, uint32_t c2, uint32_t c3);
    std::array<uint32_t, 3> Counters() const;
    // Year (0..99), month, day last set; all 0 before.
    std::array<uint8_t, 3> FirstReadDate() const;
    void SetFirstReadDate(uint8_t year, uint8_t month, uint8_t day);
    // The 512-byte memory image; the device answers at most its first 256 bytes.
    void SetEeprom(std::vector<uint8_t> image);
    // The eScan bit of the device information (bit 4 of byte 127), as a unit whose firmware
    // offers eScan reports it.
    void SetEScanFirmware(bool on);
    // Raw answers of the correction values (56 bytes) and offsets (6 bytes).
    void SetHoseiReply(std::vector<uint8_t> reply);
    void SetOffsetReply(std::vector<uint8_t> reply);
    void SetVendor(std::string vendor16);  // 8 characters
    void SetProduct(std::string product16); // 16 characters
    // The lamp answers NOT READY this many times before it is on.
    void SetLampWarmUp(int notReadyAnswers);
    // Answers REQUEST SENSE with 14 bytes (no bytes after the qualifier) and INQUIRY with
    // the standard 36 bytes, as some devices do, however much the host asked for.
    void SetCompactReplies(bool compact);
    // The stream a duplex sheet is read as (window 0x00); default: front, then back.
    void SetDuplexComposer(std::function<std::vector<uint8_t>(const SimSheet&)> composer);

    // Called (under the model's lock) each time a sheet is fed, with its 0-based index;
    // a test stops a job or pulls the plug from here at a known point of the job.
    void SetFeedHook(std::function<void(int sheetIndex)> hook);
    // Called (under the model's lock) with the operation code of each valid command block
    // as it arrives; a benchmark times the host's commands by it.
    void SetCommandHook(std::function<void(uint8_t opcode)> hook);

    // ---- scripted faults ----
    // The next `count` commands with this operation code answer BUSY.
    void ScriptBusy(uint8_t opcode, int count);
    // The next command with this operation code (after `skip` of them) answers CHECK
    // CONDITION with this sense, its data phase still sent.
    void ScriptCheckCondition(uint8_t opcode, SimSense sense, int skip = 0);
    // The data reply of the next command with this operation code is cut to `length` bytes.
    void ScriptShortReply(uint8_t opcode, uint32_t length);
    // Sheet `sheetIndex` (0-based, counting fed sheets) fails after `afterBytes` of its image.
    void ScriptReadFault(int sheetIndex, SimReadFault fault, uint32_t afterBytes, SimSense sense = {});

    // The sheet fed last (PAPER CONTROL), as a transport that sends whole faces reads it.
    SimSheet LoadedSheet() const;
    // The same sheet as a read through a window of these resolutions and length (1/1200 in)
    // gives it, for a transport that hands the window over with its scan parameters.
    SimSheet ReadLoadedSheet(uint16_t xRes, uint16_t yRes, uint32_t length);

    // ---- what the host did ----
    std::vector<std::string> ProtocolErrors() const;
    // The operation codes received, in order (text commands as "1D:<text>").
    std::vector<std::string> CommandTrace() const;
    // The windows of the last SET WINDOW: identifier, x and y dpi, length (1/1200 in).
    struct Window {
        uint8_t id;
        uint16_t xRes, yRes;
        uint32_t length;
    };
    std::vector<Window> Windows() const;
    std::vector<uint8_t> LastLut() const;
    std::vector<std::vector<uint8_t>> ModePages() const;

protected:
    using Reply = std::vector<std::vector<uint8_t>>;
    // A later family: its own product text; the rest of the state as the first generation.
    SimCmdBlockModel(uint8_t hardwareType, std::string product);
    // A family's own answer to a command it treats differently, after the scripted busy
    // and check-condition faults; nullopt leaves the command to the first generation.
    virtual std::optional<Reply> FamilyExecute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut)
    {
        (void)cdb;
        (void)dataOut;
        return std::nullopt;
    }
    // The streams a SCAN of these windows (0x00, 0x80 or both) makes of the loaded sheet.
    virtual void ComposeStreams(const std::vector<uint8_t>& windows);

    struct PendingOut {
        uint8_t opcode = 0;
        std::array<uint8_t, 12> cdb{};
        uint32_t length = 0;
    };
    struct ReadFaultScript {
        int sheet;
        SimReadFault fault;
        uint32_t afterBytes;
        SimSense sense;
    };
    struct CheckScript {
        uint8_t opcode;
        SimSense sense;
        int skip;
    };

    // All under m_mutex.
    Reply OnCommandBlock(std::span<const uint8_t> block);
    Reply OnDataOut(std::span<const uint8_t> data);
    Reply Answer(uint8_t opcode, std::vector<uint8_t> data, bool dataPhase, uint8_t status);
    Reply Good(uint8_t opcode, std::vector<uint8_t> data = {}, bool dataPhase = false);
    Reply Check(uint8_t opcode, SimSense sense, std::vector<uint8_t> data = {}, bool dataPhase = false);
    Reply Error(const std::string& what, uint8_t opcode, bool dataPhase);
    // The sense a scripted read fault answers with; a cover opened or a double feed stays
    // seen by the scanner.
    SimSense FaultSense(const ReadFaultScript& f);
    virtual bool ValidateCdb(std::span<const uint8_t> cdb, std::string* why) const;
    Reply Execute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut);
    Reply ReadImage(std::span<const uint8_t> cdb);
    // The loaded sheet as the read of a window gives it: at the window's resolution, and no
    // longer than its length (1/1200 in).
    void ReadSheetThrough(uint16_t xRes, uint16_t yRes, uint32_t length);
    virtual Reply Diagnostic(std::span<const uint8_t> params);
    virtual Reply ReceiveDiagnostic(uint16_t allocation);
    virtual std::vector<uint8_t> HardwareStatus();

    mutable std::mutex m_mutex;
    uint8_t m_hardwareType;
    std::string m_vendor = "VELMORA ";
    std::string m_product;
    std::string m_revision = "1.05";
    std::deque<SimSheet> m_hopper;
    bool m_coverOpen = false;
    int m_buttonPolls = 0;
    std::array<uint32_t, 3> m_counters{};
    std::array<uint8_t, 3> m_firstReadDate{};
    std::vector<uint8_t> m_eeprom = std::vector<uint8_t>(512, 0);
    std::vector<uint8_t> m_hosei = std::vector<uint8_t>(56, 0);
    std::vector<uint8_t> m_offset = std::vector<uint8_t>(6, 0);
    int m_lampWarmUp = 0;
    bool m_compactReplies = false;
    bool m_lampOn = false;
    std::function<std::vector<uint8_t>(const SimSheet&)> m_duplexComposer;
    std::function<void(int)> m_feedHook;
    std::function<void(uint8_t)> m_commandHook;

    bool m_hasSense = false;
    SimSense m_sense;
    bool m_doubleFeedSeen = false;
    bool m_hasPending = false;
    PendingOut m_pending;
    std::string m_pendingDiag; // text of the last SEND DIAGNOSTIC with an answer
    // The sheet in the transport and the streams its scan produced.
    bool m_sheetLoaded = false;
    SimSheet m_sheet;
    int m_fedSheets = 0;
    bool m_scanned = false;
    std::vector<uint8_t> m_stream[2]; // window 0x00, 0x80
    size_t m_streamPos[2] = {0, 0};

    std::vector<std::pair<uint8_t, int>> m_busy;
    std::vector<CheckScript> m_checks;
    std::vector<std::pair<uint8_t, uint32_t>> m_shortReplies;
    std::vector<ReadFaultScript> m_readFaults;

    std::vector<std::string> m_errors;
    std::vector<std::string> m_trace;
    std::vector<Window> m_windows;
    std::vector<uint8_t> m_lut;
    std::vector<std::vector<uint8_t>> m_modePages;
};

} // namespace qv::sim
