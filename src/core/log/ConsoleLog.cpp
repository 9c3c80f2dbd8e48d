/*
 * Writes diagnostics to standard error and to a plain text file, and builds paths inside the
 * product log folder. The file functions make sure of the folders first, and a failed file write
 * is dropped without a report.
 */
#include "core/log/ConsoleLog.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/log/LogPaths.h"
#include "core/log/LogTime.h"

std::string FormatConsoleLine(uint16_t line, const char* sourcePath, const char* function, uint32_t code,
                              const char* message)
{
    const char* file = sourcePath ? sourcePath : "";
    if (const char* slash = std::strrchr(file, '/'))
        file = slash + 1;
    struct tm t = LogLocalTime();
    // snprintf cuts a longer line to 2047 bytes plus the terminator, so long messages cannot
    // overrun the buffer.
    char text[2048];
    std::snprintf(text, sizeof text, "[Quorvane Manager]  %d/%d/%d  %d:%d:%d  %s  %s  L%d  0x%08x  %s\n",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, file,
                  function ? function : "", line, static_cast<unsigned>(code), message ? message : "");
    return text;
}

void ConsoleLogPrint(uint16_t line, const char* sourcePath, const char* function, uint32_t code, const char* message)
{
    std::string text = FormatConsoleLine(line, sourcePath, function, code, message);
    // One fwrite for the whole line keeps lines of different threads from mixing, since stdio
    // locks the stream for each call.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void WriteLogToFile(std::string_view text)
{
    if (!EnsureLogFolders())
        return;
    std::filesystem::path file = ProductLogFolder() / "Log.txt";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done; an error gives up the
    // rest.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

bool GetQuorvaneLogPath(const char* name, char* path, size_t pathSize)
{
    if (!path || pathSize == 0)
        return false;
    std::string folder = ProductLogFolder().string();
    // The name is appended as it stands, with no separator put in between.
    std::string full = EnsureLogFolders() ? folder + (name ? name : "") : folder;
    if (full.size() + 1 > pathSize) {
        path[0] = '\0';
        return false;
    }
    std::memcpy(path, full.c_str(), full.size() + 1);
    return true;
}
