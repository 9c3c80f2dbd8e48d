// The device's side of a simulated escape-code scanner (the J620 family). Written from the
// protocol as the device sees it: every transfer the host makes is checked against the
// exchange the device is in (two command bytes, then the status, data and reply transfers
// of that operation), and anything else (data before the status was read, a wrong length,
// a command inside an exchange, a read with nothing to send) is a protocol error the tests
// fail on.
//
// State: identity per product id in boot and main firmware, the USB power and speed bits,
// a firmware store, both device memories (writes become permanent with 34; a power cycle
// drops the rest), the thermistor, modes, lamp, LED, cancel, a hopper fed by D4 and the ADF
// bits. Faults strike by name at the n-th command of an operation.
//
// Thread-safety: every public function may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "sim/escape/SimByteQueue.h"
#include "sim/escape/SimEscapeSensor.h"
#include "sim/escape/SimEscapeWire.h"
#include "sim/escape/SimJ2180Part.h"

namespace qv::sim {

// One transfer as the device saw it.
struct SimEscapeTransfer {
    bool toDevice;
    std::vector<uint8_t> bytes;
};

struct SimEscapeFault {
    enum class Kind {
        kNak,            // NAK; the hardware status then reports errorByte (0: no error)
        kBadStatus,      // the status byte is statusByte
        kShortReply,     // the reply (or status) is cut to shortLength bytes
        kFailedTransfer, // the transfer fails on the bus
        kUnplug,         // the scanner is pulled out during the transfer
        kAbortedTransfer, // the bus aborts the transfer
    };
    // Where in the exchange it strikes.
    enum class At { kCommand, kFirstStatus, kData, kFinalStatus, kReply };
    Kind kind;
    uint8_t op;
    int occurrence = 0; // the n-th command with this operation byte since power-on; 0: the next one
    At at = At::kFirstStatus;
    uint8_t errorByte = 0;
    uint8_t statusByte = 0;
    uint32_t shortLength = 0;
};

// The window the device accepted last, as it read it.
struct SimEscapeWindow {
    enum class Kind { kNone, kScan, kGain, kShading } kind = Kind::kNone;
    uint32_t xRes = 0, yRes = 0, ulx = 0, uly = 0, width = 0, length = 0, blockLines = 0, askedXRes = 0;
};

class SimEscapeModel {
public:
    // What the scanner does with one host transfer.
    struct Outcome {
        enum class Kind { kDone, kFail, kUnplug, kAbort } kind = Kind::kDone;
        std::vector<uint8_t> bytes; // reads: the bytes delivered
    };

    // productId picks the main firmware's product text.
    explicit SimEscapeModel(uint16_t productId);

    Outcome OnHostWrite(std::span<const uint8_t> bytes);
    Outcome OnHostRead(uint32_t capacity);

    // ---- device state ----
    void SetMainFirmware(bool running);
    bool MainFirmwareRunning() const;
    // The revision the main firmware reports (four characters).
    void SetRevision(const std::string& revision);
    std::string Revision() const;
    // After 16, this many hardware-status replies still show the boot firmware.
    void SetBootAnswersAfterSwitch(int answers);
    // 16 is taken but the main firmware never starts.
    void SetStuckInBoot(bool stuck);
    // Overrides the main firmware's product text (16 characters).
    void SetProductText(const std::string& text);
    // Bytes of the hardware-information reply (28 and up).
    void SetHardwareInfoLength(uint32_t length);
    void SetUsbBits(bool power, bool speed);
    // A lasting device error reported by the hardware status (0: none).
    void SetDeviceError(uint8_t errorByte);
    void SetThermistor(uint8_t value);
    void SetAdf(bool coverOpen, bool top, bool scanButton);
    // The scan button is reported pressed by the next polls ADF reads, held long when longPress.
    void PressButton(int polls = 1, bool longPress = false);
    // The J2460i has gone to sleep (its ADF information says so until it is woken).
    void SetAsleep(bool asleep);
    void LoadSheets(int sheets);
    // A hopper of sheets, each {front, back} as SetPage takes them; a feed (D4) puts the
    // next one in the path, and the hopper reports no next sheet once it is empty.
    void LoadPages(std::vector<std::pair<cv::Mat, cv::Mat>> pages);
    // A feed hook: called with the sheet's index (0 first) as it is fed, outside the lock.
    void SetFeedHook(std::function<void(int)> hook);
    // Called with the operation byte of every command as it arrives (under the model's lock:
    // the hook must not call the model).
    void SetCommandHook(std::function<void(uint8_t op)> hook);
    // The lamp refuses to come on until this long after the first request to switch it on.
    void SetLampWarmUp(std::chrono::milliseconds warmUp);
    // The J2460i's power-off pair as last set (B1), and the data bytes of every D8.
    std::array<uint8_t, 2> PowerOff() const;
    void SetPowerOff(uint8_t value, uint8_t second);
    std::vector<uint8_t> Batches() const;
    int SheetsLeft() const;
    // Bytes the next D2 or D3 makes available to bare reads.
    void SetImageData(std::vector<uint8_t> bytes);

