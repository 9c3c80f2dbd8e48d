#include "app/coordinator/AnswerOffMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace qv::app {

void AnswerOffMainThread(QObject* context, std::function<bool()> work, std::function<void(bool)> answer)
{
    QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([target, work = std::move(work), answer = std::move(answer)]() mutable {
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
