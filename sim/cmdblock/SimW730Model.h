// The device's side of a simulated overhead book scanner HW400 (product id 0x128E). Over
// the first generation's exchange it answers a 32-byte hardware status (scan, stop and
// long-press buttons, IR LED, sleep, a caught finger), its own text commands (scan arming,
// timer scan, IR LED, scan mode, device parameters, counter, lamp-off time, power-off,
// end of waiting, first-use date, serial number, shading memory), its mode pages (batch
// 0x2C, buffered scan 0x3A, over-scan 0x3C) and a scan of an open book: lines of at most
// 5572 pixels under a lamp whose light falls off towards the edges, and shading memory
// holding the white map of that fall-off so the host can undo it.
//
// Faults beyond the first generation's: a page that ends early (sense key 0 with the
// incorrect-length flag and the residue), setting texts refused, a shading memory with a
// bad or oversized header, and no page at all.
//
// Thread-safety: as SimCmdBlockModel.
#pragma once

#include <array>
#include <functional>

#include "sim/cmdblock/SimCmdBlockModel.h"

namespace qv::sim {

class SimW730Model : public SimCmdBlockModel {
public:
    SimW730Model();

    static constexpr uint16_t kProductId = 0x128E;
    static constexpr uint8_t kHardwareType = 40;
    // The scanner's line at 1200 dpi units: 22288 / 1200 inch.
    static constexpr uint32_t kMaxWidth1200 = 22288;
    // The white the lamp gives at the centre of the table.
    static constexpr uint8_t kLampWhite = 230;

    // ---- device state ----
    // Byte 4 bit 0 for the next `polls` status replies.
    void PressScan(int polls = 1);
    void SetStopButton(bool on);
    void SetLongPress(bool on);
    void SetIRLedOff(bool off);
    void SetSleep(bool on);
    void SetFingerCaught(bool on);
    // The 12-byte answer of GET DEVICE ID.
    void SetDeviceIdReply(std::vector<uint8_t> reply);
    // Byte 0 of the device parameters (distortion).
    void SetDeviceParam(uint8_t byte0);
    void SetPageCount(uint32_t count);
    void SetPowerOff(uint8_t code, uint8_t value);
    // The lamp-off answer: state byte and time in 100 ms units.
    void SetLampOff(uint8_t state, uint16_t units);
    // The document on the table: the reflectance 0..255 of channel c at page pixel (x, y)
    // in the scanner's 300-dpi geometry (x 0..5571); default: an open book, two pages of
    // text lines either side of a gutter.
    void SetDocument(std::function<uint8_t(uint32_t x, uint32_t y, int c)> reflectance);
    // Lines the scanner sends as they are (5572 pixels of 3 bytes each, the lamp's fall-off
    // already in them), instead of the document under the lamp; a benchmark's page.
    void SetRawPage(std::vector<uint8_t> lines);
    // Renders the document through the optics and under the lamp as the scanner would send
    // it at 300 dpi.
    static std::vector<uint8_t> RenderRawPage(const std::function<uint8_t(uint32_t, uint32_t, int)>& document,
                                              uint32_t lines);
    // The lines a scan delivers before the scanner ends the page (default: all the window asks).
    void SetPageLines(uint32_t lines);
    // Shading memory as the device keeps it; the default is calibrated for the lamp.
    void SetShadingMemory(std::vector<uint8_t> memory);
    std::vector<uint8_t> ShadingMemory() const;

    // The white the lamp gives at sensor pixel (x, y) (x 0..5855, y 0..4463).
    static uint8_t LampWhite(uint32_t sensorX, uint32_t sensorY, int c);
    // The shading memory of a device calibrated for LampWhite.
    static std::vector<uint8_t> CalibratedShadingMemory();

    // ---- scripted faults ----
    // The next `count` setting texts (SET SCAN, SET TIMER SCAN, CHANGE IRLED, SET SCAN MODE)
    // with this text and first parameter `mode` (-1: any) answer "refused".
    void ScriptRefusal(const std::string& text, int count = 1, int mode = -1);
    // The next `count` answers of this setting text come with "not ready" (sense key 2).
    void ScriptNotReady(const std::string& text, int count);

    // ---- what the host did ----
    // Texts received, in order, with the first parameter byte ("SET SCAN        :1").
    std::vector<std::string> Texts() const;
    std::array<uint8_t, 2> PowerOff() const;
    std::vector<uint8_t> DateParams() const;
    std::vector<uint8_t> BatchValues() const;
    bool IRLedOn() const;
    int EndWaitingScans() const;
    // The page counter: every page armed by SCAN adds 1 (the run command's book).
    uint32_t PageCount() const;

protected:
    bool ValidateCdb(std::span<const uint8_t> cdb, std::string* why) const override;
    std::optional<Reply> FamilyExecute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut) override;
    Reply Diagnostic(std::span<const uint8_t> params) override;
    Reply ReceiveDiagnostic(uint16_t allocation) override;
    std::vector<uint8_t> HardwareStatus() override;

private:
    // Under m_mutex.
    Reply ReadPage(std::span<const uint8_t> cdb);
    void RenderLine(uint32_t y, uint8_t* out) const;

    int m_scanPolls = 0;
    bool m_stop = false, m_longPress = false, m_irLedOff = false, m_sleep = false, m_finger = false;
    std::vector<uint8_t> m_deviceId = std::vector<uint8_t>(12, 0);
    uint8_t m_deviceParam = 0;
    uint32_t m_pageCount = 0;
    std::array<uint8_t, 2> m_powerOff{8, 30};
    std::array<uint8_t, 6> m_lampOff{0x01, 0, 0, 0x32, 0, 0};
    std::function<uint8_t(uint32_t, uint32_t, int)> m_document;
    std::vector<uint8_t> m_rawPage;
    uint32_t m_pageLinesLimit = UINT32_MAX;
    std::vector<uint8_t> m_shading;
    struct Refusal {
        std::string text;
        int count;
        int mode;
    };
    std::vector<Refusal> m_refusals;
    std::vector<std::pair<std::string, int>> m_notReady;
    std::vector<std::string> m_texts;
    std::vector<uint8_t> m_dateParams;
    std::vector<uint8_t> m_batchValues;
    bool m_irLedOn = false;
    int m_endWaitingScans = 0;
    std::vector<uint8_t> m_pendingParams; // the parameters of the text with an answer
    // The page of the last SCAN.
    bool m_windowSet = false;
    uint16_t m_xRes = 300, m_yRes = 300;
    uint32_t m_linePixels = 0, m_pageLines = 0;
    bool m_pageArmed = false;
    uint64_t m_pageByte = 0, m_pageBytes = 0;
    uint32_t m_deliveredLines = 0;
};

} // namespace qv::sim
