/*
 * Ties window kinds to makers that the window factory can call later. Each controller class first
 * registers the form its window is built from, then a lambda that returns a new controller is
 * filed under its kind. No window is opened here, and ownership of a controller passes to whoever
 * calls its maker.
 */
#include "ui/prefs/PrefsWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "ui/prefs/QVAboutWndController.h"
#include "ui/prefs/QVClickMenuWndControllerHW400.h"
#include "ui/prefs/QVEScanMessageWndController.h"
#include "ui/prefs/QVFileVerWndController.h"
#include "ui/prefs/QVPCWifiWndController.h"
#include "ui/prefs/QVManipulateWndController.h"
#include "ui/prefs/QVPreferencesWndController.h"

namespace qv::ui {

void RegisterPrefsWindows()
{
    using app::WindowFactory;
    using app::WindowKind;
    // This also registers the form of the eScan notice setting, which gets no window kind here
    // because the About controller owns and opens that window itself.
    QVAboutWndController::RegisterForm();
    WindowFactory::Register(WindowKind::About, [](const app::WindowMakeContext&) {
        return std::make_unique<QVAboutWndController>();
    });
    QVFileVerWndController::RegisterForm();
    WindowFactory::Register(WindowKind::FileVersion, [](const app::WindowMakeContext&) {
        return std::make_unique<QVFileVerWndController>();
    });
    QVPCWifiWndController::RegisterForm();
    WindowFactory::Register(WindowKind::WifiList, [](const app::WindowMakeContext&) {
        return std::make_unique<QVPCWifiWndController>();
    });
    QVClickMenuWndControllerHW400::RegisterForm();
    WindowFactory::Register(WindowKind::ClickMenu, [](const app::WindowMakeContext&) {
        return std::make_unique<QVClickMenuWndControllerHW400>();
    });
    QVEScanMessageWndController::RegisterForm();
    // The message type goes in through the constructor, so it must be set in the context before
    // the maker is called; the other makers ignore their context.
    WindowFactory::Register(WindowKind::EScanMessage, [](const app::WindowMakeContext& ctx) {
        return std::make_unique<QVEScanMessageWndController>(ctx.messageType);
    });
    QVManipulateWndController::RegisterForm();
    WindowFactory::Register(WindowKind::Consumables, [](const app::WindowMakeContext&) {
        return std::make_unique<QVManipulateWndController>();
    });
    QVPreferencesWndController::RegisterForm();
    WindowFactory::Register(WindowKind::Preferences, [](const app::WindowMakeContext&) {
        return std::make_unique<QVPreferencesWndController>();
    });
}

} // namespace qv::ui
