// For the test host programs: each line a test writes to the program's standard input is
// handed to a function on the main loop, without its newline. The end of input stops it.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>

#include <QObject>
#include <QSocketNotifier>

namespace qv::test {

class StdinLines {
public:
    explicit StdinLines(std::function<void(const std::string&)> onLine)
        : m_input(STDIN_FILENO, QSocketNotifier::Read), m_onLine(std::move(onLine))
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] {
            char c = 0;
            if (::read(STDIN_FILENO, &c, 1) != 1) {
                m_input.setEnabled(false);
                return;
            }
            if (c != '\n') {
                m_line.push_back(c);
                return;
            }
            const std::string line = std::move(m_line);
            m_line.clear();
            m_onLine(line);
        });
    }

private:
    QSocketNotifier m_input;
    std::function<void(const std::string&)> m_onLine;
    std::string m_line;
};

} // namespace qv::test
