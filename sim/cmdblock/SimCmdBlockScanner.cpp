// The simulated first-generation scanner on the virtual bus; see SimCmdBlockScanner.h.
#include "sim/cmdblock/SimCmdBlockScanner.h"

namespace qv::sim {

SimCmdBlockScanner::SimCmdBlockScanner(uint8_t hardwareType)
    : SimDevice(SimCmdBlockModel::ProductIdOf(hardwareType)), m_model(hardwareType)
{
}

void SimCmdBlockScanner::OnCommand(const uint8_t* data, uint32_t length)
{
    for (auto& reply : m_model.OnHostWrite({data, length}))
        QueueReply(std::move(reply));
}

} // namespace qv::sim
