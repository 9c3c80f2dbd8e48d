// A Quick Menu settings plug-in for the tests: it keeps the arguments of its last window,
// counts as having a window open until the test closes it with the user information the
// real plug-in would post, and answers the front request.
#include <string>

#include "ui/settings/SettingsPlugInInterface.h"

namespace {

struct Instance {
    const QVPlugInHost* host = nullptr;
    bool open = false;
    int fronted = 0;
};

Instance* g_last = nullptr;
std::string g_arguments;
int g_mode = 0;

int Run(void* instance, const char* argumentsXml, int mode)
{
    auto* i = static_cast<Instance*>(instance);
    g_arguments = argumentsXml ? argumentsXml : "";
    g_mode = mode;
    i->open = true;
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* QVForSmartQMCreate(const QVPlugInHost* host)
{
    g_last = new Instance{host};
    return g_last;
}

__attribute__((visibility("default"))) void QVForSmartQMDestroy(void* instance)
{
    if (g_last == instance)
        g_last = nullptr;
    delete static_cast<Instance*>(instance);
}

__attribute__((visibility("default"))) int runAppListWndForManager(void* instance, const char* xml) { return Run(instance, xml, 2); }
__attribute__((visibility("default"))) int runCustSettingWndForManager(void* instance, const char* xml) { return Run(instance, xml, 1); }
__attribute__((visibility("default"))) int isChildWndOpen(void* instance) { return static_cast<Instance*>(instance)->open; }
__attribute__((visibility("default"))) void setChildWndFront(void* instance) { ++static_cast<Instance*>(instance)->fronted; }

// The test's side.
__attribute__((visibility("default"))) const char* TestQuickMenuArguments() { return g_arguments.c_str(); }
__attribute__((visibility("default"))) int TestQuickMenuMode() { return g_mode; }
__attribute__((visibility("default"))) int TestQuickMenuFronted() { return g_last ? g_last->fronted : -1; }
__attribute__((visibility("default"))) void TestQuickMenuClose(const char* name, const char* userInfoXml)
{
    if (!g_last)
        return;
    g_last->open = false;
    g_last->host->postNotification(g_last->host->context, name, userInfoXml);
}

}
