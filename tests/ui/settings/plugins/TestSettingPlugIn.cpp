// A setting plug-in of an extension application for the tests: its entry "OpenTestSettings"
// opens a pretend window; TestSettingPlugInFinish posts the notification its window would
// post when the user is done. "FailTestSettings" is an entry that does not open.
#include <atomic>

#include "ui/settings/SettingsPlugInInterface.h"

namespace {

std::atomic<int> g_opened{0}, g_closed{0};
const QVPlugInHost* g_host = nullptr;

void Close(void*) { ++g_closed; }

QVPlugInWindow g_window{nullptr, &Close};

} // namespace

extern "C" {

__attribute__((visibility("default"))) int OpenTestSettings(QVPlugInWindow** window, const QVPlugInHost* host)
{
    if (!window || !host)
        return 1;
    g_host = host;
    *window = &g_window;
    ++g_opened;
    return 0;
}

__attribute__((visibility("default"))) int FailTestSettings(QVPlugInWindow**, const QVPlugInHost*) { return 5; }

__attribute__((visibility("default"))) void TestSettingPlugInFinish()
{
    if (g_host)
        g_host->postNotification(g_host->context, "NotificationFromSetting", nullptr);
}

__attribute__((visibility("default"))) int TestSettingPlugInOpened() { return g_opened; }
__attribute__((visibility("default"))) int TestSettingPlugInClosed() { return g_closed; }

}
