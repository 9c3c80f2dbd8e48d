/*
 * Maps notification names to four-character command codes and records, for each, which bridges may
 * carry it and who observes it. One constant table answers the lookups in both directions, and a
 * second, smaller one names device errors by their numeric code. ModalGateActionFor() combines the
 * two to decide whether a notification that arrives under a modal box is delivered, deferred or
 * dropped. Nothing here changes at run time, so the views and pointers handed out stay valid for
 * the life of the program.
 */
#include "app/bridge/CommandCodes.h"

#include <array>

#include "core/services/MonitorBridge.h"

namespace qv::app {
namespace {

// Short aliases that keep the table rows narrow. Bridge flags are combined with | and tested with
// &, while a row has exactly one observer.
constexpr uint8_t P = kBridgePlain, U = kBridgeUserInfo, N = kBridgeNoCoalescing;
constexpr CommandObserver D = CommandObserver::Dispatcher, O = CommandObserver::Own, X = CommandObserver::Nobody;

// Lookups take the first match, so codes and names must each stay unique; "vosf" and "vofs" differ
// only in the order of their last two letters. Names are compared exactly, with case, spaces and
// spelling as they stand. The array size must follow the number of rows: too many do not compile,
// too few leave empty rows at the end.
constexpr std::array<CommandCode, 48> kTable{{
    {FourCC("dvcg"), "DevChange", P, D},
    {FourCC("deas"), "DevSleep", U | P, D},
    {FourCC("dbas"), "DevBatterySleep", U | P, D},
    {FourCC("sclk"), "ScanClick", U, D},
    {FourCC("sccs"), "J2180SeriesContinueScan", U, D},
    {FourCC("soer"), "OcurError", P, D},
    {FourCC("ussc"), "kUpdateScanSheetCount", P, D},
    {FourCC("udss"), "UpdateScanStatus", P, D},
    {FourCC("sssc"), "StatusScanning", P, D},
    {FourCC("ssih"), "StatusImageHandling", P, D},
    {FourCC("qvcs"), "StatusCarrierSheet", P, D},
    {FourCC("ssas"), "StatusAppStarting", P, D},
    {FourCC("scfn"), "ScanFinish", P, D},
    {FourCC("sccl"), "ScanCancel", P, D},
    {FourCC("baip"), "ScanButtonAtImageProcessing", P, D},
    {FourCC("bacs"), "ScanButtonAtContinueScanWndOpenning", P, D},
    {FourCC("bapo"), "ScanButtonAtPaperOut", P, D},
    {FourCC("Stop"), "CancelDoSearchablePDF", P, D},
    {FourCC("Comp"), "SearchablePDFDoFinish", P, D},
    {FourCC("InEr"), "SearchablePDFInitError", P, D},
    {FourCC("ThEr"), "CreateSearchablePDFThreadError", P, X},
    {FourCC("ssso"), "ScanPaperOver", P, D},
    {FourCC("Adbc"), "AddDeviceByController", kBridgeNone, D},
    {FourCC("sude"), "TerminateAppWhenUSBError", P, D},
    {FourCC("OnCS"), "Scan on Crop window", U, D},
    {FourCC("LoPa"), "Scan Start and Load Paper", P, D},
    {FourCC("dcms"), "Open Preference Window Notification", P, X},
    {FourCC("soip"), "Set Original Image Preview for W730", U, O},
    {FourCC("tscd"), "Timer Scan Countdown Start", P, D},
    {FourCC("tscp"), "Timer Scan Pause", P, D},
    {FourCC("vcds"), "W730 Scan Countdown Start", P, D},
    {FourCC("vcdc"), "W730 Scan Countdown Canel", P, D},
    {FourCC("vosf"), "Do Scan Finish For OCR", P, D},
    {FourCC("vofs"), "Scan Finish For OCR", P, D},
    {FourCC("rspw"), "RefreshSearchablePDFWindow", N, D},
    {FourCC("asdl"), "AppSettingDidLaunchNotification", U, O},
    {FourCC("asdt"), "AppSettingDidTerminalNotification", U, O},
    {FourCC("oerr"), "OccupyError", P, D},
    {FourCC("ssbc"), "HW400 stop button click", P, D},
    {FourCC("hwws"), "HW400 class1 animation start", P, D},
    {FourCC("hwmc"), "HW400 mekuri scan", U, D},
    {FourCC("wiac"), "WifiAutoConnectedNotification", U, D},
    {FourCC("cbfe"), "HW400 Finish Combine Files", U, D},
    {FourCC("ktbt"), "kT300 Battery Low", U, D},
    {FourCC("rewi"), "Refresh Wifi Item", P, D},
    {FourCC("upde"), "Update Dock Elements", P, D},
    {FourCC("dcoc"), "Device Change Occupy", U, D},
    {FourCC("ulpm"), "User Login Pop Message", P, D},
}};

struct DeviceError {
    uint32_t code;
    std::string_view name;
};
// Three codes share the name DeviceIsUsed, so a name cannot be turned back into one code. None of
// these names appears in kTable, and ModalGateActionFor relies on that to tell errors from
// commands.
constexpr std::array<DeviceError, 5> kDeviceErrors{{
    {0xD0010002, "MultiDeviceConnect"},
    {0xD00400A0, "DeviceTimeOut"},
    {0xD00400A1, "DeviceIsUsed"},
    {0xD00400A3, "DeviceIsUsed"},
    {0xD00400A5, "DeviceIsUsed"},
}};

} // namespace

std::span<const CommandCode> CommandCodeTable() { return kTable; }

// An unknown name gives 0, which FindCommandCode turns into null, so the two calls can be chained
// without a check between them.
uint32_t GetCommandIDFromNotificationName(std::string_view name)
{
    for (const CommandCode& c : kTable)
        if (c.name == name)
            return c.code;
    return 0;
}

const CommandCode* FindCommandCode(uint32_t code)
{
    if (code == 0)
        return nullptr;
    for (const CommandCode& c : kTable)
        if (c.code == code)
            return &c;
    return nullptr;
}

// True when the row shares at least one flag with the bridge asked about; an unknown code is
// accepted by none.
bool BridgeAccepts(uint32_t code, CommandBridge bridge)
{
    const CommandCode* c = FindCommandCode(code);
    return c && (c->bridges & bridge) != 0;
}

// Error codes outside the small table give an empty optional, so the caller can tell that no
// notification belongs to them.
std::optional<std::string_view> DeviceErrorNotificationName(uint32_t errorCode)
{
    for (const DeviceError& e : kDeviceErrors)
        if (e.code == errorCode)
            return e.name;
    return std::nullopt;
}

// Goes from name to code to row. A name without a row is either a device error, which is dropped,
// or foreign to this table, which is delivered. For example, DevSleep has the dispatcher as
// observer and carries the plain flag, so it is deferred.
ModalGateAction ModalGateActionFor(std::string_view notificationName)
{
    const CommandCode* c = FindCommandCode(GetCommandIDFromNotificationName(notificationName));
    if (!c) {
        for (const DeviceError& e : kDeviceErrors)
            if (e.name == notificationName)
                return ModalGateAction::Drop; // an error under a box is not shown at all
        return ModalGateAction::Deliver;      // not the dispatcher's: its own observer decides
    }
    // The battery command "ktbt" is let through by name: it belongs to the dispatcher and carries
    // only the user-info flag, so the rule below would drop it.
    if (c->observer == CommandObserver::Own || c->code == FourCC("ktbt"))
        return ModalGateAction::Deliver;
    // Rows observed by nobody get here too; both of them are plain, so they are deferred.
    return (c->bridges & kBridgePlain) ? ModalGateAction::Defer : ModalGateAction::Drop;
}

} // namespace qv::app