    // What D2 makes readable under a calibration window: the dark lines with the lamp off,
    // the lit lines with it on. Until set, the sensor renders them: one line block and the
    // trailer under a gain window, sixteen blocks and the trailer under a shading window.
    void SetCalibrationLines(std::vector<uint8_t> dark, std::vector<uint8_t> lit);
    // The optics behind the calibration lines and the pages; change before the exchange.
    SimEscapeSensor& Sensor() { return m_sensor; }

    // The sheet the next D6 reads: one RGB image per face (front as seen from the front,
    // back as seen from the back; an empty image for a blank plate). Each face's image is
    // shifted by its memory's X offset, which the host undoes. Each D3 then makes the
    // next block of source lines and 8 trailer bytes readable; 43 reports each face's
    // measured length once the trailing edge has passed its sensor.
    void SetPage(const cv::Mat& front, const cv::Mat& back);
    // The cover opens once this many source lines were sent; the hardware status then
    // reports errorByte (-1: never).
    void SetCoverOpenAtLine(int line, uint8_t errorByte = 0x44);
    // The device stops the page of sheet (0 first) once atLine source lines were sent: the
    // next D3 is refused and the hardware status reports errorByte (0x41 a jam, 0x45 a
    // double feed).
    void ScriptPageError(int sheet, uint32_t atLine, uint8_t errorByte);
    // Stream lines before each face's first page line (the front sits half an inch behind
    // the back, plus the memory's Y offsets) at a Y resolution.
    uint32_t FaceDelay(int face, uint32_t yRes) const;
    // Source lines and bytes (trailers included) sent for the current page.
    uint32_t PageLinesSent() const;
    uint64_t PageBytesSent() const;
    // The reply of the image-length query (43); zeros until set.
    void SetImageLenReply(const std::array<uint8_t, 10>& reply);
    SimEscapeWindow Window() const;
    // Gain and offset per face (0 front, 1 back) as the last C6 set them; the offset signed.
    int AgcOffset(int face) const;
    int AgcGain(int face) const;
    // The shading headers and tables as uploaded (index 0 black, 1 white), the tone table.
    std::vector<uint8_t> ShadingHeader(int which) const;
    std::vector<uint8_t> ShadingTable(int which) const;
    std::vector<uint16_t> Lut() const;
    int PageStarts() const;

    // The memories as the device holds them now, and as they survive a power cycle.
    void SetEeprom(const std::array<uint8_t, 256>& image);
    std::array<uint8_t, 256> Eeprom() const;
    std::array<uint8_t, 256> CommittedEeprom() const;
    void SetSecondEeprom(const std::array<uint8_t, 256>& image);
    std::array<uint8_t, 256> SecondEeprom() const;
    std::array<uint8_t, 256> CommittedSecondEeprom() const;
    // The eScan bit of the device information (bit 4 of byte 127), as a unit whose firmware
    // offers eScan reports it; kept over a power cycle.
    void SetEScanFirmware(bool on);
    // Off and on again: uncommitted memory writes are lost, the boot firmware runs (the main
    // firmware when it is kept), and what the device held for the host (an exchange under
    // way, its calibration bracket, the gain and shading it was sent, the lamp) is gone.
    // Sheets in the hopper stay.
    void PowerCycle();
    // The main firmware survives a power cycle (a scanner that needs no firmware file).
    void SetMainFirmwareKept(bool kept);

    // Modes and controls as last set (-1: never).
    int PaperLengthDetect() const;
    int OverScan() const;
    int DoubleFeed() const;
    int Lamp() const;
    int Led() const;
    int OpticalError() const;
    int Cancels() const;
    int Downloads() const;

    void ScriptFault(const SimEscapeFault& fault);

    // The J2180 and J2180i's own state (factory data, long press, status bit 6, the
    // recalibration request, brackets), changed or read under the model's lock.
    void WithJ2180(const std::function<void(SimJ2180Part&, SimEscapeSensor&)>& f);
    // A J2180 target of reflectance through the uploaded shading, at the gain and offset
    // last set: 8 bits per sensor pixel of the three planes (pixels 2592 or 5184).
    std::vector<uint8_t> J2180Shaded(uint32_t pixels, double reflectance) const;

    // Every transfer of the host, in order, and the refusals of the protocol.
    std::vector<SimEscapeTransfer> Transcript() const;
    void ClearTranscript();
    // Whether every transfer is kept for Transcript() (the default). A run that scans page
    // after page keeps none: one scan's image transfers are a hundred megabytes.
    void SetKeepTranscript(bool keep);
    std::vector<std::string> ProtocolErrors() const;
    void ClearProtocolErrors();

private:
    enum class Phase { kIdle, kFirstStatus, kData1, kData2, kFinalStatus, kReply };

