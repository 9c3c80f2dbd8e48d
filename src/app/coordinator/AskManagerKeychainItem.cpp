#include "app/coordinator/AskManagerKeychainItem.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "core/keychain/ScannerPasswords.h"

namespace qv::app {

void AskManagerKeychainItem(QObject* context, std::function<void(bool exists)> answer)
{
    QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([target, answer = std::move(answer)]() mutable {
        const bool exists = IsManagerKeychainItemExist();
        // Through the application object, which outlives the context.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [target, answer = std::move(answer), exists] {
                    if (target)
                        answer(exists);
                },
                Qt::QueuedConnection);
    });
}

} // namespace qv::app
