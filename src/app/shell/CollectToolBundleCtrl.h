// The usage-information plug-in: a shared library in the application's plug-ins folder
// ("CollectInfoBundle.so"), opened once with dlopen, that takes the usage record through
// its exported function. Without the library or the function the record is dropped
// silently. Any thread (loading is serialised).
#pragma once

#include <mutex>

#include "platform/plist/PlistValue.h"

namespace qv::app {

// The plug-in's export: the record as an XML property list.
extern "C" using QVWriteExtAppInfoFn = void (*)(const char* recordXml);
inline constexpr const char* kCollectInfoSymbol = "QVCollectInfoWriteExtAppInfo";
inline constexpr const char* kCollectInfoLibrary = "Contents/PlugIns/CollectInfoBundle.so";

class CollectToolBundleCtrl {
public:
    // shareBundleController: the one instance, loading the plug-in when it is not loaded.
    static CollectToolBundleCtrl& shareBundleController();
    // writeExtAppInfoWithDevice: — hands the record to the plug-in when it has the function.
    void writeExtAppInfoWithDevice(const platform::PlistValue& record);
    bool loaded();

private:
    CollectToolBundleCtrl() = default;
    void Load();

    std::mutex m_mutex;
    void* m_handle = nullptr;
    QVWriteExtAppInfoFn m_write = nullptr; // bundleObj
};

} // namespace qv::app
