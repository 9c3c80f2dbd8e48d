// The settings domain file as a damaged disk, an older version or another program may
// leave it: the store opens it, every key is read back through the routing of both
// families, the store is saved and opened again. Nothing may crash, and a domain that the
// store saved must open again without being reset.
#include <cstdint>
#include <cstdlib>

#include "SettingsFuzzSetup.h"
#include "settings/NConfigMethods.h"

using qv::settings::NConfigMethods;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::SetUpSettingsStore();
    // The viewer list is searched afresh at every settings reset (a hundred times an
    // open); it does not depend on the domain and app_lists_fuzz covers it.
    qv::settings::ConfigEnv().getPredefApps = [] { return qv::settings::QVPredefApps{}; };
    return 0;
}

namespace {

void ReadEveryKey()
{
    for (uint32_t key = 0; key <= 135; ++key) {
        long v = 0;
        NConfigMethods::GetConfig(key, &v);
        std::optional<std::string> s;
        NConfigMethods::GetConfig(key, &s);
    }
    long format = 0;
    NConfigMethods::GetFileFormatConfig(&format);
    for (long n = 0; n < NConfigMethods::GetConfigSettingCount(); ++n) {
        std::optional<std::string> name;
        NConfigMethods::GetConfigAtIndex(n, 43, &name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qv::fuzz::StoreDomain(data, size);
    const bool eScan = size % 2 == 1; // both modes, without spending an input byte
    if (NConfigMethods::OpenConfig(32, eScan) != 0)
        return 0;
    ReadEveryKey();
    NConfigMethods::ChangeConfigWithDevice(40);
    ReadEveryKey();
    uint8_t type = 0;
    NConfigMethods::GetDeviceType(&type);
    const bool saved = NConfigMethods::SaveConfig() == 0;
    NConfigMethods::CloseConfig();
    if (NConfigMethods::OpenConfig(32, eScan) != 0)
        std::abort();
    if (saved && qv::settings::gbNeedAddDefaultSetting)
        std::abort(); // what the store saved did not read back
    NConfigMethods::CloseConfig();
    return 0;
}
