// State and scripted faults of the simulated first-generation scanner; see SimCmdBlockModel.h.
#include "sim/cmdblock/SimCmdBlockModel.h"

#include <algorithm>
#include <cstring>

#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

// Lets a test set up the simulated device, script its faults and look at what the host did.
// Setters and scripts store values under m_mutex, and the command handlers read them or use them
// up when the host's next blocks arrive, so a test may call in while a host is talking on another
// thread. Getters return copies, which later commands do not change. Replies of fixed size are
// padded or cut when they are set, so the handlers can send or index them without checking again.
uint16_t SimCmdBlockModel::ProductIdOf(uint8_t hardwareType)
{
    switch (hardwareType) {
    case 1: return 0x10E6;
    case 2: return 0x10F2;
    default: return 0x1096;
    }
}

// Takes the product text as given, so a family is not bound to the three texts of the public
// constructor.
SimCmdBlockModel::SimCmdBlockModel(uint8_t hardwareType, std::string product)
    : m_hardwareType(hardwareType), m_product(std::move(product))
{
}

SimCmdBlockModel::SimCmdBlockModel(uint8_t hardwareType) : m_hardwareType(hardwareType)
{
    // Unknown types fall back to the type 0 text, just as ProductIdOf falls back to its default
    // id. Each text is padded to the 16 characters of the INQUIRY field.
    switch (hardwareType) {
    case 1: m_product = "zk-7342RTW3     "; break;
    case 2: m_product = "zk-7342RTWM     "; break;
    default: m_product = "zk-7342RTW      "; break;
    }
}

// ---- state ----

void SimCmdBlockModel::LoadSheets(std::vector<SimSheet> sheets)
{
    std::lock_guard lock(m_mutex);
    // Adds behind the sheets already waiting; nothing is replaced.
    for (auto& s : sheets)
        m_hopper.push_back(std::move(s));
}

SimSheet SimCmdBlockModel::LoadedSheet() const
{
    std::lock_guard lock(m_mutex);
    // Gives an empty sheet once the page was read to its end, lost to a fault or ejected, although
    // m_sheet still holds the old bytes.
    return m_sheetLoaded ? m_sheet : SimSheet{};
}

SimSheet SimCmdBlockModel::ReadLoadedSheet(uint16_t xRes, uint16_t yRes, uint32_t length)
{
    std::lock_guard lock(m_mutex);
    if (!m_sheetLoaded)
        return {};
    // Redraws the stored sheet itself, so LoadedSheet and a later scan see the result too.
    ReadSheetThrough(xRes, yRes, length);
    return m_sheet;
}

size_t SimCmdBlockModel::SheetsLeft() const
{
    std::lock_guard lock(m_mutex);
    return m_hopper.size();
}

void SimCmdBlockModel::SetCoverOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    m_coverOpen = open;
}

void SimCmdBlockModel::PressButton(int polls)
{
    std::lock_guard lock(m_mutex);
    // Replaces the polls still left, so 0 releases the button.
    m_buttonPolls = polls;
}

void SimCmdBlockModel::SetCounters(uint32_t c1, uint32_t c2, uint32_t c3)
{
    std::lock_guard lock(m_mutex);
    // The last two are cut to 24 bits, the range the feed keeps them in: 0x1000005 is stored as 5.
    m_counters = {c1, c2 & 0xFFFFFF, c3 & 0xFFFFFF};
}

std::array<uint32_t, 3> SimCmdBlockModel::Counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::array<uint8_t, 3> SimCmdBlockModel::FirstReadDate() const
{
    std::lock_guard lock(m_mutex);
    return m_firstReadDate;
}

void SimCmdBlockModel::SetFirstReadDate(uint8_t year, uint8_t month, uint8_t day)
{
    std::lock_guard lock(m_mutex);
    m_firstReadDate = {year, month, day};
}

void SimCmdBlockModel::SetEeprom(std::vector<uint8_t> image)
{
    std::lock_guard lock(m_mutex);
    // The fixed size keeps byte 127 and the part sent to the host in range, however short the
    // image given.
    image.resize(512, 0);
    m_eeprom = std::move(image);
}

