// The manager's side of a notifier helper's test: a receiver at the manager's name that
// records the events a helper sends it.
#pragma once

#include <utility>
#include <vector>

#include "platform/events/AppEvent.h"
#include "platform/events/EventReceiver.h"

namespace qv::test {

struct ManagerReceiver {
    ManagerReceiver()
    {
        for (auto [cls, id] : {std::pair{"Qvdm", "cwnd"}, std::pair{"qvcs", "cscl"}})
            receiver.SetHandler(cls, id,
                                [this](const platform::ReceivedEvent& e, platform::PlistDictionary&) { events.push_back(e); });
    }
    platform::EventReceiver receiver{platform::kApplicationBusName, platform::kApplicationObjectPath};
    std::vector<platform::ReceivedEvent> events;
};

} // namespace qv::test
