// The device's side of a simulated kT900 (product id 0x132B) or kT300 (0x13F4) on USB.
// Over the J860 family it answers a 32-byte hardware status with occupancy, cloud, sleep
// and (kT300) battery and slot bits, an INQUIRY page of USB information, a paper-end check
// that tells whether the sheet just read has left the device, the batch-mode page, its own
// mode pages, and the diagnostic texts of the power-off and battery-save times, the
// first-read date with or without a time zone, the serial number, EEPROM writes and the
// end of the device's wait for a further sheet. The kT300 reads one face, has no lamp
// step and feeds from a slot: a sheet set there shows in the status until it is fed.
//
// Faults beyond the J860 family's: a sheet that stays in the device (the paper-end check
// answers "not ready"), a detail code in the status (0x50: no document edge found).
//
// Thread-safety: as SimCmdBlockModel.
#pragma once

#include "sim/cmdblock/SimJ860Model.h"

namespace qv::sim {

class SimJ3960Model : public SimJ860Model {
public:
    // 0x132B (kT900) or 0x13F4 (kT300).
    explicit SimJ3960Model(uint16_t productId);

    static uint8_t HardwareTypeOf(uint16_t productId);

    // ---- device state ----
    // Byte 16 of the status: bit 6 occupied, 5 Wi-Fi, 4 tool, 3 firmware tool, 2 cloud,
    // 1 cloud tool.
    void SetOccupancy(uint8_t bits);
    void SetCloudEnabled(bool on);
    void SetAutoSleep(bool on);
    // kT300: on battery, charging, switched off on battery, level in percent.
    void SetBattery(bool onBattery, bool charging, int8_t level, bool batterySleep = false);
    // kT300: the sheet at the slot is not to be fed yet.
    void SetSlotHeld(bool held);
    // The detail code of the status (byte 7).
    void SetDetailCode(int8_t code);
    // The USB-information page: version code (3, 2 or other), bus power, time-zone date.
    void SetUsbInfo(uint8_t versionCode, bool busPower, bool gmtDate);
    void SetRevision(std::string revision4);
    // The 12-byte answer of GET DEVICE ID.
    void SetDeviceIdReply(std::vector<uint8_t> reply);
    void SetPowerOff(uint8_t value, uint8_t unit);
    void SetBatterySave(uint8_t value, uint8_t unit);

    // ---- what the host did ----
    // The value and unit of the last SET POWOFF TIME and SET BTR SAVE TIM.
    std::array<uint8_t, 2> PowerOff() const;
    std::array<uint8_t, 2> BatterySave() const;
    // The parameter bytes (after the text) of the last FIRST READ DATE.
    std::vector<uint8_t> DateParams() const;
    // The values of every batch-mode page received, in order.
    std::vector<uint8_t> BatchValues() const;
    int EndWaitingScans() const;
    std::vector<uint8_t> Eeprom() const;

    // ---- scripted faults ----
    // The next `answers` paper-end checks answer "not ready" (-1: every one).
    void ScriptPaperStaysIn(int answers);

protected:
    bool ValidateCdb(std::span<const uint8_t> cdb, std::string* why) const override;
    std::optional<Reply> FamilyExecute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut) override;
    Reply Diagnostic(std::span<const uint8_t> params) override;
    Reply ReceiveDiagnostic(uint16_t allocation) override;
    std::vector<uint8_t> HardwareStatus() override;

private:
    bool KT300() const { return m_hardwareType == 32; }
    // Under m_mutex.
    Reply ModeSelect(std::span<const uint8_t> page);
    std::string CheckKT300Windows(std::span<const uint8_t> dataOut) const;

    uint8_t m_occupancy = 0;
    bool m_cloudEnabled = false;
    bool m_autoSleep = false;
    bool m_onBattery = false, m_charging = false, m_batterySleep = false;
    int8_t m_batteryLevel = 100;
    bool m_slotHeld = false;
    int8_t m_detailCode = 0;
    uint8_t m_usbVersionCode = 2;
    bool m_busPower = false;
    bool m_gmtDate = false;
    std::vector<uint8_t> m_deviceId = std::vector<uint8_t>(12, 0);
    std::array<uint8_t, 2> m_powerOff{2, 30};
    std::array<uint8_t, 2> m_batterySave{10, 1};
    std::vector<uint8_t> m_dateParams;
    std::vector<uint8_t> m_batchValues;
    int m_endWaitingScans = 0;
    int m_paperStaysIn = 0;
};

} // namespace qv::sim
