// The controller's observers of the session and the network: logind's signal that this
// user's session became active or inactive (a user switch) and Qt's reachability of the
// internet. Each reaches the controller on the main thread. Either is left off quietly
// when its service is missing (no system bus, no session, no network backend).
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QStringList>

namespace qv {

class QVScanController;

class QVSessionWatch : public QObject {
    Q_OBJECT
public:
    // Main thread. sessionPath: the logind session to watch; empty: this process's session.
    explicit QVSessionWatch(QVScanController& controller, const QString& busAddress = {},
                            const QString& sessionPath = {});
    ~QVSessionWatch() override;

    bool watchingSession() const { return !m_sessionPath.isEmpty(); }

private Q_SLOTS:
    void sessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    QVScanController& m_controller;
    QString m_busName;
    QString m_sessionPath;
};

} // namespace qv
