// The console line of every failure, and the plain text log "Log.txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Any thread: one line on standard error:
// "[Quorvane Manager]  y/m/d  h:m:s  file  function  Lline  0xcode  message".
void ConsoleLogPrint(uint16_t line, const char* sourcePath, const char* function, uint32_t code, const char* message);
// The line ConsoleLogPrint prints (exposed for tests).
std::string FormatConsoleLine(uint16_t line, const char* sourcePath, const char* function, uint32_t code,
                              const char* message);

// Any thread: appends text (UTF-8, no line end added) to "Log.txt" in the product log folder.
void WriteLogToFile(std::string_view text);
// path (1,024 bytes, zeroed by the caller) gets the product log folder followed by name;
// only the folder when the folders cannot be made. A result that would not fit is refused:
// path stays empty and the answer is false.
bool GetQuorvaneLogPath(const char* name, char* path, size_t pathSize = 1024);
