// A setting application of an extension application for the tests: it notes its start and
// argument in $QV_TEST_SETTING_APP_LOG, writes the settings file $QV_TEST_SETTING_APP_FILE
// as the user's edit would, and runs until $QV_TEST_SETTING_APP_LOG.quit appears (at most
// 20 s).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv)
{
    const char* log = std::getenv("QV_TEST_SETTING_APP_LOG");
    const char* file = std::getenv("QV_TEST_SETTING_APP_FILE");
    if (!log)
        return 2;
    std::ofstream(log, std::ios::app) << "started " << (argc > 1 ? argv[1] : "-") << "\n";
    if (file)
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>Quorvane Settings</key><dict><key>Mode</key><integer>7</integer></dict>"
                               "</dict></plist>\n";
    const std::filesystem::path quit = std::string(log) + ".quit";
    for (int i = 0; i < 400 && !std::filesystem::exists(quit); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
