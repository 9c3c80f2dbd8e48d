/*
 * Builds the button row at the foot of a prefs window; the caller still has to place the returned
 * box in a layout and connect its signals.
 */
#include "ui/prefs/PrefsForms.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "core/Localization.h"

namespace qv::ui {

QDialogButtonBox* HelpAndAcceptButtons(QWidget* window, const char* acceptKey, const char* acceptName)
{
    auto* buttons = new QDialogButtonBox(window);
    QPushButton* help =
        buttons->addButton(QString::fromStdString(LocalizedString("ButtonHelp")), QDialogButtonBox::HelpRole);
    help->setAccessibleName(help->text());
    // Inside a QDialog a push button starts out auto-default, so a focused Help would take Return
    // from the accept button.
    help->setAutoDefault(false);
    QPushButton* accept =
        buttons->addButton(QString::fromStdString(LocalizedString(acceptKey)), QDialogButtonBox::AcceptRole);
    accept->setObjectName(acceptName);
    accept->setAccessibleName(accept->text());
    accept->setDefault(true);
    return buttons;
}

} // namespace qv::ui
