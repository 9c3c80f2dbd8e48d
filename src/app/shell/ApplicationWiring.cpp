#include "app/shell/ApplicationWiring.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMessageBox>
#include <QPointer>

#include <cerrno>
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
#include "app/windows/QVAlert.h"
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

} // namespace

struct ApplicationWiring::Saved {
    std::function<void(QVResult)> preferencesUnavailable;
    bool preferencesTold = false;
    // What the store's writer tells arrives through here: nothing of it once the wiring is gone.
    QObject notices;
    // The writer's notices still up; they go with the application.
    QPointer<QMessageBox> waitingNotice, failedNotice;
    ~Saved()
    {
        delete waitingNotice.data();
        delete failedNotice.data();
    }

    // Settings changes the store's writer could not write, on the main thread. The notice is
    // left up beside whatever runs: a scan goes on and its files are written while it is up.
    // Changes waiting for another process's lock are saved once it lets go; changes whose
    // write failed are told with the store's message, once a run as any failed save.
    void tellNotSaved(int error)
    {
        const std::string title = LocalizedString("KyrQvMon");
        const std::string help = "AlertFailToGetDataFileURL";
        if (error == EWOULDBLOCK) {
            if (!waitingNotice)
                waitingNotice =
                    QVAlert::showNotice(title, LocalizedString("SettingsWaitForTheFile"), &help, AlertStyle::Warning);
            return;
        }
        if (std::exchange(preferencesTold, true))
            return;
        const std::string text = SettingsFolderTroubleText(kQVErrConfigGeneral)
                                     .value_or(TextWithCode(LocalizedString("FailToGetDataFile"), kQVErrConfigGeneral));
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "preferencesUnavailable", kQVErrConfigGeneral, text.c_str());
        failedNotice = QVAlert::showNotice(title, text, &help, AlertStyle::Critical);
    }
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
    settings::PreferencesDomain::SetUnwrittenNotice([saved = m_saved.get()](const std::filesystem::path&, int error) {
        QMetaObject::invokeMethod(
            &saved->notices, [saved, error] { saved->tellNotSaved(error); }, Qt::QueuedConnection);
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
