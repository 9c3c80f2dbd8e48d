// The simulated J840-family scanner; see SimJ840Model.h.
#include "sim/cmdblock/SimJ840Model.h"

#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

namespace {

// Adds the J840 family's acceptance rules to SimCmdBlockModel. FamilyExecute checks the data of
// SET WINDOW and MODE SELECT and answers with an error at the first bad value, or returns no reply
// when it has no objection. Both checkers report through a string that is empty on success. The
// class adds no state, so derived families can reuse the checks.
constexpr Product kProducts[] = {
    {0x10FE, 10, "Quorvane J840   "},
    {0x1155, 11, "Quorvane J850   "},
    {0x1135, 12, "Quorvane J840M  "},
    {0x116F, 13, "Quorvane J850M  "},
};

// An id outside the table falls back to entry 0, the J840.
const Product& ProductOf(uint16_t productId) { return wire::ProductOf(kProducts, productId, 0); }

// In 1/1200 inch, so the length limit of 41424 is 34.52 inches.
constexpr uint32_t kMaxWidth = 10448, kMaxLength = 41424;

} // namespace

SimJ840Model::SimJ840Model(uint16_t productId)
    : SimCmdBlockModel(ProductOf(productId).hardwareType, ProductOf(productId).text)
{
}

uint8_t SimJ840Model::HardwareTypeOf(uint16_t productId) { return ProductOf(productId).hardwareType; }

std::string SimJ840Model::CheckWindows(std::span<const uint8_t> out) const
{
    // The 64-byte descriptors start after an 8-byte header; the bound keeps each one wholly inside
    // the data.
    for (size_t at = 8; at + 64 <= out.size(); at += 64) {
        const uint8_t* d = &out[at];
        const uint16_t xRes = Be16(d + 2), yRes = Be16(d + 4);
        const uint32_t width = Be32(d + 14), length = Be32(d + 18);
        if (xRes < 1 || xRes > 600 || yRes < 1 || yRes > 600)
            return "window resolution out of range";
        if (width == 0 || width > kMaxWidth || length == 0 || length > kMaxLength)
            return "window of " + std::to_string(width) + " x " + std::to_string(length) + " out of range";
        // The paper size is sent separately from the window, and this family wants the two equal
        // in both directions.
        if (Be32(d + 54) != width || Be32(d + 58) != length)
            return "window paper size differs from its window";
        if (d[32] != 0x81 || (d[33] != 5 && d[33] != 7))
            return "window compression not accepted";
    }
    return {};
}

// Expects the page without its 4-byte list header. Only pages 0x3C and 0x38 are judged; any other
// page code passes.
std::string SimJ840Model::CheckModePage(std::span<const uint8_t> page) const
{
    auto zeroFrom = [&](size_t from) {
        for (size_t i = from; i < page.size(); ++i)
            if (page[i] != 0)
                return false;
        return true;
    };
    if (page[0] == 0x3C) {
        const bool ok = page[1] == 0x06 && page[2] == 0 && (page[3] == 0x00 || page[3] == 0x80) && page[4] == 0 &&
                        (page[5] == 0x80 || page[5] == 0xC0) && zeroFrom(6);
        return ok ? "" : "bad size mode page";
    }
    if (page[0] == 0x38)
        return page[1] == 0x06 && AcceptsMixedSizeMode(page[2]) && zeroFrom(3) ? "" : "bad mixed-size mode page";
    return {};
}

std::optional<SimCmdBlockModel::Reply> SimJ840Model::FamilyExecute(std::span<const uint8_t> c,
                                                                   std::span<const uint8_t> out)
{
    if (c[0] == kOpSetWindow) {
        if (std::string why = CheckWindows(out); !why.empty())
            return Error(why, c[0], false);
    }
    if (c[0] == kOpModeSelect && out.size() > 5) {
        if (std::string why = CheckModePage(out.subspan(4)); !why.empty())
            return Error(why, c[0], false);
    }
    return std::nullopt;
}

// Refuses two texts that the base must not get to answer for this family, and leaves all others to
// it.
SimCmdBlockModel::Reply SimJ840Model::Diagnostic(std::span<const uint8_t> params)
{
    const std::string text(params.begin(), params.begin() + std::min<size_t>(16, params.size()));
    // This family keeps no correction values or offsets.
    if (text == "GET HOSEI PARA  " || text == "GET OFFSET MAIN ")
        return Error("unknown diagnostic text '" + text + "'", kOpSendDiag, false);
    return SimCmdBlockModel::Diagnostic(params);
}

} // namespace qv::sim
