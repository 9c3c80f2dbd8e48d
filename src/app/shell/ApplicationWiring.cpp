#include "app/shell/ApplicationWiring.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>

#include "app/windows/HelpPages.h"
#include "app/bridge/MainThreadBridge.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/bridge/MainThreadQueue.h"
#include "app/shell/QVMainController.h"
#include "app/shell/SettingsFolderTrouble.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/ModalFrame.h"
#include "app/windows/TextWithCode.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PreferencesDomain.h"

namespace qv::app {
namespace {

// The last try at quit for settings changes that wait for another process's lock.
constexpr std::chrono::milliseconds kFinalSettingsWrite(500);

// Settings changes the store's writer could not write: told as any settings save that
// fails, on the main thread, once no other message box is up.
void TellSettingsNotSaved()
{
    if (ModalFrame::MessageBoxUp()) {
        QTimer::singleShot(500, QCoreApplication::instance(), [] { TellSettingsNotSaved(); });
        return;
    }
    settings::ConfigEnv().preferencesUnavailable(kQVErrConfigGeneral);
}

} // namespace

struct ApplicationWiring::Saved {
    std::function<void(QVResult)> preferencesUnavailable;
    bool preferencesTold = false;
};

ApplicationWiring::ApplicationWiring()
    : m_queue(std::make_unique<MainThreadQueue>()), m_bridge(std::make_unique<MainThreadBridge>(*m_queue, this)),
      m_saved(std::make_unique<Saved>())
{
    AssertMainThread("ApplicationWiring");
    m_queue->SetModalProbe(&ModalFrame::MessageBoxUp);
    ModalFrame::SetAfterClose([q = m_queue.get()] { q->ResumeAfterModal(); });
    SetMonitorBridge(m_bridge.get());

    auto& env = settings::ConfigEnv();
    m_saved->preferencesUnavailable = env.preferencesUnavailable;
    // Told once a run: every later save (the shutdown's too) would only say it again.
    env.preferencesUnavailable = [saved = m_saved.get()](QVResult code) {
        if (std::exchange(saved->preferencesTold, true))
            return;
        const std::string help = "AlertFailToGetDataFileURL";
        const std::string text =
            SettingsFolderTroubleText(code).value_or(TextWithCode(LocalizedString("FailToGetDataFile"), code));
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "preferencesUnavailable", code, text.c_str());
        MsgNotifyHasHelp(LocalizedString("KyrQvMon"), text, &help);
    };
    // The main thread never waits for the settings to reach the disk: the store's writer
    // thread writes them, and tells from there what it could not write.
    settings::PreferencesDomain::WriteBehind(true);
    settings::PreferencesDomain::SetUnwrittenNotice([](const std::filesystem::path&, int) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { TellSettingsNotSaved(); }, Qt::QueuedConnection);
    });

    if (RegistHelpBook() != 0)
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "RegistHelpBook", uint32_t(-50), "The help pages are missing");
}

void ApplicationWiring::attach(QVMainController& main)
{
    // A command posted before the road was built, or after it went, has no one to act on it.
    m_bridge->SetCommandEventHandler([&main](uint32_t code) {
        if (main.constructed())
            main.scan().sendCommondToMonitor(code);
    });
}

void ApplicationWiring::detach()
{
    m_bridge->SetCommandEventHandler(nullptr);
}

ApplicationWiring::~ApplicationWiring()
{
    detach();
    // What is on its way to the disk gets there before the application is gone.
    settings::PreferencesDomain::WriteBehind(false);
    settings::PreferencesDomain::FinishWrites(kFinalSettingsWrite);
    settings::PreferencesDomain::SetUnwrittenNotice(nullptr);
    settings::ConfigEnv().preferencesUnavailable = m_saved->preferencesUnavailable;
    if (GetMonitorBridge() == m_bridge.get())
        SetMonitorBridge(nullptr);
    ModalFrame::SetAfterClose(nullptr);
}

} // namespace qv::app
