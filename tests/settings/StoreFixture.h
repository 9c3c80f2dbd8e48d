// A temporary home with a fake UI coordinator and a controllable language for the tests
// of the settings store, and helpers to write and read the stored domain.
#pragma once

#include <map>

#include "core/log/Log.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/Folders.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "support/TempHome.h"

namespace qv::test {

// Keeps its answers in plain public fields, so a test changes a field and the next call sees it.
// Two calls work as a pair: what saveIntValueForMainConfigValue puts into mainConfig is what
// readIntValueFromMainConfigWithKey gives back, with -1 for a key that was not written.
class StoreUIController : public QVUIControllerServices {
public:
    int getScanIntValueWithType(int kind) override { return kind == 1 ? hardwareType : -1; }
    void setWindowTypeWhenWindowOpen(int) override {}
    int readIntValueFromMainConfigWithKey(int key) override
    {
        // Looked up with find, since operator[] would insert a zero for an unknown key and hide
        // the -1 answer.
        auto it = mainConfig.find(key);
        return it == mainConfig.end() ? -1 : it->second;
    }
    void saveIntValueForMainConfigValue(int value, int key) override { mainConfig[key] = value; }
    bool isRegisterByExtApp() override { return registeredByExtApp; }
    // Accepts 0 and the range 100 to 199 with both ends included: 150 gives 1, 200 gives 0.
    long checkAppWhetherSupportEScan(long id) override { return id == 0 || (id >= 100 && id <= 199) ? 1 : 0; }
    int getQvCloudMode() override { return 0; }
    bool quickMenuOn() override { return qmOn; }
    int quickMenuPreset() override { return qmPreset; }
    void setAppExitError(bool v) override { appExitError = v; }
    int32_t latestCustomPageID(bool) override { return 0; }
    void setLatestCustomPageID(bool, int32_t) override {}

    int hardwareType = 32;
    std::map<int, int> mainConfig{{103, 32}};
    bool registeredByExtApp = false;
    bool qmOn = false;
    int qmPreset = 0;
    bool appExitError = false;
};

class StoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        settings::ResetConfigEnvironment();
        settings::PreferencesDomain::Application().DiscardPending();
        auto& env = settings::ConfigEnv();
        // Reads lang at each call, so a test can switch language midway. The captured pointer is
        // why TearDown resets the environment before the fixture goes away.
        env.getLangId = [this] { return lang; };
        env.setLangId = [](int) {};
        g_pUIController = &ui;
        // exchange fetches the old mask and clears it in one step; TearDown puts the old mask
        // back.
        m_savedTraceMask = dwTrcOnOffFlg.exchange(0); // no trace ring in these tests
    }
    void TearDown() override
    {
        // The store is closed while g_pUIController still points at ui; the pointer is cleared
        // afterwards, before ui is destroyed with the fixture.
        settings::NConfigMethods::CloseConfig();
        g_pUIController = nullptr;
        settings::ResetConfigEnvironment();
        dwTrcOnOffFlg = m_savedTraceMask;
    }

    static std::filesystem::path DomainFile() { return platform::PreferencesFile(platform::kApplicationId); }
    // Reads the file rather than the open store, so a test sees what was really saved.
    static platform::PlistValue Stored()
    {
        platform::PlistValue v;
        platform::ReadPlistFile(DomainFile(), v);
        return v;
    }
    static void Store(const platform::PlistValue& domain)
    {
        platform::EnsureFolder(DomainFile().parent_path());
        ASSERT_EQ(platform::WritePlistFileAtomic(DomainFile(), domain), platform::PlistFileError::None);
    }
    // Stores a device-type-32 domain of the current version holding stored, and opens it.
    static void OpenStored(platform::PlistDictionary stored = {})
    {
        // The order matters: close the old store, replace the file, drop what the domain still
        // holds in memory, then open. The two keys set here overwrite any the caller passed.
        settings::NConfigMethods::CloseConfig();
        stored["Device Type"] = platform::PlistValue(32);
        stored["Plist Version"] = platform::PlistValue(6340);
        Store(platform::PlistValue(stored));
        settings::PreferencesDomain::Application().DiscardPending();
        ASSERT_EQ(settings::NConfigMethods::OpenConfig(32, false), 0u);
    }
    static long Int(uint32_t key)
    {
        // Starts at -999 so that a read which leaves v alone cannot pass for a stored 0.
        long v = -999;
        settings::NConfigMethods::GetConfig(key, &v);
        return v;
    }
    // A null dictionary, an absent name and a value that is not a number all give -999, so the
    // result of find can be passed in unchecked.
    static long IntIn(const platform::PlistValue* d, const char* name)
    {
        const platform::PlistValue* v = d ? d->find(name) : nullptr;
        return v && v->isNumber() ? static_cast<long>(*v->integer()) : -999;
    }

    StoreUIController ui;
    int lang = 0;
    uint32_t m_savedTraceMask = 0;
};

} // namespace qv::test
