// A private bus with python-dbusmock's logind template on it, standing in for the system
// bus: the tests send PrepareForSleep, change a session's Active property and list the
// inhibitors that are held. Both processes are the fixture's own and end with it.
#pragma once

#include <QString>

#include <string>
#include <sys/types.h>
#include <vector>

namespace qv::test {

class LogindMock {
public:
    LogindMock();
    ~LogindMock();
    LogindMock(const LogindMock&) = delete;
    LogindMock& operator=(const LogindMock&) = delete;

    // False when dbus-daemon or the mock could not be started (the tests then skip).
    bool Ready() const { return m_ready; }
    const QString& Address() const { return m_address; }

    // False when the mock did not take the call.
    bool EmitPrepareForSleep(bool before);
    // Adds a session of this user and answers its object path.
    QString AddSession(const QString& id, bool active);
    void SetSessionActive(const QString& path, bool active);
    // The modes ("delay", "block") of the inhibitors held now.
    std::vector<std::string> InhibitorModes();

private:
    QString m_address;
    pid_t m_daemon = 0;
    pid_t m_mock = 0;
    bool m_ready = false;
};

} // namespace qv::test
