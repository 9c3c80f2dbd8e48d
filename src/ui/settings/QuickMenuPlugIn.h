// The Quick Menu settings plug-in as the application tab uses it: the shared object
// "QVForSmartQM.so" among the bundle's plug-ins, one instance of it made through its
// C interface, and its four calls. Main thread.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/plist/PlistValue.h"
#include "ui/settings/PlugInLibrary.h"

namespace qv::ui {

inline constexpr const char* kQuickMenuPlugIn = "Contents/PlugIns/QVForSmartQM.so";

class QuickMenuPlugIn {
public:
    // Loads the library and makes its instance; null when either fails.
    static std::unique_ptr<QuickMenuPlugIn> Load(const std::filesystem::path& file);
    ~QuickMenuPlugIn();
    QuickMenuPlugIn(const QuickMenuPlugIn&) = delete;
    QuickMenuPlugIn& operator=(const QuickMenuPlugIn&) = delete;

    int runAppListWndForManager(const platform::PlistDictionary& arguments);
    int runCustSettingWndForManager(const platform::PlistDictionary& arguments);
    bool isChildWndOpen() const;
    void setChildWndFront();

private:
    QuickMenuPlugIn() = default;
    PlugInLibrary m_library;
    void* m_instance = nullptr;
    QVForSmartQMDestroyFn m_destroy = nullptr;
    QVForSmartQMRunFn m_runAppList = nullptr;
    QVForSmartQMRunFn m_runCustSetting = nullptr;
    QVForSmartQMIsChildOpenFn m_isChildOpen = nullptr;
    QVForSmartQMSetChildFrontFn m_setChildFront = nullptr;
};

} // namespace qv::ui
