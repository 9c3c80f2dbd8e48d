#include "app/coordinator/AnswerOffMainThread.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace qv::app {
namespace {

// A pool of its own, not Qt's global one: Qt paints and scales on the global pool's threads,
// as many as the machine has cores, and the main thread waits for them. Work held by a keyring
// that asks for a password took every one of them on a machine of two cores, and the
// application stopped painting until the keyring's calls timed out. The pool goes with the
// application object.
QThreadPool* WaitingPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return pool;
}

} // namespace

void AnswerOffMainThread(QObject* context, std::function<bool()> work, std::function<void(bool)> answer)
{
    QPointer<QObject> target(context);
    WaitingPool()->start([target, work = std::move(work), answer = std::move(answer)]() mutable {
        const bool result = work();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [target, answer = std::move(answer), result] {
                    if (target)
                        answer(result);
                },
                Qt::QueuedConnection);
    });
}

} // namespace qv::app
