/*
 * Appends one record of a device exchange to a text log. WriteToDeviceLog first asks
 * GetLogFilePath for the file, which also creates the folder and moves an oversized log aside,
 * then opens it and writes the value in the layout GetLogFormatString gives for the kind. A path
 * or open failure ends the call before anything is written.
 */
#include "devicectl/QVDevCtlCommandLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/files/FileNoReplace.h"
#include "core/log/LogPaths.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"

namespace qv {

namespace fs = std::filesystem;

namespace {
// Starts a continuation line of a hex dump; its 18 spaces put the colon under the colon of the
// block headers.
constexpr const char* kSeparator = "\n                  :  ";

} // namespace

// Number and text kinds get a full format with one conversion, whose type must match the argument
// WriteToDeviceLog passes. The three block kinds get a bare header without a conversion.
const char* QVDevCtlCommandLog::GetLogFormatString(uint32_t kind)
{
    switch (kind) {
    case kCommand: return "[Command] :  %s\n";
    case kCDB: return "        CDB       :  ";
    case kStatus: return "        Status    :  %d\n";
    case kDataReceive: return "        Data [Receive]\n                  :  ";
    case kDataSend: return "        Data [Send]\n                  :  ";
    case kTickTime1: return "        TickTime1 :  %lldms\n";
    case kTickTime2: return "        TickTime2 :  %lldms\n";
    case kError: return "        Err       :  %d\n";
    case kText: return "%s\n";
    default: return nullptr;
    }
}

fs::path QVDevCtlCommandLog::GetLogFilePath()
{
    fs::path folder = ProductLogFolder();
    if (folder.empty() || !platform::EnsureFolder(folder))
        return {};
    fs::path file = folder / "DeviceLog.log";
    std::error_code ec;
    uint64_t size = fs::file_size(file, ec);
    // A log that does not exist yet sets ec, so the first record skips rotation.
    if (!ec && size > kRotateAbove) {
        std::time_t t = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 09:07:02 gives
        // DeviceLog_20240305090702.log.
        std::snprintf(name, sizeof name, "DeviceLog_%d%.2d%.2d%.2d%.2d%.2d.log", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // When the move fails the records go on into the large file. A log moved aside in
        // the same second (another thread rotating at once) is never replaced.
        MoveFileNoReplace(file, folder / name);
    }
    return file;
}

void QVDevCtlCommandLog::WriteToDeviceLog(const LOG_VALUE& value, uint32_t kind)
{
    fs::path path = GetLogFilePath();
    if (path.empty())
        return;
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return;
    const char* format = GetLogFormatString(kind);
    switch (kind) {
    case kCommand:
    case kText:
        if (value.text)
            std::fprintf(f, format, value.text);
        break;
    case kStatus:
    case kError: std::fprintf(f, format, int(value.number)); break;
    case kTickTime1:
    case kTickTime2: {
        // Tick kinds ignore the caller's value and log the clock at the time of writing.
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(platform::Now().time_since_epoch()).count();
        std::fprintf(f, format, static_cast<long long>(us / 1000));
        break;
    }
    case kCDB:
    case kDataReceive:
    case kDataSend: {
        if (!value.bytes)
            break;
        std::fputs(format, f);
        // A negative count is taken as zero and leaves a header with an empty line.
        int64_t count = value.number < 0 ? 0 : value.number;
        for (int64_t i = 0; i < count; ++i) {
            // Sixteen bytes go on a line: with 20 bytes, i = 16 opens a second line holding four.
            // Index 0 is left out because the header already ends in the separator column.
            if (i > 0 && i % 16 == 0)
                std::fprintf(f, "%s%.2X ", kSeparator, value.bytes[i]);
            else
                std::fprintf(f, "%.2X ", value.bytes[i]);
        }
        std::fputc('\n', f);
        break;
    }
    default: break;
    }
    std::fclose(f);
}

} // namespace qv
