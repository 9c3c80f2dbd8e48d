// A plain-text log of the commands exchanged with a scanner, for support. Static and
// stateless: every record opens the file, appends and closes it, so records of several
// threads interleave line by line. The file moves aside with a time stamp above 10 MiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

// One record's value: a number, a text or a block of bytes, by kind.
struct LOG_VALUE {
    int64_t number = 0;
    const char* text = nullptr;
    const uint8_t* bytes = nullptr;
};

class QVDevCtlCommandLog {
public:
    enum Kind : uint32_t {
        kCommand = 0,
        kCDB = 1,
        kStatus = 2,
        kDataReceive = 3,
        kDataSend = 4,
        kTickTime1 = 5,
        kTickTime2 = 6,
        kError = 7,
        kText = 8,
    };
    static constexpr uint64_t kRotateAbove = 10485760;

    // Any thread: appends one record; failures drop it silently.
    static void WriteToDeviceLog(const LOG_VALUE& value, uint32_t kind);
    // Any thread: the log file's path, creating the folder and rotating the file; empty on failure.
    static std::filesystem::path GetLogFilePath();
    // The format or header of a kind; null for another kind.
    static const char* GetLogFormatString(uint32_t kind);
};

} // namespace qv
