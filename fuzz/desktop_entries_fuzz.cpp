// Desktop entries as the application reads them: an application's entry among the
// desktop's applications (by path, by id and by name) and a login item in the autostart
// folder. The entries are written by other programs and by the user. Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFile.h"
#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/LoginItems.h"

using namespace qv::platform;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::FuzzHome(); // before GIO reads the folders of the environment
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto home = qv::fuzz::FuzzHome();
    const auto entry =
        qv::fuzz::WriteInputFile(home / "home/.local/share/applications/qvfuzz.desktop", data, size);
    qv::fuzz::WriteInputFile(AutostartFolder() / "qvfuzz.desktop", data, size);
    ApplicationRecord record;
    (void)ApplicationAtPath(entry, record);
    (void)FindApplicationById("qvfuzz.desktop", record);
    (void)FindApplicationByName("qvfuzz", record);
    (void)ApplicationVersionAtPath(entry);
    std::vector<LoginItem> items;
    if (ReadLoginItems(items) && items.size() > 1)
        std::abort(); // one entry in the folder gives one item at most
    return 0;
}
