// Message boxes on a road test's way: each that comes up is recorded (its text) and answered
// with its first button, after what the user does while it is up (if anything).
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace qv::test {

class BoxWatch {
public:
    explicit BoxWatch(std::function<void()> whileUp = {})
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, whileUp] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back((box->text() + "\n" + box->informativeText()).toStdString());
                m_timer.stop();
                if (whileUp)
                    whileUp();
                box->buttons().front()->click();
                m_timer.start();
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};


} // namespace qv::test
