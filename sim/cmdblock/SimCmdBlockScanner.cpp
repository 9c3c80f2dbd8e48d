// The simulated command-block scanner on the virtual bus; see SimCmdBlockScanner.h.
#include "sim/cmdblock/SimCmdBlockScanner.h"

namespace qv::sim {

// Hands each command that arrives from the bus to the command-block model and queues every reply
// the model returns, in the model's order, so one command may produce several replies or none.
SimCmdBlockScanner::SimCmdBlockScanner(uint8_t hardwareType)
    : SimDevice(SimCmdBlockModel::ProductIdOf(hardwareType)), m_model(std::make_unique<SimCmdBlockModel>(hardwareType))
{
}

SimCmdBlockScanner::SimCmdBlockScanner(uint16_t productId, std::unique_ptr<SimCmdBlockModel> model)
    : SimDevice(productId), m_model(std::move(model))
{
}

void SimCmdBlockScanner::OnCommand(const uint8_t* data, uint32_t length)
{
    for (auto& reply : m_model->OnHostWrite({data, length}))
        QueueReply(std::move(reply));
}

} // namespace qv::sim
