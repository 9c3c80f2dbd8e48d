// What a window that shows devices does when the connected scanners change. A window of ui/
// that shows devices also derives from this; the coordinator asks its windows for it, so a
// window without it simply is not refreshed. Main thread.
#pragma once

namespace qv::app {

class DeviceChangeAwareWindow {
public:
    virtual ~DeviceChangeAwareWindow() = default;
    // Settings windows: getSelectDeviceType / setSelectDeviceType: / updateForDeviceChange.
    // The continue-scan window: updateLayoutForDeviceChange. The About window: setDeviceType:.
    // The profile manager: updateSelectDeviceMenu.
    virtual int selectedDeviceType() const { return -1; }
    virtual void setSelectDeviceType(int type) { (void)type; }
    virtual void updateForDeviceChange() {}
    virtual void setDeviceType(int type) { (void)type; }
    virtual void updateSelectDeviceMenu() {}
};

} // namespace qv::app
