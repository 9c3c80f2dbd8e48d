// The formatter the dialogs attach to a line edit: it applies QVTextFormatRules to every
// edit (refusing, trimming or rewriting it, with a beep) and answers the final check as the
// field's acceptable state. It keeps the field's text and selection as they were before
// each edit, which the rules need and a validator is not told. Main thread.
#pragma once

#include <QString>
#include <QValidator>

#include <functional>

#include "ui/QVTextFormatRules.h"

class QLineEdit;

namespace qv::ui {

class QVTextFormatter : public QValidator {
public:
    QVTextFormatter(QVTextFormatRules rules, QObject* parent = nullptr);

    // Becomes field's validator and starts following its state.
    void attach(QLineEdit* field);
    State validate(QString& input, int& pos) const override;

    const QVTextFormatRules& rules() const { return m_rules; }
    // What sounds the beep (the desktop's by default); tests count it.
    static void SetBeeper(std::function<void()> beeper);
    // Sounds it (the windows' own refusals use the same beep).
    static void Beep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Snapshot();

    QVTextFormatRules m_rules;
    QLineEdit* m_field = nullptr;
    QString m_text;     // the field before the next edit
    int m_selStart = 0;
    int m_selLength = 0;
    EditKey m_key = EditKey::Other;
};

} // namespace qv::ui
