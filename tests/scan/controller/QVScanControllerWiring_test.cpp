// The controller as the application runs it: bus notifications from another thread reach
// attach and detach on the Qt main loop, and logind's notice that this session became
// inactive or active reaches the controller (on a private session bus standing in for
// the system bus, where a fake of logind owns its name).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdlib>
#include <thread>

#include "scan/ScanControllerFixture.h"
#include "scan/power/QVSessionWatch.h"

namespace qv::test {
namespace {

// Checks that events from outside reach a QVScanController through the Qt main loop. One test
// plugs and unplugs a simulated scanner from short-lived threads, then calls TurnLoop so that the
// queued work runs on the test's thread, where a recording UI notes the thread of each call. The
// other sends D-Bus signals to a QVSessionWatch and turns the loop itself before it looks at
// m_bCurrentUser. Both keep the same order: cause the event, turn the loop, then check.
void TurnLoop()
{
    // Handling one event may post another, so a single pass may not be enough. Without a time
    // limit processEvents returns once nothing is pending, so this does not wait for an event that
    // has not been posted yet.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class RecordingThreadUI : public RecordingUI {
public:
    uint32_t deviceChange(int type, bool connect, int status) override
    {
        threads.push_back(std::this_thread::get_id());
        return RecordingUI::deviceChange(type, connect, status);
    }
    std::vector<std::thread::id> threads;
};

TEST(ScanControllerWiring, HotplugFromTheBusThreadIsHandledOnTheMainLoop)
{
    TempHome home;
    platform::usb::VirtualUsbBus bus;
    RecordingBridge bridge;
    RecordingThreadUI ui;
    QVScanControllerEnvironment env;
    env.bus = &bus;
    env.watchSessionAndNetwork = false;
    env.startButtonDetector = false;
    QVScanController controller(env);
    // The controller holds plain pointers to ui and bus. Both are declared before it, so they are
    // destroyed after it.
    controller.m_pUIController = &ui;
    ASSERT_EQ(controller.construct(), 0u);

    auto scanner = std::make_shared<sim::SimCmdBlockScanner>(2);
    uint32_t location = 0;
    // The join ensures that PlugInto has returned before the next check and makes location
    // readable here without a lock.
    std::thread([&] { location = scanner->PlugInto(bus, 1, {5}); }).join();
    EXPECT_EQ(controller.m_DeviceCtl.load(), nullptr); // nothing ran on the bus's thread
    TurnLoop();
    ASSERT_NE(controller.m_DeviceCtl.load(), nullptr);
    EXPECT_TRUE(controller.m_DeviceCtl.load()->m_bDeviceCreated);

    std::thread([&] { bus.Unplug(location); }).join();
    TurnLoop();
    // The device controller object outlives the unplugging; only its flag falls, so the pointer
    // can still be followed.
    EXPECT_FALSE(controller.m_DeviceCtl.load()->m_bDeviceCreated);
    ASSERT_EQ(ui.changes.size(), 2u);
    EXPECT_EQ(ui.changes[0], (RecordingUI::Change{2, true, 0}));
    EXPECT_EQ(ui.changes[1], (RecordingUI::Change{2, false, 1}));
    for (auto id : ui.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ScanControllerWiring, LogindSessionSignalsSwitchTheCurrentUser)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        GTEST_SKIP() << "no private session bus";
    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-logind"));
    ASSERT_TRUE(logind.isConnected());
    // The name is claimed before the watch is built, so the signals sent below come from the owner
    // of the logind name. If another process holds it, the test is skipped, not failed.
    if (!logind.registerService(QStringLiteral("org.freedesktop.login1")))
        GTEST_SKIP() << "the logind name is taken on this bus";

    TempHome home;
    platform::usb::VirtualUsbBus bus;
    QVScanControllerEnvironment env;
    env.bus = &bus;
    env.watchSessionAndNetwork = false;
    env.startButtonDetector = false;
    QVScanController controller(env);
    const QString path = QStringLiteral("/org/freedesktop/login1/session/_31");
    {
        // The inner scope destroys the watch before the controller it refers to and before the
        // logind name is released.
        QVSessionWatch watch(controller, QString::fromUtf8(address), path);
        ASSERT_TRUE(watch.watchingSession());
        auto emitActive = [&](const QString& interfaceName, bool active) {
            QDBusMessage m = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("PropertiesChanged"));
            // PropertiesChanged has three arguments: the interface, the changed properties and the
            // names of invalidated ones. The empty list keeps the signature complete.
            m << interfaceName << QVariantMap{{QStringLiteral("Active"), active}} << QStringList{};
            ASSERT_TRUE(logind.send(m));
            // The signal travels through the bus daemon, so its arrival cannot be joined on. The
            // 200 sleeps give it at least 200 ms, and the full wait also applies when no change is
            // expected.
            for (int i = 0; i < 200; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Inactive comes first, so that the User signal carrying true would show up as a change if
        // it were wrongly accepted.
        emitActive(QStringLiteral("org.freedesktop.login1.Session"), false);
        EXPECT_FALSE(controller.m_bCurrentUser);
        emitActive(QStringLiteral("org.freedesktop.login1.User"), true); // another interface: ignored
        EXPECT_FALSE(controller.m_bCurrentUser);
        emitActive(QStringLiteral("org.freedesktop.login1.Session"), true);
        EXPECT_TRUE(controller.m_bCurrentUser);
    }
    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
}

} // namespace
} // namespace qv::test
