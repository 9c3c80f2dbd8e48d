/*
 * Turns a help key into a page in two steps: the key finds a localised text, which names the page;
 * a missing or empty text gives -50.
 */
#include "ui/scan/QVErrorMessageHelpTextField.h"

#include "app/windows/HelpPages.h"
#include "core/Localization.h"

namespace qv::ui {

QVErrorMessageHelpTextField::QVErrorMessageHelpTextField(QWidget* parent) : QVTroubleShootTextField(parent) {}

int QVErrorMessageHelpTextField::OpenHelpOfKey(const std::optional<std::string>& key)
{
    if (!key)
        return -50;
    const std::optional<std::string> page = FindLocalizedString(*key);
    if (!page || page->empty())
        return -50;
    return app::LocateHelpPage(&*page, nullptr);
}

} // namespace qv::ui