    Outcome Write(std::span<const uint8_t> bytes);
    Outcome Read(uint32_t capacity);
    void StartCommand(uint8_t op);
    // The device's verdict on the data of the current operation: ACK, or NAK with an error.
    bool AcceptData(std::span<const uint8_t> data);
    bool AcceptWindow(std::span<const uint8_t> d);
    uint32_t SecondDataLength() const;
    std::vector<uint8_t> ReplyFor(uint8_t op);
    std::vector<uint8_t> HardwareStatus();
    bool TakeFault(SimEscapeFault::At at, SimEscapeFault* fault);
    std::vector<uint8_t> CalibrationRead();
    // Bytes of the calibration image the current window reads: its blocks and the trailer.
    size_t CalibrationReadLength() const;
    void SyncDefects();
    void StartPage();
    void NextPageBlock();
    std::vector<uint8_t> PageLengthReply() const;
    uint32_t Delay(int face, uint32_t yRes) const;
    void ProtocolError(const std::string& text);
    // The front's offset and gain as the last C6 set them; the lock held.
    int AgcOffsetLocked() const;
    int AgcGainLocked() const;

    mutable std::mutex m_mutex;
    const uint16_t m_productId;
    // All below guarded by m_mutex.
    Phase m_phase = Phase::kIdle;
    uint8_t m_op = 0;
    const escwire::OpFlow* m_flow = nullptr;
    bool m_refused = false;            // the current exchange was refused at its first status
    uint8_t m_finalStatus = escwire::kAck;
    std::vector<uint8_t> m_reply;
    std::vector<uint8_t> m_firstData;
    SimByteQueue m_image;
    bool m_imageReadable = false;
    // The exact length the bare read of a calibration image must ask for (0: any).
    size_t m_calibrationReadLength = 0;

    bool m_main = false;
    bool m_mainKept = false;
    std::string m_revision = "0B01";
    std::string m_productText;
    int m_bootAnswersAfterSwitch = 0;
    int m_bootAnswersLeft = 0;
    bool m_stuckInBoot = false;
    uint32_t m_infoLength = 28;
    bool m_usbPower = true, m_usbSpeed = true;
    uint8_t m_deviceError = 0;
    uint8_t m_pendingError = 0;       // reported by the next hardware status only
    bool m_pendingErrorSet = false;
    uint8_t m_thermistor = 30;
    bool m_coverOpen = false, m_top = false, m_button = false;
    int m_buttonPolls = 0;
    bool m_longPress = false, m_asleep = false;
    int m_sheets = 0;
    int m_fed = 0;
    std::deque<std::pair<cv::Mat, cv::Mat>> m_pages;
    // Adds a fed sheet to the page counters; the lock is held.
    void CountFedSheet();
    std::function<void(int)> m_feedHook;
    std::function<void(uint8_t)> m_commandHook;
    int m_pendingFeed = -1;  // the sheet to tell the hook about once the lock is released
    std::chrono::milliseconds m_lampWarmUp{0};
    bool m_lampAsked = false;
    std::chrono::steady_clock::duration m_lampAskedAt{};
    std::array<uint8_t, 2> m_powerOff{0x84, 30};
    std::vector<uint8_t> m_batches;
    int m_errorSheet = -1;
    uint32_t m_errorLine = 0;
    uint8_t m_errorByte = 0;
    std::vector<uint8_t> m_imageData;
    std::array<uint8_t, 256> m_eeprom{}, m_eepromCommitted{};
    std::array<uint8_t, 256> m_second{}, m_secondCommitted{};
    bool m_imageStored = false;      // a downloaded main firmware waits in the store
    std::string m_storedRevision;
    int m_paperLength = -1, m_overScan = -1, m_doubleFeed = -1, m_energy = -1, m_lamp = -1, m_led = -1,
        m_optical = -1, m_cancels = 0, m_downloads = 0;

    std::array<uint8_t, 10> m_imageLenReply{};
    SimEscapeWindow m_window;
    std::array<uint8_t, 28> m_agc{};
    std::vector<uint8_t> m_shadingHeader[2], m_shadingTable[2];
    std::vector<uint16_t> m_lut;
    int m_pageStarts = 0;
    std::vector<uint8_t> m_darkLines, m_litLines;
    SimEscapeSensor m_sensor;
    cv::Mat m_pageImage[2];
    bool m_pageSet = false;
    bool m_pageActive = false;
    uint32_t m_linesSent = 0;
    uint64_t m_bytesSent = 0;
    int m_coverAtLine = -1;
    uint8_t m_coverError = 0x44;
    bool m_coverOpenNow = false;
    // The device's rendering of the current page, per face, colour row and output pixel:
    // 256 output levels for each reflectance.
    std::vector<uint8_t> m_pageTable[2][3];

    SimJ2180Part m_j2180;
    bool m_statusAfterReply = false; // ESC 66: its reply is followed by a status

    std::vector<SimEscapeFault> m_faults;
    std::array<int, 256> m_opCount{};
    std::vector<SimEscapeTransfer> m_transcript;
    bool m_keepTranscript = true;
    std::vector<std::string> m_errors;
};

} // namespace qv::sim
