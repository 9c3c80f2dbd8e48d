// The event log: events worth keeping become one line in the system log and a binary
// event record (0x701) in the trace ring; a warning or error also dumps the ring into a
// file of the product log folder (TraceDump.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/log/EventLevels.h"
#include "core/log/TraceDump.h"


// Insert selectors of WriteSysLog, ended by kEvtInsertEnd.
inline constexpr int kEvtInsertDeviceName = 0;
inline constexpr int kEvtInsertFirmwareFile = 1;
inline constexpr int kEvtInsertUsbConnection = 2;
inline constexpr int kEvtInsertEnd = -1;


// The size of an event record's header.
inline constexpr uint32_t kEvtRecordHeaderSize = 24;

// The application language as a classic language code (0 English, 11 Japanese ...); set
// from the bundle's "AppLanguage" by the event log and the settings store.
extern std::atomic<int> LANG_ID;

// Any thread: logs event eventId. The variable arguments are up to three int insert
// selectors ended by -1. name is ignored: the log device name is always used.
uint32_t WriteSysLog(const char* name, uint32_t eventId, uint16_t level, uint8_t callerCode1, uint8_t callerCode2,
                     uint32_t dataLength, const void* data, ...);
// Device thread: sets the device id and the log device name from a USB product id.
void SetDeviceNameWithID(uint16_t productId);
// Device thread: kind 0 three bytes, kind 1 one byte, kind 2 four bytes of the common
// event information. 0 when stored, 1 for null data or another kind.
int SetLogEvtCommonInfo(uint16_t kind, const void* data);
// Device thread: stores the device name (0), firmware file name (1) or USB connection
// name (2), at most 259 characters. 1 when stored, 0 otherwise.
int DeviceRegistInfo(uint8_t kind, const char* text);

// The log device name and the dump file prefix now in force.
std::string EventLogDeviceName();
std::string EventLogDumpPrefix();
// What a dump of the ring asks of the event log: the prefix now in force and the writer of
// its event lines.
TraceDumpEventLog EventLogForDumps();

// --- the event log's own record and line ---

// Builds the 24-byte event header plus data into out; stores version (when not null) into
// the common information first.
void BuildEventRecord(uint8_t callerCode1, uint8_t callerCode2, uint32_t dataLength, const void* data,
                      std::string& out, const uint8_t* version);
// Sends one event line to the system log and, under the event gate, the record to the
// ring. insert1/insert2 may be null.
uint32_t LogEventLine(uint32_t eventId, uint16_t level, const char* insert1, const char* insert2,
                      const std::string& record);
