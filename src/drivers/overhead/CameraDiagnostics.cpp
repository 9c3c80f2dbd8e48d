#include "drivers/overhead/CameraDiagnostics.h"

#include <fstream>
#include <system_error>

#include "core/files/FileCreate.h"
#include "core/log/ConsoleLog.h"
#include "core/log/LogPaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/CameraPixels.h"

namespace qv::overhead {

std::filesystem::path CameraDiagnosticFile(const std::string& name)
{
    const std::filesystem::path file = LogsFolderPath() / name;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return ec ? std::filesystem::path() : file;
}

void WriteCameraDiagnosticFrame(const uint8_t* frame, const std::string& name)
{
    const std::filesystem::path file = CameraDiagnosticFile(name);
    if (!frame || file.empty() || !WriteBmpToFile(frame, kCamW, kCamH, kCamRow, 24, file.c_str())) {
        ConsoleLogPrint(__LINE__, __FILE__, "WriteCameraDiagnosticFrame", 0, (name + ": writing failed").c_str());
        return;
    }
    ConsoleLogPrint(__LINE__, __FILE__, "WriteCameraDiagnosticFrame", 0, name.c_str());
}

bool ReflectionFramesOn() { return HW400_REFLECTION_DEBUG_LOG != 0; }
bool AgcFramesOn() { return HW400_AGC_DEBUG_LOG != 0; }
bool SimilarLogOn() { return HW400_SIMILAR_DEBUG_LOG != 0; }

void ResetSimilarLog()
{
    if (const std::filesystem::path file = CameraDiagnosticFile("similar_LOG.txt"); !file.empty())
        std::ofstream(file, std::ios::trunc);
}

} // namespace qv::overhead
