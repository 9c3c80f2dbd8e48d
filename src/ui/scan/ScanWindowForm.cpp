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
