/*
 * Connects a line edit to the widget-free text rules. Signals from the field record its text and
 * selection after each change, the event filter records the key being pressed, and validate()
 * joins both with the proposed input into one TextEdit for the rules. The verdict then becomes a
 * validator state, a rewritten input or a beep. This depends on the line edit validating before it
 * emits its change signals, so that the record still describes the field before the edit.
 */
#include "ui/QVTextFormatter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/bridge/MainThreadCheck.h"
#include "core/util/LocaleNumbers.h"

namespace qv::ui {
namespace {

std::function<void()>& Beeper()
{
    // One function shared by all formatters, so replacing it changes the sound for every field at
    // once.
    static std::function<void()> beeper = [] { QApplication::beep(); };
    return beeper;
}

EditKey KeyOf(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return EditKey::Delete;
    // Only a period or comma from the keypad counts here; the same characters from the main keys
    // give Other.
    if ((e->modifiers() & Qt::KeypadModifier) && (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma))
        return EditKey::KeypadDecimal;
    return EditKey::Other;
}

} // namespace

QVTextFormatter::QVTextFormatter(QVTextFormatRules rules, QObject* parent) : QValidator(parent), m_rules(std::move(rules))
{
}

void QVTextFormatter::SetBeeper(std::function<void()> beeper) { Beeper() = std::move(beeper); }

void QVTextFormatter::Beep()
{
    // An empty function mutes the beep; calling it unchecked would throw std::bad_function_call.
    if (Beeper())
        Beeper()();
}

void QVTextFormatter::attach(QLineEdit* field)
{
    app::AssertMainThread("QVTextFormatter::attach");
    m_field = field;
    // The line edit does not own its validator, so the formatter's lifetime rests with its parent
    // or creator.
    field->setValidator(this);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this] { Snapshot(); });
    connect(field, &QLineEdit::cursorPositionChanged, this, [this] { Snapshot(); });
    connect(field, &QLineEdit::selectionChanged, this, [this] { Snapshot(); });
    // Text already in the field emits no signal, so the first state is taken by hand.
    Snapshot();
}

void QVTextFormatter::Snapshot()
{
    m_text = m_field->text();
    if (m_field->hasSelectedText()) {
        m_selStart = m_field->selectionStart();
        m_selLength = int(m_field->selectedText().size());
    } else {
        // Without a selection selectionStart() is -1, so the caret stands in as an empty
        // selection.
        m_selStart = m_field->cursorPosition();
        m_selLength = 0;
    }
}

bool QVTextFormatter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        // The filter sees the key press before the field acts on it, so validate() finds the key
        // set. Release, a mouse press or loss of focus clears it, so a later edit made without
        // that key is not judged by it.
        if (event->type() == QEvent::KeyPress)
            m_key = KeyOf(static_cast<QKeyEvent*>(event));
        else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress ||
                 event->type() == QEvent::FocusOut)
            m_key = EditKey::Other;
    }
    return QValidator::eventFilter(watched, event);
}

QValidator::State QVTextFormatter::validate(QString& input, int& pos) const
{
    std::optional<std::u16string> sep;
    if (auto s = CopyCurrentLocaleNumberSeparator(true))
        sep = QString::fromStdString(*s).toStdU16String();
    EditVerdict v;
    if (m_field) {
        // A negative position is raised to 0 first, as the cast to size_t would turn it into a
        // huge caret.
        TextEdit edit{input.toStdU16String(), size_t(std::max(pos, 0)), m_text.toStdU16String(), size_t(m_selStart),
                      size_t(m_selLength), m_key};
        v = m_rules.isPartialStringValid(edit, sep);
    }
    if (v.beep && Beeper())
        Beeper()();
    if (v.kind == EditVerdict::Refuse)
        return Invalid;
    // Both parameters are references: the line edit takes the rewritten text and caret from them.
    if (v.kind == EditVerdict::Replace) {
        input = QString::fromStdU16String(v.text);
        pos = int(v.caret);
    }
    // Intermediate keeps the text in the field while it is not yet acceptable; only Invalid
    // rejects the edit.
    return m_rules.isValidString(input.toStdU16String(), sep) ? Acceptable : Intermediate;
}

} // namespace qv::ui
