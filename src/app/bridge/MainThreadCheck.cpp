/*
 * Compares the current thread with the application object's own thread; with NDEBUG defined the
 * assertion compiles to nothing.
 */
#include "app/bridge/MainThreadCheck.h"

#include <QCoreApplication>
#include <QThread>

namespace qv::app {

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void AssertMainThread([[maybe_unused]] const char* where)
{
#ifndef NDEBUG
    if (!IsMainThread())
        qFatal("%s called off the main thread", where);
#endif
}

} // namespace qv::app
