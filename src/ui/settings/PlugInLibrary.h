// A shared object loaded into the process for the settings window (a setting plug-in or the
// Quick Menu settings plug-in), kept loaded as long as this object lives, and the host the
// plug-ins post their notifications through. Main thread.
#pragma once

#include <filesystem>
#include <string>

#include "ui/settings/SettingsPlugInInterface.h"

namespace qv::ui {

class PlugInLibrary {
public:
    PlugInLibrary() = default;
    explicit PlugInLibrary(const std::filesystem::path& file);
    ~PlugInLibrary();
    PlugInLibrary(PlugInLibrary&& other) noexcept;
    PlugInLibrary& operator=(PlugInLibrary&& other) noexcept;
    PlugInLibrary(const PlugInLibrary&) = delete;
    PlugInLibrary& operator=(const PlugInLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // The exported symbol; null when absent or nothing is loaded.
    void* symbol(const std::string& name) const;

private:
    void* m_handle = nullptr;
};

// Posts a plug-in's notifications on the process's LocalNotificationCenter; user
// information that is no property-list dictionary arrives empty.
const QVPlugInHost* LocalCenterPlugInHost();

} // namespace qv::ui
