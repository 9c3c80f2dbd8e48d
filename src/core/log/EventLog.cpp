/*
 * Turns an event into a localized system log line and a binary record for the trace ring.
 * WriteSysLog gathers the version, the record and the stored names, LogEventLine writes line and
 * record, and a warning or error that was logged then starts a dump of the ring. The dump gets
 * LogDumpData as its way to log lines of its own. Device names and common information are shared
 * state under g_evtMutex, which is not recursive, so it has to be released before calling a
 * function that takes it again.
 */
#include "core/log/EventLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <syslog.h>
#include <unistd.h>

#include "core/Localization.h"
#include "core/log/LogTime.h"
#include "core/log/SysInfo.h"
#include "core/log/TraceDump.h"
#include "core/log/TraceRing.h"
#include "platform/syslog/SysLog.h"

std::atomic<int> LANG_ID{11};

namespace {

constexpr size_t kStoredTextMax = 259;
constexpr size_t kEventLineMax = 1022;
// LogEventLine refuses an id that is not listed here with kEvtErrNoText, even if the bundle has a
// text for it.
constexpr uint32_t kKnownEvents[] = {100,   200,   201,   202,   203,   204,   210,   300,   301,   302,
                                     1000,  1001,  1100,  10000, 10001, 20000, 20001, 20100, 20101, 20102,
                                     20200, 20201, 20300, 20400, 21000, 30000, 65001, 65002, 65003, 65535};

struct DeviceName {
    uint16_t productId;
    const char* name;
    const char* prefix;
};
constexpr DeviceName kDeviceNames[] = {
    {0x1156, "J620M", "j620m"},   {0x117F, "J620M", "j620m"}, {0x11ED, "J2460", "j2460"},
    {0x1200, "J2180", "j2180"},   {0x128D, "J2460i", "j2460i"}, {0x128E, "w730", "w730"},
    {0x1447, "J2180i", "j2180i"},
};

// The device texts and the common information are written by the device thread that
// creates a device and read by any thread that logs.
std::mutex g_evtMutex;
std::string g_logDeviceName = "J620M";     // guarded by g_evtMutex
uint16_t uiDeviceID = 0;                   // guarded by g_evtMutex
std::string g_storedDeviceName = "J620M";  // guarded by g_evtMutex
std::string g_storedFirmwareName = "filename"; // guarded by g_evtMutex
std::string g_storedUsbName = "USB";       // guarded by g_evtMutex
// Becomes the first 12 bytes of each record header: bytes 0-2 are set by kind 0, byte 3 by kind 1,
// bytes 4-7 by the version and bytes 8-11 by kind 2.
uint8_t elcMem[12] = {};                   // guarded by g_evtMutex

const char* LevelWord(uint16_t level)
{
    switch (level) {
    case kEvtLevelInfo:
        return "INFO";
    case kEvtLevelWarn:
        return "WARN";
    case kEvtLevelErr:
        return "ERR";
    default:
        return "";
    }
}

// Whether the two inserts of an event change places in the text of the current language.
bool SwapsInserts(uint32_t eventId)
{
    if (LANG_ID.load() == 11)
        return eventId == 200 || eventId == 201;
    return eventId == 202 || eventId == 204 || eventId == 20000 || eventId == 20001;
}

} // namespace

// An id missing from the table leaves the former log name in force, while EventLogDumpPrefix,
// which searches by uiDeviceID, falls back to "j620m".
void SetDeviceNameWithID(uint16_t productId)
{
    std::lock_guard<std::mutex> guard(g_evtMutex);
    uiDeviceID = productId;
    for (const DeviceName& d : kDeviceNames)
        if (d.productId == productId)
            g_logDeviceName = d.name;
}

std::string EventLogDeviceName()
{
    std::lock_guard<std::mutex> guard(g_evtMutex);
    return g_logDeviceName;
}

namespace {

// Goes straight to LogEventLine instead of WriteSysLog, so a line logged by a dump does not start
// another dump. The null version keeps the version bytes already stored.
uint32_t LogDumpData(uint32_t eventId, uint16_t level, uint8_t callerCode2, const char* insert1, const void* data,
                     uint32_t length)
{
    std::string record;
    BuildEventRecord(0, callerCode2, length, data, record, nullptr);
    return LogEventLine(eventId, level, insert1, nullptr, record);
}

} // namespace

TraceDumpEventLog EventLogForDumps()
{
    TraceDumpEventLog log;
    log.dumpPrefix = EventLogDumpPrefix();
    log.logData = LogDumpData;
    return log;
}

std::string EventLogDumpPrefix()
{
    std::lock_guard<std::mutex> guard(g_evtMutex);
    for (const DeviceName& d : kDeviceNames)
        if (d.productId == uiDeviceID)
            return d.prefix;
    return "j620m";
}

int SetLogEvtCommonInfo(uint16_t kind, const void* data)
{
    if (!data)
        return 1;
    std::lock_guard<std::mutex> guard(g_evtMutex);
    switch (kind) {
    case 0:
        std::memcpy(elcMem, data, 3);
        return 0;
    case 1:
        std::memcpy(elcMem + 3, data, 1);
        return 0;
    case 2:
        std::memcpy(elcMem + 8, data, 4);
        return 0;
    default:
        return 1;
    }
}

int DeviceRegistInfo(uint8_t kind, const char* text)
{
    if (!text || kind > 2)
        return 0;
    std::string value(text);
    if (value.size() > kStoredTextMax) {
        // value[cut] is the first byte to be dropped. If a three-byte character fills bytes 258 to
        // 260, byte 259 is a continuation byte, so cut steps back to 258 and the whole character
        // goes.
        size_t cut = kStoredTextMax;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 character
        value.resize(cut);
    }
    std::lock_guard<std::mutex> guard(g_evtMutex);
    (kind == 0 ? g_storedDeviceName : kind == 1 ? g_storedFirmwareName : g_storedUsbName) = value;
    return 1;
}

