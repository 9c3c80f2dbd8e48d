// The book scanner's creation as the application makes it: the shading maps its connect
// leaves to the shading worker are in before anything else is asked of the scanner, as it is
// offered only then.
#pragma once

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "drivers/overhead/QVDevCtlW730.h"

namespace qv::test {

inline void CreateAndAwaitConnect(QVDevCtl& dev)
{
    ASSERT_EQ(dev.CreateDevice(), 0u);
    auto* w730 = dynamic_cast<QVDevCtlW730*>(&dev);
    if (!w730)
        return;
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    if (w730->WhenConnectEnds([ended] { ended->set_value(); })) {
        ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the shading load never ended";
    }
}

} // namespace qv::test
