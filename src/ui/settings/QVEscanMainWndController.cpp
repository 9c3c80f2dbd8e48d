/*
 * Passes the host and true to the base, which does everything.
 */
#include "ui/settings/QVEscanMainWndController.h"

namespace qv::ui {

QVEscanMainWndController::QVEscanMainWndController(std::shared_ptr<SettingsWindowHost> host)
    : QVMainWndController(std::move(host), true)
{
}

} // namespace qv::ui
