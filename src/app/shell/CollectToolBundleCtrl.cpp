/*
 * Resolves the plug-in's function when the shared instance is fetched, then passes it records as
 * XML text.
 */
#include "app/shell/CollectToolBundleCtrl.h"

#include <dlfcn.h>

#include "core/apps/BundlePaths.h"

namespace qv::app {

CollectToolBundleCtrl& CollectToolBundleCtrl::shareBundleController()
{
    static CollectToolBundleCtrl shared;
    std::lock_guard lock(shared.m_mutex);
    if (!shared.m_write)
        shared.Load();
    return shared;
}

// Runs with m_mutex held; a failed dlopen is retried at the next fetch, while an open handle is
// reused.
void CollectToolBundleCtrl::Load()
{
    if (!m_handle)
        m_handle = ::dlopen(BundleFile(kCollectInfoLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle)
        m_write = reinterpret_cast<QVWriteExtAppInfoFn>(::dlsym(m_handle, kCollectInfoSymbol));
}

bool CollectToolBundleCtrl::loaded()
{
    std::lock_guard lock(m_mutex);
    return m_write != nullptr;
}

void CollectToolBundleCtrl::writeExtAppInfoWithDevice(const platform::PlistValue& record)
{
    // Held through the plug-in's call, so records go in one at a time.
    std::lock_guard lock(m_mutex);
    if (m_write)
        m_write(record.toXml().c_str());
}

} // namespace qv::app