void SimCmdBlockModel::SetEScanFirmware(bool on)
{
    std::lock_guard lock(m_mutex);
    // Changes only bit 4: 0x03 becomes 0x13 when on and 0x03 again when off. SetEeprom replaces
    // the whole image, so call it first.
    m_eeprom[127] = uint8_t(on ? m_eeprom[127] | 0x10 : m_eeprom[127] & ~0x10);
}

void SimCmdBlockModel::SetHoseiReply(std::vector<uint8_t> reply)
{
    std::lock_guard lock(m_mutex);
    reply.resize(56, 0);
    m_hosei = std::move(reply);
}

void SimCmdBlockModel::SetOffsetReply(std::vector<uint8_t> reply)
{
    std::lock_guard lock(m_mutex);
    reply.resize(6, 0);
    m_offset = std::move(reply);
}

void SimCmdBlockModel::SetVendor(std::string vendor)
{
    std::lock_guard lock(m_mutex);
    m_vendor = std::move(vendor);
}

void SimCmdBlockModel::SetProduct(std::string product)
{
    std::lock_guard lock(m_mutex);
    m_product = std::move(product);
}

void SimCmdBlockModel::SetLampWarmUp(int notReadyAnswers)
{
    std::lock_guard lock(m_mutex);
    m_lampWarmUp = notReadyAnswers;
}

void SimCmdBlockModel::SetCompactReplies(bool compact)
{
    std::lock_guard lock(m_mutex);
    m_compactReplies = compact;
}

void SimCmdBlockModel::SetDuplexComposer(std::function<std::vector<uint8_t>(const SimSheet&)> composer)
{
    std::lock_guard lock(m_mutex);
    m_duplexComposer = std::move(composer);
}

void SimCmdBlockModel::SetCommandHook(std::function<void(uint8_t opcode)> hook)
{
    std::lock_guard lock(m_mutex);
    m_commandHook = std::move(hook);
}

void SimCmdBlockModel::SetFeedHook(std::function<void(int)> hook)
{
    std::lock_guard lock(m_mutex);
    m_feedHook = std::move(hook);
}

void SimCmdBlockModel::ScriptBusy(uint8_t opcode, int count)
{
    std::lock_guard lock(m_mutex);
    // Scripts for the same code queue up: the first is used up before the next begins.
    m_busy.emplace_back(opcode, count);
}

void SimCmdBlockModel::ScriptCheckCondition(uint8_t opcode, SimSense sense, int skip)
{
    std::lock_guard lock(m_mutex);
    m_checks.push_back({opcode, sense, skip});
}

void SimCmdBlockModel::ScriptShortReply(uint8_t opcode, uint32_t length)
{
    std::lock_guard lock(m_mutex);
    m_shortReplies.emplace_back(opcode, length);
}

void SimCmdBlockModel::ScriptReadFault(int sheetIndex, SimReadFault fault, uint32_t afterBytes, SimSense sense)
{
    std::lock_guard lock(m_mutex);
    // Scripts are matched by sheet index, so they can be set before the sheet is fed. The sense
    // counts only for kSense; the other faults bring their own.
    m_readFaults.push_back({sheetIndex, fault, afterBytes, sense});
}

std::vector<std::string> SimCmdBlockModel::ProtocolErrors() const
{
    std::lock_guard lock(m_mutex);
    // The list grows over the model's whole life, as reading it does not clear it.
    return m_errors;
}

std::vector<std::string> SimCmdBlockModel::CommandTrace() const
{
    std::lock_guard lock(m_mutex);
    return m_trace;
}

std::vector<SimCmdBlockModel::Window> SimCmdBlockModel::Windows() const
{
    std::lock_guard lock(m_mutex);
    return m_windows;
}

std::vector<uint8_t> SimCmdBlockModel::LastLut() const
{
    std::lock_guard lock(m_mutex);
    return m_lut;
}

std::vector<std::vector<uint8_t>> SimCmdBlockModel::ModePages() const
{
    std::lock_guard lock(m_mutex);
    return m_modePages;
}


} // namespace qv::sim
