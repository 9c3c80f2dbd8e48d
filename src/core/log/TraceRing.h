// The trace ring: a memory-mapped file of fixed size in the user's Logs folder into which
// every thread writes binary trace records. The support tool reads it from outside the
// process; the event log dumps it into a file (TraceDump.h).
//
// Records run downward through the ring: the newest record lies at the "first byte"
// offset of the header, and walking upward from there gives older records.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

// Layout of the ring file. Offsets are from the start of the file, host byte order.
inline constexpr uint32_t kTrcRingFileSize = 1048892;
inline constexpr uint32_t kTrcRingSize = 0x100000;
inline constexpr uint32_t kTrcRingStart = 316; // first byte of the ring area
inline constexpr uint32_t kTrcRingEnd = kTrcRingFileSize - 1; // last byte of the ring area
inline constexpr uint32_t kTrcHdrRingSize = 0;
inline constexpr uint32_t kTrcHdrFirstByte = 4;
inline constexpr uint32_t kTrcHdrLastByte = 8;
inline constexpr uint32_t kTrcHdrStartTick = 16;
inline constexpr uint32_t kTrcHdrStartDate = 20;
inline constexpr uint32_t kTrcHdrEeprom = 36;
inline constexpr uint32_t kTrcEepromSize = 256;
inline constexpr uint32_t kTrcHdrSysInfo = 300;
inline constexpr uint32_t kTrcRecordHeaderSize = 24;

// Gates: a record type is written only when dwTrcOnOffFlg AND its gate is non-zero.
inline constexpr uint32_t kTrcGateText = 0x80000601;  // WriteLog lines
inline constexpr uint32_t kTrcGateEvent = 0x40000701; // event records
inline constexpr uint16_t kTrcTypeText = 0x601;
inline constexpr uint16_t kTrcTypeEvent = 0x701;

// The trace mask; every group on until the support tool's "QVLogLevel" says otherwise.
// Set once by InitLog before other threads exist.
extern std::atomic<uint32_t> dwTrcOnOffFlg;

// Main thread, once before the main loop: maps a fresh ring. Logging stays off on failure.
void InitLog();
// Main thread, once after the main loop: unmaps and removes the ring.
void TerminateLog();
// Any thread: appends one record (text may be null). 0 when written, non-zero when dropped.
int WriteTraceLog(uint16_t type, uint32_t dataLength, const void* data, const char* text);
// Any thread: stores the 256-byte device memory image into the ring header. 1 when stored.
int LogEvtSetEeprom(const uint8_t* image);

// The ring file of this user: "<Logs>/.qvlogbuf.sharemem0001".
std::filesystem::path TraceRingFilePath();
// True while a ring is mapped.
bool TraceRingIsMapped();

// --- for the dump (TraceDump.cpp) ---

// Takes the ring lock as a writer does: three non-blocking tries, 3 ms apart.
bool TraceRingLock();
void TraceRingUnlock();
// The mapped file (null while logging is off). Read or change the ring only with the lock held.
uint8_t* TraceRingBase();
// The walk over the ring, lock held: the record after previous (the newest first when
// previous is null), or null at the end. contiguous gets the number of the record's bytes
// before the ring's end; the rest continues at kTrcRingStart.
const uint8_t* TraceLogDataPop(const uint8_t* previous, uint16_t* contiguous);
// Empties the ring (lock held) and resets the wrapped flag.
void TraceRingClear();
// The wrapped flag: true once the ring has wrapped since start or the last clear.
bool TraceRingHasWrapped();

// Tests: tag appended to the names of the two semaphores, so parallel test processes
// do not share them. Call before InitLog.
void SetTraceRingLockTagForTest(const std::string& tag);
