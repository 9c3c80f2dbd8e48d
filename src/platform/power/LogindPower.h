// The system's sleep notices and inhibitors on logind (org.freedesktop.login1 on the system
// bus): a "delay" inhibitor held while the application is ready for sleep (so it can release
// or park its scanners first, then lets go), a "block" inhibitor held while a scan runs (the
// system does not sleep then), and PrepareForSleep before sleep and after wake. Without a
// system bus or logind nothing is held and no notice arrives.
//
// Threads: the object lives on one thread (the system-power thread); its notices are called
// on that thread's event loop, and its calls are made from it.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <functional>

namespace qv::platform {

class LogindPower : public QObject {
    Q_OBJECT
public:
    // busAddress: empty for the system bus (tests pass a private bus).
    explicit LogindPower(const QString& busAddress = {});
    ~LogindPower() override;

    // Connects to the bus and subscribes to PrepareForSleep; false without logind.
    bool Start();
    bool Started() const { return m_started; }

    // The delay inhibitor: taken at start and again after each wake, released once the
    // before-sleep handling is done.
    bool TakeDelayInhibitor();
    void ReleaseDelayInhibitor();
    bool HoldsDelay() const { return m_delay.isValid(); }

    // The block inhibitor while a scan runs.
    bool SetBlockSleep(bool on);
    bool HoldsBlock() const { return m_block.isValid(); }

    // PrepareForSleep: true before sleep, false after wake.
    std::function<void(bool beforeSleep)> onPrepareForSleep;

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    QDBusUnixFileDescriptor Inhibit(const QString& why, const QString& mode);

    QString m_address;
    QString m_busName;
    bool m_started = false;
    QDBusUnixFileDescriptor m_delay;
    QDBusUnixFileDescriptor m_block;
};

} // namespace qv::platform
