// Helpers of the Qt suites: turning the main loop and answering the next modal box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace qv::test {

// Turns the main loop a few times: what was posted, and what that posted in turn, runs.
inline void TurnLoop()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Once the next modal message box is up (inside its own loop), runs answer with it; answer
// must close it (click a button).
inline void AnswerNextBox(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

// The box's button whose text is text; nullptr when none.
inline QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace qv::test
