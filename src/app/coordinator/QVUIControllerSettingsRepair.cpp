// Start-up repairs of the application-wide device-type and install settings that older
// versions left behind or a fresh installation lacks, and the carrier sheet's custom sizes
// taken over from their own domain.
#include "app/tray/MenuControllerPort.h"
#include "app/coordinator/QVUIController.h"
#include "core/log/ConsoleLog.h"
#include "core/services/ShellGlobals.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PreferencesDomain.h"
#include "settings/QVMainConfig.h"
#include "settings/unit/UnitConfig.h"

namespace qv::app {
namespace {

enum Key : long {
    kDeviceType = 94,
    kLastConnectedDevices = 95,
    kMainDeviceSeries = 101,
    kLatestUsedDevice = 102,
    kConnectedJ2XXX = 103,
    kConnectedHW400 = 104,
    kEScanConnectedJ2XXX = 105,
    kEScanConnectedHW400 = 106,
    kPlistVersion = 120,
    kCSCustomPagesizes = 125,
    kJ2XXXSupportEScan = 132,
    kHW400SupportEScan = 133,
};

bool IsValidDeviceType(long t)
{
    return (t >= 0 && t <= 2) || (t >= 10 && t <= 16) || (t >= 20 && t <= 23) || (t >= 30 && t <= 32) || t == 40;
}

bool IsEScanCapable(long t) { return t == 14 || (t >= 16 && t <= 19) || t == 23 || t == 30 || (t >= 32 && t <= 255); }

long DefaultDeviceType()
{
    auto& env = settings::ConfigEnv();
    return env.defaultDeviceType ? env.defaultDeviceType() : 0;
}

// "J2XXX Support Escan" or "HW400 Support Escan": created as 0; set to 1 for an eScan-capable
// latest device on a Japanese installation, unless that family's stored connected type says
// it cannot do eScan.
void RepairSupportEScan(settings::QVMainConfig& c, long supportKey, long connectedKey, bool familyIsOverhead)
{
    if (c.readIntValueForKey(supportKey) != -1)
        return;
    c.saveConfigValue(0, supportKey);
    const long latest = c.readIntValueForKey(kLatestUsedDevice);
    const bool latestIsOtherFamily = familyIsOverhead ? latest < 40 : latest >= 40;
    const long connected = c.readIntValueForKey(connectedKey);
    if (latestIsOtherFamily && (connected == -1 || !IsEScanCapable(connected)))
        return;
    if (IsEScanCapable(latest) && !g_bIsEnglishLanguageVersion)
        c.saveConfigValue(1, supportKey);
}

} // namespace

void QVUIController::SettingsRepairs()
{
    settings::QVMainConfig c;
    if (c.openConfig(DefaultDeviceType()) != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "SettingsRepairs", 0, "The application settings cannot be opened");
        return;
    }
    // The repairs reach the file together, in one write when they change anything.
    struct OneWrite {
        OneWrite() { settings::PreferencesDomain::Application().HoldWrites(true); }
        ~OneWrite()
        {
            settings::PreferencesDomain::Application().HoldWrites(false);
            settings::PreferencesDomain::Application().Synchronize();
        }
    } oneWrite;
    // setLastConnectDeviceTypeWhenDeviceChange
    if (!IsValidDeviceType(c.readIntValueForKey(kLastConnectedDevices))) {
        const long type = c.readIntValueForKey(kDeviceType);
        c.saveConfigValue(IsValidDeviceType(type) ? type : DefaultDeviceType(), kLastConnectedDevices);
    }
    if (!IsValidDeviceType(c.readIntValueForKey(kLatestUsedDevice)))
        c.saveConfigValue(c.readIntValueForKey(kLastConnectedDevices), kLatestUsedDevice);
    if (c.readIntValueForKey(kMainDeviceSeries) == -1)
        c.saveConfigValue(c.readIntValueForKey(kLatestUsedDevice) >= 40 ? 1 : 0, kMainDeviceSeries);
    RepairSupportEScan(c, kJ2XXXSupportEScan, kConnectedJ2XXX, false);
    RepairSupportEScan(c, kHW400SupportEScan, kConnectedHW400, true);
    if (m_pMenuController)
        m_pMenuController->updateDockMenuItemsForDevices();

    // doUpdateInstall
    if (c.readIntValueForKey(kDeviceType) == -1) {
        for (long key : {kConnectedJ2XXX, kConnectedHW400, kEScanConnectedJ2XXX, kEScanConnectedHW400})
            c.saveConfigValue(0, key);
    } else {
        if (c.readIntValueForKey(kConnectedJ2XXX) == -1 && c.readIntValueForKey(kConnectedHW400) == -1) {
            const long latest = c.readIntValueForKey(kLatestUsedDevice);
            c.saveConfigValue(latest, latest >= 40 ? kConnectedHW400 : kConnectedJ2XXX);
        }
        for (long key : {kConnectedJ2XXX, kConnectedHW400})
            if (c.readIntValueForKey(key) == -1)
                c.saveConfigValue(0, key);
        if (c.readIntValueForKey(kEScanConnectedJ2XXX) == -1 && c.readIntValueForKey(kEScanConnectedHW400) == -1) {
            if (c.readIntValueForKey(kJ2XXXSupportEScan) == 1)
                c.saveConfigValue(c.readIntValueForKey(kConnectedJ2XXX), kEScanConnectedJ2XXX);
            if (c.readIntValueForKey(kHW400SupportEScan) == 1)
                c.saveConfigValue(c.readIntValueForKey(kConnectedHW400), kEScanConnectedHW400);
        }
        for (long key : {kEScanConnectedJ2XXX, kEScanConnectedHW400})
            if (c.readIntValueForKey(key) == -1)
                c.saveConfigValue(0, key);
    }
    // The carrier sheet's custom sizes live in the page-combining domain: opening it repairs
    // them (missing ids, an old size code) and saves the repairs; the application-wide copy,
    // which every scan writes back into that domain, is filled from it.
    if (settings::UnitConfig::OpenConfig() == 0) {
        if (auto pages = settings::UnitConfig::copyArrayForKey(settings::kUniteCustomPagesizes)) {
            const platform::PlistValue copy(std::move(*pages));
            c.saveObjectConfigValue(&copy, kCSCustomPagesizes);
        }
        settings::UnitConfig::CloseConfig();
    }
    if (c.readObjectValueForKey(kCSCustomPagesizes) == nullptr) {
        const platform::PlistValue empty = platform::PlistValue::MakeArray();
        c.saveObjectConfigValue(&empty, kCSCustomPagesizes);
    }
    c.closeConfig();
}

} // namespace qv::app
