/*
 * Loads the plug-in's shared object, looks up its C functions by name and forwards the calls to
 * one instance made with them. Load() gives an object only when both the library and the instance
 * exist. The remaining functions may be absent, and each call then has a fallback.
 */
#include "ui/settings/QuickMenuPlugIn.h"

namespace qv::ui {
namespace {

// The cast is unchecked: Fn must match the signature that the library exports under this name.
template <class Fn>
Fn Symbol(const PlugInLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.symbol(name));
}

// Arguments cross the C interface as property-list XML. The text lives only until run returns; -1
// means the function is absent.
int Run(QVForSmartQMRunFn run, void* instance, const platform::PlistDictionary& arguments)
{
    if (!run)
        return -1;
    const std::string xml = platform::PlistValue(arguments).toXml();
    return run(instance, xml.c_str());
}

} // namespace

std::unique_ptr<QuickMenuPlugIn> QuickMenuPlugIn::Load(const std::filesystem::path& file)
{
    std::unique_ptr<QuickMenuPlugIn> p(new QuickMenuPlugIn);
    p->m_library = PlugInLibrary(file);
    if (!p->m_library.loaded())
        return nullptr;
    auto create = Symbol<QVForSmartQMCreateFn>(p->m_library, QV_SMARTQM_CREATE);
    p->m_destroy = Symbol<QVForSmartQMDestroyFn>(p->m_library, QV_SMARTQM_DESTROY);
    p->m_runAppList = Symbol<QVForSmartQMRunFn>(p->m_library, QV_SMARTQM_RUN_APP_LIST);
    p->m_runCustSetting = Symbol<QVForSmartQMRunFn>(p->m_library, QV_SMARTQM_RUN_CUST_SETTING);
    p->m_isChildOpen = Symbol<QVForSmartQMIsChildOpenFn>(p->m_library, QV_SMARTQM_IS_CHILD_OPEN);
    p->m_setChildFront = Symbol<QVForSmartQMSetChildFrontFn>(p->m_library, QV_SMARTQM_SET_CHILD_FRONT);
    // Only the create function is required.
    if (!create)
        return nullptr;
    p->m_instance = create(LocalCenterPlugInHost());
    if (!p->m_instance)
        return nullptr;
    return p;
}

// The body runs before m_library is destroyed, so the destroy function is called while its library
// is still held.
QuickMenuPlugIn::~QuickMenuPlugIn()
{
    if (m_instance && m_destroy)
        m_destroy(m_instance);
}

int QuickMenuPlugIn::runAppListWndForManager(const platform::PlistDictionary& arguments)
{
    return Run(m_runAppList, m_instance, arguments);
}

int QuickMenuPlugIn::runCustSettingWndForManager(const platform::PlistDictionary& arguments)
{
    return Run(m_runCustSetting, m_instance, arguments);
}

bool QuickMenuPlugIn::isChildWndOpen() const { return m_isChildOpen && m_isChildOpen(m_instance) != 0; }

void QuickMenuPlugIn::setChildWndFront()
{
    if (m_setChildFront)
        m_setChildFront(m_instance);
}

} // namespace qv::ui
