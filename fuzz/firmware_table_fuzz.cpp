// The firmware-update tool's files as the attach reads them: its version table (the
// information file) and its state file, both written by the tool. Every device type and a
// few revisions are weighed against the table. Nothing may crash.
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "FuzzFile.h"
#include "FuzzLog.h"
#include "platform/plist/PlistValue.h"
#include "scan/devices/FirmwareUpdateCheck.h"

using namespace qv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = fuzz::WriteInputFile(fuzz::FuzzHome() / "Info.plist", data, size);
    platform::PlistValue table;
    if (platform::ReadPlistFile(file, table) != platform::PlistFileError::None)
        return 0;
    for (int type : {16, 32, 40, 0, -1}) {
        if (auto offered = scan::OfferedRevision(table, type); offered && offered->size() != 4)
            std::abort();
        for (const char* revision : {"0A50", "0a50", "0000", "FFFF", "", "0A5", "\xC3\xA9\xC3\xA9"}) {
            (void)scan::RevisionInTargetRange(table, type, revision);
            (void)scan::ToolOffersUpdate(table, type, revision);
        }
    }
    (void)scan::CheckedWithinADay(table, std::chrono::system_clock::time_point(std::chrono::hours(480'000)));
    return 0;
}
