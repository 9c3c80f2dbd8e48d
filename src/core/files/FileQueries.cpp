/*
 * Asks the system about a path through stat, lstat or the volume space object and reduces the
 * answer to a result code or a number. The existence checks report through their return value
 * alone. The size and space queries also write a console line on failure, which tells it from a
 * real 0.
 */
#include "core/files/FileQueries.h"

#include <cerrno>
#include <sys/stat.h>

#include "core/ResultCodes.h"
#include "core/files/FileErrors.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
#include "platform/folders/VolumeSpace.h"

namespace qv {

int16_t ConvAvailCFURL2FSSpec(std::filesystem::path& url)
{
    static const char* const kFunction = "Common/ConvAvailCFURL2FSSpec()";
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, kFunction, 0, 0, "Enter Function");
    struct stat st {};
    // lstat accepts a link whose target is missing; CheckFileExistence follows links and gives -43
    // for it.
    int16_t rc = !url.empty() && lstat(url.c_str(), &st) == 0 ? 0 : kFnfErr;
    url.clear();
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, kFunction, 0, 0, "Exit Function");
    return rc;
}

int16_t CheckFileExistence(const std::filesystem::path& url)
{
    // A bare "a.txt" has no parent and "/tmp/" has no file name: both give -50.
    if (url.empty() || !url.has_parent_path() || !url.has_filename())
        return static_cast<int16_t>(kParamErr);
    struct stat st {};
    if (stat(url.parent_path().c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kFnfErr : FileResultFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return kFnfErr;
    return stat(url.c_str(), &st) == 0 ? 0 : kFnfErr;
}

uint64_t GetFileSize(const std::filesystem::path& url)
{
    struct stat st {};
    if (url.empty() || stat(url.c_str(), &st) != 0) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "get file size failed!");
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

uint64_t GetFreeDiskSize(const char* path)
{
    uint64_t bytes = 0;
    if (!path || platform::GetVolumeSpace().FreeBytes(path, &bytes) != 0) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "get disk free size failed!");
        return 0;
    }
    return bytes;
}

} // namespace qv
