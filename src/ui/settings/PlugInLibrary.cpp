/*
 * Holds one dlopen handle that moves between objects and is closed by the last holder, and
 * supplies the host table through which plug-ins post. A failed load is logged and leaves the
 * handle null, which symbol() answers with null. Posting parses the plug-in's XML into a
 * dictionary and hands it to the notification centre under the given name.
 */
#include "ui/settings/PlugInLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "core/log/ConsoleLog.h"
#include "core/services/LocalNotificationCenter.h"
#include "platform/plist/PlistValue.h"

namespace qv::ui {

PlugInLibrary::PlugInLibrary(const std::filesystem::path& file)
{
    // RTLD_LOCAL: two plug-ins may export the same names.
    m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
    if (!m_handle)
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, (std::string("dlopen failed: ") + ::dlerror()).c_str());
}

PlugInLibrary::~PlugInLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

PlugInLibrary::PlugInLibrary(PlugInLibrary&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

PlugInLibrary& PlugInLibrary::operator=(PlugInLibrary&& other) noexcept
{
    // Moving an object onto itself would otherwise close the handle and then keep it.
    if (this != &other) {
        if (m_handle)
            ::dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void* PlugInLibrary::symbol(const std::string& name) const
{
    return m_handle ? ::dlsym(m_handle, name.c_str()) : nullptr;
}

namespace {

void PostFromPlugIn(void*, const char* name, const char* userInfoXml)
{
    if (!name)
        return;
    platform::PlistDictionary info;
    if (userInfoXml)
        if (auto v = platform::PlistValue::fromXml(userInfoXml); v && v->dictionary())
            info = *v->dictionary();
    LocalNotificationCenter::Default().post(name, info);
}

const QVPlugInHost kHost{nullptr, &PostFromPlugIn};

} // namespace

const QVPlugInHost* LocalCenterPlugInHost() { return &kHost; }

} // namespace qv::ui
