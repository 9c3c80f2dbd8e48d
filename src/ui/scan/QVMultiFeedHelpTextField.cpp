/*
 * Activating the link opens the help page found under one fixed key.
 */
#include "ui/scan/QVMultiFeedHelpTextField.h"

#include "ui/scan/QVErrorMessageHelpTextField.h"

namespace qv::ui {

void QVMultiFeedHelpTextField::activate() { QVErrorMessageHelpTextField::OpenHelpOfKey(std::string("IMFRContinueScanURL")); }

} // namespace qv::ui
