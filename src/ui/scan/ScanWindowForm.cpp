#include "ui/scan/ScanWindowForm.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace qv::ui {

ScanWindowForm::ScanWindowForm(QWidget* parent) : QDialog(parent) { setWindowTitle("Quorvane Manager"); }

void ScanWindowForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (onEscape)
            onEscape();
        return;
    }
    QDialog::keyPressEvent(e);
}

// QDialog dismisses itself on Esc through reject(); the controllers decide instead.
void ScanWindowForm::reject()
{
    if (onEscape)
        onEscape();
}

// The controller's close filter has already decided by the time a close reaches the form
// (the close box asks it first). QDialog's own close would reject() and so run the Esc
// handler once more: from inside the controller's own close that stops the job a second
// time and keeps the window on the screen.
void ScanWindowForm::closeEvent(QCloseEvent* e) { e->accept(); }

QLabel* FormLabel(QWidget* parent, const QRect& at, const QString& text, const char* name, bool wrap)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAccessibleName(name);
    return l;
}

} // namespace qv::ui
