// Profiles on disk for the profile-area and profile-manager tests: named profiles of device
// type 32, each with a settings folder holding one file, and the stored names read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppSettingFiles.h"

namespace qv::test {

// The settings folder of that name under the settings root, with one file "f.plist".
inline std::filesystem::path MakeSettingsFolder(const std::string& name)
{
    const std::filesystem::path folder = *settings::getAppSettingsFolderPrefix() / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "f.plist") << name;
    return folder;
}

// Appends profiles (names[i] with folder "1000<i>") to the stored sheet-fed family.
inline void StoreProfiles(const std::vector<std::string>& names, bool folders = true)
{
    using settings::NConfigMethods;
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    for (const std::string& n : names) {
        const long k = NConfigMethods::GetConfigSettingCount();
        ASSERT_EQ(NConfigMethods::AddConfigSettingAtIndex(32, k, n), 0u) << n;
        if (folders) {
            const std::string folder = "1000" + std::to_string(k);
            MakeSettingsFolder(folder);
            NConfigMethods::SetConfigAtIndex(k, settings::kAppSettingsFolder, folder);
        }
    }
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
}

// The names of the open store's profiles, profile 0 first.
inline std::vector<std::string> OpenProfileNames()
{
    std::vector<std::string> names;
    for (long i = 0; i < settings::NConfigMethods::GetConfigSettingCount(); ++i) {
        std::optional<std::string> n;
        settings::NConfigMethods::GetConfigAtIndex(i, settings::kSettingName, &n);
        names.push_back(n.value_or("?"));
    }
    return names;
}

// The same from the stored file (the store is opened and closed for it).
inline std::vector<std::string> StoredProfileNames()
{
    settings::NConfigMethods::CloseConfig();
    EXPECT_EQ(settings::NConfigMethods::OpenConfig(32, false), 0u);
    std::vector<std::string> names = OpenProfileNames();
    settings::NConfigMethods::CloseConfig();
    return names;
}

} // namespace qv::test
