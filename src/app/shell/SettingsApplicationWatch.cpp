/*
 * Identifies a launched application by the process id in its launch record and reports its start
 * and end as notifications carrying that record. LaunchedProcessOf is the base of the other
 * functions, which add whether the process runs and whether it is our child.
 * checkApplicationSettingStatus reports nothing for a process that fails those checks.
 */
#include "app/shell/SettingsApplicationWatch.h"

#include "core/log/ConsoleLog.h"
#include "platform/launch/ProcessLauncher.h"

namespace qv::app {
namespace {

void Log(uint16_t line, const char* text)
{
    ConsoleLogPrint(line, __FILE__, "checkApplicationSettingStatus", 0, text);
}

} // namespace

std::optional<pid_t> LaunchedProcessOf(const UserInfo* record)
{
    if (!record) {
        Log(__LINE__, "dictUserInfo is null");
        return std::nullopt;
    }
    auto high = record->find("NSApplicationProcessSerialNumberHigh");
    auto low = record->find("NSApplicationProcessSerialNumberLow");
    if (high == record->end() || low == record->end() || !high->second.integer() || !low->second.integer()) {
        Log(__LINE__, "ProcessSerialNumber is null");
        return std::nullopt;
    }
    // The two halves form one 64-bit number: high 0 and low 4242 give process 4242. The 32-bit
    // cast keeps a negative low half from spreading its sign over the high one.
    const uint64_t v = uint64_t(*high->second.integer()) << 32 | uint32_t(*low->second.integer());
    // High 1 already makes the number larger than a process id can be, so it names no process.
    if (v == 0 || v > uint64_t(INT32_MAX))
        return std::nullopt;
    return pid_t(v);
}

bool applicationSettingLaunchedByQuorvane(const UserInfo* record)
{
    if (!record) {
        Log(__LINE__, "dictAppInfo is null");
        return false;
    }
    const std::optional<pid_t> pid = LaunchedProcessOf(record);
    if (!pid)
        return false;
    if (!platform::IsProcessRunning(*pid)) {
        Log(__LINE__, "process is finished");
        return false;
    }
    return platform::IsChildOfThisProcess(*pid);
}

bool applicationSettingTerminal(const UserInfo* record)
{
    const std::optional<pid_t> pid = LaunchedProcessOf(record);
    // An unidentified process counts as ended here, though as not launched in the function above.
    if (!pid)
        return true;
    if (!platform::IsProcessRunning(*pid)) {
        Log(__LINE__, "process is finished");
        return true;
    }
    return false;
}

void checkApplicationSettingStatus(const UserInfo* record)
{
    if (!record) {
        Log(__LINE__, "dictUserInfo is null");
        return;
    }
    if (!applicationSettingLaunchedByQuorvane(record))
        return;
    // Sent before the watch is set up, so that the start is reported ahead of the end.
    SendNotificationQueueToMonitorToUSerInfo(FourCC("asdl"), 2, record);
    // Its end comes from the one watcher of our children; one that ended meanwhile is
    // reported at once.
    const pid_t pid = *LaunchedProcessOf(record);
    // The callback holds its own copy of the record, since the caller's may be gone when the child
    // ends. A false answer means no callback is coming, so the end is reported here.
    if (!platform::WhenChildEnds(pid, [info = *record] {
            SendNotificationQueueToMonitorToUSerInfo(FourCC("asdt"), 2, &info);
        }))
        SendNotificationQueueToMonitorToUSerInfo(FourCC("asdt"), 2, record);
}

} // namespace qv::app
