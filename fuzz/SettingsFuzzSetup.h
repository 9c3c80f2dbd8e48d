// Shared set-up of the fuzz targets that open the settings store on a domain file made of
// the input: a private home, the store's host services answered at once (no application
// search, no console lines), and the bytes written as the stored domain.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "FuzzHome.h"
#include "FuzzLog.h"
#include "platform/folders/Folders.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PreferencesDomain.h"

namespace qv::fuzz {

inline void SetUpSettingsStore()
{
    StartFuzzLog();
    std::filesystem::create_directories(platform::PreferencesFolder());
    auto& env = settings::ConfigEnv();
    env.findApplication = [](const std::string&) { return std::optional<std::filesystem::path>(); };
    env.console = [](const char*, const char*, int, QVResult, const std::string&) {};
    env.preferencesUnavailable = [](QVResult) {};
}

// Empties the Preferences folder: no domain, backup or temporary file of the last run.
inline void ClearPreferences()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(platform::PreferencesFolder(), ec))
        std::filesystem::remove(e.path(), ec);
    settings::PreferencesDomain::Application().DiscardPending();
}

// The input becomes the stored domain.
inline void StoreDomain(const uint8_t* data, size_t size)
{
    ClearPreferences();
    const std::filesystem::path file = platform::PreferencesFile(platform::kApplicationId);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (size && ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
}

} // namespace qv::fuzz
