// Dumps of the trace ring into binary files of the product log folder, where the support
// tool collects them; the folder keeps the ten newest dumps of each model prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Dump file failures (each also reported as event 20102).
inline constexpr uint32_t kDumpErrArgument = 1;
inline constexpr uint32_t kDumpErrWrite = 0x1001;
inline constexpr uint32_t kDumpErrFolderList = 0x1002;
inline constexpr uint32_t kDumpErrOpen = 0x1003;
inline constexpr uint32_t kDumpErrFolder = 0x1004;
inline constexpr uint32_t kDumpErrRemove = 0x1006;

// Fixed layout of a dump file.
inline constexpr uint32_t kDumpFixedSize = 332; // up to and including the dump cause
inline constexpr uint32_t kDumpCauseOffset = 328;
inline constexpr uint32_t kDumpRingSubHeaderSize = 24;
// Dumps of one prefix that the folder keeps.
inline constexpr int kDumpFilesKept = 10;
// The most bytes of trace records the event-log copy of a dump carries.
inline constexpr uint32_t uiEvtLogMax = 2048;

// Where dumps go: 0 a file and the event log, 1 a file only, 2 the event log only.
extern int strTrcOutTo;

// What a dump needs of the event log, handed in by the event log so that the dump never
// reaches back into it.
struct TraceDumpEventLog {
    // The model prefix of the dump file's name.
    std::string dumpPrefix;
    // Writes one event line whose record carries data (event id, level, the record's second
    // caller code, the line's first insert or null).
    uint32_t (*logData)(uint32_t eventId, uint16_t level, uint8_t callerCode2, const char* insert1,
                        const void* data, uint32_t length) = nullptr;
};

// Any thread: dumps the ring for an event (level, id, its event record) and empties it.
uint32_t DumpTraceRing(uint16_t level, uint32_t eventId, const std::string& eventRecord,
                       const TraceDumpEventLog& log);

// Keeps the newest kDumpFilesKept files named "<prefix>_log*.bin" in folder: removes the
// smallest name (digit runs compared as numbers) when there are more.
uint32_t MaintainDumpFolder(const std::filesystem::path& folder, const std::string& prefix);
// Compares names with digit runs taken as numbers; < 0, 0, > 0.
int CompareNumerically(const std::string& a, const std::string& b);
