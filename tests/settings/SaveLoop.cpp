// Saves the settings over and over until it is killed, for the settings test that kills
// saves at random moments. A program of its own, started afresh: a child forked from the
// test's process would inherit the locks of its other threads (the desktop's application
// lookups start one), and a save that needs one of them waits forever.
//
// Usage: qv_test_save_loop FD — writes one byte to FD once the first saves are done. HOME
// and the XDG folders come from the test.
#include <cstdlib>
#include <unistd.h>

#include "StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistValue;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int ready = std::atoi(argv[1]);
    qv::test::StoreUIController ui;
    ResetConfigEnvironment();
    PreferencesDomain::Application().DiscardPending();
    auto& env = ConfigEnv();
    env.getLangId = [] { return 0; };
    env.setLangId = [](int) {};
    qv::g_pUIController = &ui;
    dwTrcOnOffFlg = 0;
    if (NConfigMethods::OpenConfig(32, false) != 0)
        return 1;
    for (long i = 0;; ++i) {
        // Growing lists make each save write a different amount; the resolution follows
        // the list's length, so a file mixing two saves shows.
        PlistArray list(static_cast<size_t>(i % 300), PlistValue("entry"));
        NConfigMethods::SetConfigObject(kApplicationList, PlistValue(list), gPropertyListJ2XXX);
        NConfigMethods::SetConfig(kResolutions, 1 + i % 5);
        NConfigMethods::SaveConfig();
        if (i == 3) {
            const char c = 1;
            if (write(ready, &c, 1) != 1)
                return 1;
            close(ready);
        }
    }
}
