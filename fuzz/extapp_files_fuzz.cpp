// An extension application's information file and registration file, both written by
// another program: the bytes are the information file of an installed application,
// read by both readers in normal and eScan mode with every key read back, and its label;
// then the same bytes are its registration file in the user's registration folder and
// the registry is refreshed. Nothing may crash.
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "SettingsFuzzSetup.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppLabel.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/extapp/NExtAppConfigMethods.h"

using namespace qv::settings;
namespace fs = std::filesystem;

namespace {

const std::string kBundleId = "com.example.fuzzed";

fs::path App()
{
    return qv::fuzz::FuzzHome() / "Apps" / (kBundleId + ".app");
}

fs::path InfoFile()
{
    return App() / "Contents/QuorvaneInfo.plist";
}

void WriteBytes(const fs::path& file, const uint8_t* data, size_t size)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (size && ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::SetUpSettingsStore();
    fs::create_directories(App() / "Contents");
    qv::platform::WritePlistFileAtomic(
        App() / "Contents/Info.plist",
        qv::platform::PlistValue(qv::platform::PlistDictionary{{"CFBundleIdentifier", qv::platform::PlistValue(kBundleId)}}));
    ExtAppServices().findApplication = [](const std::string& id, int* code) -> std::optional<fs::path> {
        const bool ours = id == kBundleId;
        if (code)
            *code = ours ? 0 : kApplicationNotFound;
        return ours ? std::optional<fs::path>(App()) : std::nullopt;
    };
    ExtAppServices().findViewer = [](long) { return std::optional<QVFoundViewer>(); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteBytes(InfoFile(), data, size);
    for (bool objectReader : {false, true})
        for (bool eScan : {false, true}) {
            qv::platform::PlistDictionary loaded;
            if (LoadExtAppInfoFile(InfoFile(), {objectReader, eScan, 0}, loaded) != 0)
                continue;
            for (int key = 0; key <= 100; ++key) {
                long v = 0;
                ExtAppGetIntConfig(&loaded, key, objectReader, &v);
                ExtAppGetStringConfig(&loaded, key, objectReader, false);
            }
        }
    if (NExtAppConfigMethods::OpenConfig(InfoFile(), false) == 0) {
        for (int key = 0; key <= 100; ++key) {
            long v = 0;
            NExtAppConfigMethods::GetConfig(key, &v);
            NExtAppConfigMethods::GetConfig(key);
        }
        NExtAppConfigMethods::CloseConfig();
    }
    std::string label;
    ExtAppGetLabel(App().string(), "/Contents/QuorvaneInfo.plist", &label, false);

    // The same bytes as its registration file, refreshed into a fresh store.
    qv::fuzz::ClearPreferences();
    const fs::path folder = UserRegistrationFolder();
    fs::create_directories(folder);
    WriteBytes(folder / (kBundleId + ".reg.plist"), data, size);
    if (NConfigMethods::OpenConfig(32, false) == 0) {
        int next = 0;
        autoAddExtApp(0, &next);
        NConfigMethods::CloseConfig();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
