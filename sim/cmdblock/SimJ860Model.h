// The device's side of a simulated J860-family scanner (J2740, J2740i, and the kT900 on
// USB under product id 0x114F). Over the J840 family it holds the whole 512-byte EEPROM
// image, answers a 12-byte hardware status with the long press and the multi-feed detail,
// takes the pre-read announcement and two more mode pages, and delivers a duplex sheet as
// two streams: the faces take turns block by block, and a face asked out of turn answers
// "no data now" (sense key 3, qualifier 0x13). Its end of each face is marked with the
// incorrect-length flag, the end of the sheet with end-of-medium as well.
//
// Faults beyond the first generation's: a silent device that never has data ready (each
// answer may take virtual time), a pause of one face at its first read, and a multi-feed
// the mixed-size setting tolerates.
//
// Thread-safety: as SimCmdBlockModel.
#pragma once

#include "sim/cmdblock/SimJ840Model.h"

namespace qv::sim {

class SimJ860Model : public SimJ840Model {
public:
    // A product id of the family (0x114F, 0x11A2, 0x128C).
    explicit SimJ860Model(uint16_t productId);

    static uint8_t HardwareTypeOf(uint16_t productId);

    // ---- device state ----
    // The scan button reads as held (long press) while pressed.
    void SetLongPress(bool held);
    // Bytes each READ delivers at most (the host asks for up to 64 KiB).
    void SetBlockLimit(uint32_t bytes);
    // The pre-read announcements received, 32 bytes each.
    std::vector<std::vector<uint8_t>> PreReads() const;

    // ---- scripted faults ----
    // Readiness checks never find data; each answer first sleeps answerMs of the clock.
    void ScriptSilent(uint32_t answerMs);
    // The first READ of this face (0 front, 1 back) of sheet sheetIndex finds no data
    // now: the turn passes to the other face.
    void ScriptPause(int sheetIndex, int face);
    // Sheet sheetIndex is reported as a multi-feed of a mixed-size batch (detail 0x55).
    void ScriptToleratedMultiFeed(int sheetIndex);

protected:
    // A later family on this one: its own hardware type and product text.
    SimJ860Model(uint8_t hardwareType, std::string product) : SimJ840Model(hardwareType, std::move(product)) {}

    bool ValidateCdb(std::span<const uint8_t> cdb, std::string* why) const override;
    std::optional<Reply> FamilyExecute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut) override;
    Reply Diagnostic(std::span<const uint8_t> params) override;
    Reply ReceiveDiagnostic(uint16_t allocation) override;
    std::vector<uint8_t> HardwareStatus() override;
    void ComposeStreams(const std::vector<uint8_t>& windows) override;
    bool AcceptsMixedSizeMode(uint8_t value) const override { return value == 0x80 || value == 0x89 || value == 0xD0; }

private:
    // Under m_mutex.
    Reply Ready(uint8_t op, int face);
    Reply ReadFace(std::span<const uint8_t> cdb, int face);
    Reply NoDataNow(uint8_t op, bool dataPhase) { return Check(op, {0x03, 0x00, 0x13}, {}, dataPhase); }

    bool m_longPress = false;
    uint32_t m_blockLimit = 65536;
    std::vector<std::vector<uint8_t>> m_preReads;
    bool m_silent = false;
    uint32_t m_silentAnswerMs = 0;
    std::vector<std::pair<int, int>> m_pauses; // sheet, face
    int m_toleratedMultiFeed = -1;
    // The sheet being read: whose turn it is and which faces are done (a one-sided scan
    // has its other face done from the start).
    bool m_twoStreams = false;
    int m_turn = 0;
    bool m_faceDone[2] = {false, false};
};

} // namespace qv::sim
