// The address field's formatter: each edit may insert only the characters of an address
// ("." and digits; for IPv6 also ":" and hexadecimal letters), anything else beeps and is
// refused; deleting is always allowed. Length, order and values are judged when the sheet's
// button is pressed. Main thread.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace qv::ui {

class QVIPTextFormatter : public QValidator {
public:
    explicit QVIPTextFormatter(bool isIPv6, QObject* parent = nullptr);

    // Becomes field's validator and follows its text, which the edits are judged against.
    void attach(QLineEdit* field);
    State validate(QString& input, int& pos) const override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool m_bIsIPv6 = false;
    QLineEdit* m_field = nullptr;
    QString m_text; // the field before the edit
    int m_selStart = 0;
};

} // namespace qv::ui
