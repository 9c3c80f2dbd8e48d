// Whether the firmware-update tool (a sibling application) should run for an attached
// kT900, kT300 or overhead scanner, and its launch with the device type as its one argument.
// The user's skip settings, the one-day rule and, for the battery-powered kT300, the battery
// level decide; the version table is the tool's own information file. Main thread.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>

#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "scan/devices/DeviceLockSupport.h"
#include "scan/devices/FirmwareUpdateCheck.h"
#include "scan/controller/QVScanController.h"

namespace qv {
namespace {

// A missing path, an unreadable file and a file that is not a dictionary all give an empty
// dictionary, so callers need no error path and IntAt falls back to its defaults.
platform::PlistValue ReadOrEmpty(const std::optional<std::filesystem::path>& file)
{
    platform::PlistValue v;
    if (!file || platform::ReadPlistFile(*file, v) != platform::PlistFileError::None || !v.isDictionary())
        return platform::PlistValue::MakeDictionary();
    return v;
}

// A value that is not an integer counts as absent too.
long IntAt(const platform::PlistValue& d, const char* key, long absent)
{
    const platform::PlistValue* v = d.find(key);
    return v && v->integer() ? long(*v->integer()) : absent;
}

bool ValidUtf8(const std::string& s)
{
    // A revision is plain ASCII text; anything that is not UTF-8 is no revision.
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes; 0x80 fits no
        // pattern and gives 0, which is refused.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test keeps the loop below inside the string when a sequence is cut off at the
        // end.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> QVScanController::getKyrQvFirmwareUpdatePlistPath()
{
    const std::filesystem::path support = platform::ApplicationSupportFolder();
    if (support.empty()) {
        ConsoleLogPrint(0, __FILE__, "getKyrQvFirmwareUpdatePlistPath", 0, "Failed to create strUserAppSupportFolder");
        return std::nullopt;
    }
    return support / "KYR/Quorvane/Quorvane Manager/Wizard" / "KyrQvFirmwareUpdate.plist";
}

// Without a wizard settings path the tool is not offered. Otherwise the cheap file checks come
// first and the scanner is asked only when they pass.
bool QVScanController::isLaunchFirmupdateTool(uint16_t productId)
{
    const std::optional<std::filesystem::path> wizard = m_wizardPlistPath ? m_wizardPlistPath() : std::nullopt;
    if (!wizard)
        return false;
    const platform::PlistValue w = ReadOrEmpty(wizard);
    const long skip = IntAt(w, "SkipFirmwareUpdate", 0);
    const bool skipAll = IntAt(w, "SkipFirmwareUpdateAll", 0) == 1;
    const platform::PlistValue state = ReadOrEmpty(getKyrQvFirmwareUpdatePlistPath());
    const bool batteryError = IntAt(state, "Err_Battery_FirmUp", 0) == 1;
    const bool recent = scan::CheckedWithinADay(state, platform::GetClock().WallNow());
    // A battery error lifts the one-day rule: checked three hours ago, the tool stays away, but
    // with Err_Battery_FirmUp at 1 the version check still goes ahead.
    if (skipAll || skip == 1 || (recent && !batteryError))
        return false;
    return isUpdateFirmVersion(productId);
}

// Type 40 is looked for in slot 2, types 16 and 32 in slot 1. Any step that fails, from the
// property read to the tool's information file, answers false, so doubt never starts the tool.
bool QVScanController::isUpdateFirmVersion(uint16_t productId)
{
    const int type = scan::FirmwareDeviceType(productId);
    QVDevCtl* dev = nullptr;
    if (type == 40) {
        dev = m_DeviceCtl2;
        if (!IsDeviceOpen(dev) || dev->m_ucHardWareType != 40)
            return false;
    } else if (type == 16 || type == 32) {
        dev = m_DeviceCtl;
        if (!IsDeviceOpen(dev) || (dev->m_ucHardWareType != 16 && dev->m_ucHardWareType != 32) || isMobileOccupy() ||
            isDeviceQvCloudOccupied())
            return false;
    } else {
        return false;
    }
    QV_PROPVALUE value{};
    if (dev->ReadProps(31, &value) != 0)
        return false;
    const char* text = reinterpret_cast<const char*>(value.bytes);
    // The length is bounded by the buffer because a revision that fills it may have no terminating
    // zero.
    const std::string revision(text, strnlen(text, sizeof value.bytes));
    if (!ValidUtf8(revision))
        return false;
    const std::filesystem::path bundle =
        m_firmwareToolBundle.empty() ? platform::ResourcesFolder() / "KyrQvFirmwareUpdate.app" : m_firmwareToolBundle;
    platform::PlistValue info;
    if (platform::ReadPlistFile(bundle / "Contents/Info.plist", info) != platform::PlistFileError::None)
        return false;
    if (!scan::ToolOffersUpdate(info, type, revision))
        return false;
    return productId == 0x13F4 ? canKT300FirmUpdate() : true;
}

// Above 50 percent the update may run, but a level over 100 is no valid reading and is refused. At
// 50 or below it depends on the last check: level 30 with a check three hours ago gives false,
// without a recent check true.
bool QVScanController::canKT300FirmUpdate()
{
    uint32_t state = 0, level = 0;
    if (getBatteryInfo(&state, &level) != 0)
        return false;
    if (level > 50)
        return level <= 100;
    const platform::PlistValue file = ReadOrEmpty(getKyrQvFirmwareUpdatePlistPath());
    return !scan::CheckedWithinADay(file, platform::GetClock().WallNow());
}

// The result says only whether the tool was started, not how its update went.
bool QVScanController::launchFirmupdateToolResult(uint16_t productId)
{
    // The tool writes its check date and battery error anew for this run.
    if (auto path = getKyrQvFirmwareUpdatePlistPath()) {
        platform::PlistValue state;
        if (platform::ReadPlistFile(*path, state) == platform::PlistFileError::None && state.isDictionary()) {
            // Just these two entries go; the rest of the file is kept. With the old date left in
            // place, isLaunchFirmupdateTool would go on judging by the previous run.
            state.erase("CheckedDate_FirmUp");
            state.erase("Err_Battery_FirmUp");
            platform::WritePlistFileAtomic(*path, state);
        }
    }
    const std::filesystem::path bundle =
        m_firmwareToolBundle.empty() ? platform::ResourcesFolder() / "KyrQvFirmwareUpdate.app" : m_firmwareToolBundle;
    const int type = scan::FirmwareDeviceType(productId);
    // Needs a device object in the slot that belongs to the type; whether it is open was checked
    // earlier by isUpdateFirmVersion.
    if (type < 0 || (type == 40 ? !m_DeviceCtl2.load() : !m_DeviceCtl.load()))
        return false;
    const std::filesystem::path exe = bundle / "Contents/MacOS/KyrQvFirmwareUpdate";
    if (!std::filesystem::exists(exe))
        return false;
    // Started detached, so the tool goes on running when this application quits.
    return QProcess::startDetached(QString::fromStdString(exe.string()),
                                   QStringList{QString::fromStdString(scan::FirmwareToolArgument(productId))});
}

} // namespace qv
