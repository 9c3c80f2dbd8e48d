#include "app/windows/ReturnFollowsFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include "app/bridge/MainThreadCheck.h"

namespace qv::app {
namespace {

// The focused button a Return or Enter press reaches; null for other keys and widgets.
QPushButton* FocusedButtonFor(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return nullptr;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return nullptr;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || !button->isVisible() || !button->isEnabled())
        return nullptr;
    return button;
}

} // namespace

void ReturnFollowsFocus::Install()
{
    AssertMainThread("ReturnFollowsFocus");
    static QPointer<ReturnFollowsFocus> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || (installed && installed->parent() == app))
        return;
    installed = new ReturnFollowsFocus(app);
    app->installEventFilter(installed);
}

bool ReturnFollowsFocus::eventFilter(QObject* watched, QEvent* event)
{
    QPushButton* button = FocusedButtonFor(watched, event);
    if (!button)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is the focused button's: no Return shortcut of the window (its default
        // button's) takes it first.
        event->accept();
        return true;
    }
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
        button->click();
    return true;
}

} // namespace qv::app
