// The set-up wizard's Wi-Fi password goes into the keychain on a worker: a new keyring waits
// for the desktop's prompt, and meanwhile the main loop (the tray, the bus) must go on.
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/WizardFile.h"

namespace qv::app {
namespace {

TEST(WizardPasswordStore, TheMainLoopRunsWhileTheKeyringWaits)
{
    for (const int answer : {0, -128}) { // stored; the user dismissed the prompt
        SCOPED_TRACE(answer);
        QObject context;
        std::atomic<bool> loopRan{false};
        std::string gotPassword, gotMac;
        std::optional<bool> result;
        // A keyring that answers only once the main loop has run: a store made on the main
        // thread would wait for good (here, 5 s and then a failure).
        auto slowKeyring = [&](const std::string& password, const std::string& mac) {
            for (int i = 0; i < 500 && !loopRan; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            gotPassword = password;
            gotMac = mac;
            return loopRan ? answer : -1;
        };
        QTimer::singleShot(0, &context, [&] { loopRan = true; });
        StoreWizardPasswordInBackground(&context, {"secret", "02:00:5e:10:20:30"}, slowKeyring,
                                        [&](bool stored) { result = stored; });
        for (int i = 0; i < 1000 && !result; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, answer == 0);
        EXPECT_TRUE(loopRan);
        EXPECT_EQ(gotPassword, "secret");
        EXPECT_EQ(gotMac, "02:00:5e:10:20:30");
    }
}

} // namespace
} // namespace qv::app
