/*
 * Keeps an address field to permitted characters by judging only the newly inserted part of each
 * edit. The event filter and textChanged record the caret and text beforehand, and validate
 * compares the proposed input with them.
 */
#include "ui/prefs/QVIPTextFormatter.h"

#include <QEvent>
#include <QLineEdit>

#include "ui/QVTextFormatter.h"
#include "ui/prefs/WifiSheetRules.h"

namespace qv::ui {

QVIPTextFormatter::QVIPTextFormatter(bool isIPv6, QObject* parent) : QValidator(parent), m_bIsIPv6(isIPv6) {}

void QVIPTextFormatter::attach(QLineEdit* field)
{
    m_field = field;
    field->setValidator(this);
    field->installEventFilter(this);
    m_text = field->text();
    QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { m_text = t; });
}

bool QVIPTextFormatter::eventFilter(QObject* watched, QEvent* event)
{
    // Where the edit starts: the selection (or the caret) just before it.
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod ||
                               event->type() == QEvent::ShortcutOverride)) {
        m_text = m_field->text();
        m_selStart = m_field->hasSelectedText() ? m_field->selectionStart() : m_field->cursorPosition();
    }
    // Returning false lets the field still handle the event.
    return false;
}

QValidator::State QVIPTextFormatter::validate(QString& input, int& pos) const
{
    // Deleting shortens the text: always allowed.
    if (input.size() < m_text.size() && m_text.startsWith(input.left(pos)))
        return Acceptable;
    // With "10." and the caret at 3, typing 5 gives "10.5" and pos 4, so only "5" is checked.
    // Taking the smaller position keeps start from lying past pos.
    const int start = std::min<int>(m_selStart, pos);
    const QString inserted = input.mid(start, std::max(0, pos - start));
    if (!WifiAddressCharactersAllowed(inserted.toStdU16String(), m_bIsIPv6)) {
        QVTextFormatter::Beep();
        return Invalid;
    }
    return Acceptable;
}

} // namespace qv::ui
