// The device's side of a simulated J840-family scanner (J840, J840M, J850, J850M). It
// speaks the first-generation command set and checks what this family accepts: its
// window sizes (up to 10448 wide and 41424 long, in 1/1200 inch), its mode-page values,
// and no correction-value or offset texts, which the family does not know.
//
// Thread-safety: as SimCmdBlockModel.
#pragma once

#include "sim/cmdblock/SimCmdBlockModel.h"

namespace qv::sim {

class SimJ840Model : public SimCmdBlockModel {
public:
    // A product id of the family (0x10FE, 0x1135, 0x1155, 0x116F).
    explicit SimJ840Model(uint16_t productId);

    // The hardware-type code the host gives this product id.
    static uint8_t HardwareTypeOf(uint16_t productId);

protected:
    SimJ840Model(uint8_t hardwareType, std::string product) : SimCmdBlockModel(hardwareType, std::move(product)) {}

    std::optional<Reply> FamilyExecute(std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut) override;
    Reply Diagnostic(std::span<const uint8_t> params) override;
    // The values byte 2 of mode page 0x38 may take.
    virtual bool AcceptsMixedSizeMode(uint8_t value) const { return value == 0x80 || value == 0x89; }
    // An error text when the SET WINDOW descriptors break the family's limits; empty if fine.
    std::string CheckWindows(std::span<const uint8_t> dataOut) const;
    // An error text when a size or mixed-size mode page holds values the family rejects.
    std::string CheckModePage(std::span<const uint8_t> page) const;
};

} // namespace qv::sim
