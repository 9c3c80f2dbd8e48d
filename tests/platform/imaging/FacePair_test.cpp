// The two faces of a sheet side by side: the back runs on another thread while the front
// runs on the caller's, both are done on return, and without a pair they run in turn here.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/imaging/FacePair.h"

TEST(FacePair, BackRunsBesideTheFrontOrAfterIt)
{
    for (bool sideBySide : {true, false, true}) {
        std::thread::id frontThread, backThread;
        std::atomic<int> running{0}, most{0};
        auto face = [&](std::thread::id& id) {
            id = std::this_thread::get_id();
            const int now = ++running;
            // Raised, never lowered: a face that read the count first must not write its
            // smaller one over the other's.
            for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
            }
            // Long enough for the other face to start when they run together.
            for (int i = 0; i < 200 && most < 2 && sideBySide; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
        };
        qv::imaging::RunFaces([&] { face(frontThread); }, [&] { face(backThread); }, sideBySide);
        EXPECT_EQ(std::this_thread::get_id(), frontThread);
        EXPECT_EQ(sideBySide, backThread != frontThread);
        EXPECT_EQ(sideBySide ? 2 : 1, most.load());
        EXPECT_EQ(0, running.load());
    }
}
