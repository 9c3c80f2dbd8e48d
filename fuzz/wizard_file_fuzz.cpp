// The set-up wizard's file "KyrQvWizard.plist", written by the helper programs: read as the
// launch reads it, every entry the launch takes from it, the connect mode, the host id and
// the firmware decision. Nothing may crash; what is taken is within its bounds.
#include <cstdint>
#include <cstdlib>

#include "FuzzFile.h"
#include "FuzzLog.h"
#include "app/shell/WizardFile.h"

using namespace qv::app;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::StartFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = qv::fuzz::WriteInputFile(qv::fuzz::FuzzHome() / "KyrQvWizard.plist", data, size);
    const auto wizard = ReadWizardFile(file);
    if (!wizard)
        return 0;
    for (const char* key : {"ConnectionWizard", "WiFiTool", "NewInformation", "ForceFirmwareUpdate",
                            "SkipFirmwareUpdateAll", "Err_Battery_FirmUp"})
        (void)WizardInt(*wizard, key);
    for (const char* key : {"Wifi_IPaddr", "Wifi_MACaddr", "Wifi_ScannerName", "CheckedDate_FirmUp", "Wifi_Password"})
        if (const std::string* text = WizardText(*wizard, key))
            if (text->size() > 256)
                std::abort();
    if (const std::string* id = WizardText(*wizard, "Wifi_ManagerID", 64))
        if (const uint64_t host = HostIdFromText(*id); host != 0 && HostIdFromText(HostIdText(host)) != host)
            std::abort();
    for (bool known : {false, true})
        if (const int mode = WizardConnectMode(*wizard, known); mode < 0 || mode > 2)
            std::abort();
    if (const std::string* date = WizardText(*wizard, "CheckedDate_FirmUp"))
        (void)ParseCheckedDate(*date);
    if (const std::string* scrambled = WizardText(*wizard, "Wifi_Password"))
        if (auto clear = getPSWDecryption(*scrambled); clear && clear->size() > kMaxWizardPasswordLength)
            std::abort();
    // The wizard file as its own firmware state too: both come from other programs.
    for (int first : {0, 16, 32, 40})
        (void)DecideFirmwareUpdate(*wizard, *wizard, 1'700'000'000, first, [](uint16_t) { return true; });
    return 0;
}