// out is replaced, not appended to. The integers are stored in the machine's own byte order, and
// null data or a zero length leaves the header alone.
void BuildEventRecord(uint8_t callerCode1, uint8_t callerCode2, uint32_t dataLength, const void* data,
                      std::string& out, const uint8_t* version)
{
    uint8_t header[kEvtRecordHeaderSize] = {};
    {
        // Storing the version and copying the 12 bytes under one lock keeps another thread's
        // change from landing between them.
        std::lock_guard<std::mutex> guard(g_evtMutex);
        if (version)
            std::memcpy(elcMem + 4, version, 4);
        std::memcpy(header, elcMem, sizeof elcMem);
    }
    uint16_t c1 = callerCode1, c2 = callerCode2;
    uint32_t pid = static_cast<uint32_t>(getpid());
    uint32_t tid = static_cast<uint32_t>(gettid());
    std::memcpy(header + 12, &c1, 2);
    std::memcpy(header + 14, &c2, 2);
    std::memcpy(header + 16, &pid, 4);
    std::memcpy(header + 20, &tid, 4);
    out.assign(reinterpret_cast<const char*>(header), sizeof header);
    if (data && dataLength)
        out.append(static_cast<const char*>(data), dataLength);
}

// Nothing is written until every check has passed: an unknown event, a missing text or an overlong
// line leaves both the system log and the ring untouched.
uint32_t LogEventLine(uint32_t eventId, uint16_t level, const char* insert1, const char* insert2,
                      const std::string& record)
{
    struct tm t = LogLocalTime();
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d/%.2d/%.2d_%.2d:%.2d:%.2d(%s)", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_zone ? t.tm_zone : "");
    char id[16];
    // The padded number is both the key of the event's text and the id shown in the line: event
    // 200 looks up "00200".
    std::snprintf(id, sizeof id, "%.5u", static_cast<unsigned>(eventId));

    if (std::find(std::begin(kKnownEvents), std::end(kKnownEvents), eventId) == std::end(kKnownEvents))
        return kEvtErrNoText;
    auto head = qv::FindLocalizedString("SYS_LOG_INFO");
    auto text = qv::FindLocalizedString(id);
    if (!head || !text)
        return kEvtErrNoText;
    // Has to come before SwapsInserts, which reads LANG_ID to decide the order of the inserts for
    // the texts just fetched.
    if (auto language = qv::FindLocalizedString("AppLanguage"))
        LANG_ID = std::atoi(language->c_str());

    std::string a = insert1 ? insert1 : "";
    std::string b = insert2 ? insert2 : "";
    if (SwapsInserts(eventId))
        std::swap(a, b);
    // Always UTF-8, so every language's texts reach the log.
    std::string line = qv::FillFormat(*head, {stamp, EventLogDeviceName(), id, LevelWord(level)}) + qv::FillFormat(*text, {a, b});
    if (line.size() > kEventLineMax)
        return kEvtErrString;
    // Every level is sent with LOG_ERR priority; the event's own level shows only as the word put
    // into the head.
    qv::platform::WriteSystemLog(LOG_ERR, line);

    // A closed event gate skips the record, yet the call still answers 0 because the line was
    // written.
    if (dwTrcOnOffFlg & kTrcGateEvent)
        WriteTraceLog(kTrcTypeEvent, static_cast<uint32_t>(record.size()), record.data(), nullptr);
    return 0;
}

uint32_t WriteSysLog(const char* /*name*/, uint32_t eventId, uint16_t level, uint8_t callerCode1,
                     uint8_t callerCode2, uint32_t dataLength, const void* data, ...)
{
    bool wantDevice = false, wantFirmware = false, wantUsb = false;
    va_list args;
    va_start(args, data);
    // Reading stops at kEvtInsertEnd or after three selectors, so a caller passing fewer than
    // three must end the list. The selectors' order does not matter, as they only set flags.
    for (int i = 0; i < 3; ++i) {
        int selector = va_arg(args, int);
        if (selector == kEvtInsertEnd)
            break;
        wantDevice |= selector == kEvtInsertDeviceName;
        wantFirmware |= selector == kEvtInsertFirmwareFile;
        wantUsb |= selector == kEvtInsertUsbConnection;
    }
    va_end(args);

    uint8_t version[4] = {};
    if (!GetManagerVersion(version))
        return kEvtErrVersion;
    std::string record;
    BuildEventRecord(callerCode1, callerCode2, dataLength, data, record, version);

    // The names are copied inside the block so that the lock is free again before LogEventLine,
    // which takes it through EventLogDeviceName. The firmware name wins over the USB name when
    // both are asked for, as they share the second insert.
    std::string insert1, insert2;
    {
        std::lock_guard<std::mutex> guard(g_evtMutex);
        if (wantDevice)
            insert1 = g_storedDeviceName;
        if (wantFirmware)
            insert2 = g_storedFirmwareName;
        else if (wantUsb)
            insert2 = g_storedUsbName;
    }
    uint32_t rc = LogEventLine(eventId, level, insert1.c_str(), insert2.c_str(), record);
    // Dumps only after the line was logged, so the event's record, if the gate let it in, is put
    // in the ring before the dump. The dump's result then replaces the 0 as the answer.
    if (rc == 0 && level > kEvtLevelInfo)
        rc = DumpTraceRing(level, eventId, record, EventLogForDumps());
    return rc;
}
