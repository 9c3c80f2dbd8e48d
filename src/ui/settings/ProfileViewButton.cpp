/*
 * Takes shortcut events for itself, so a mnemonic in the text cannot click the button.
 */
#include "ui/settings/ProfileViewButton.h"

#include <QEvent>

namespace qv::ui {

ProfileViewButton::ProfileViewButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Inside a dialog QPushButton would otherwise be auto-default and take Return when focused.
    setAutoDefault(false);
    setDefault(false);
}

bool ProfileViewButton::event(QEvent* event)
{
    // Returning true reports the event as handled without passing it to QPushButton, whose handler
    // would click.
    if (event->type() == QEvent::Shortcut)
        return true;
    return QPushButton::event(event);
}

} // namespace qv::ui
