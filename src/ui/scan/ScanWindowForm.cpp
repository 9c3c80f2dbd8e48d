#include "ui/scan/ScanWindowForm.h"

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

} // namespace qv::ui
