/*
 * Checks an opened property list and copies it into the registration folder, creating the folder
 * when needed. Entries already there are matched by base name, the file name less its last two
 * extensions, and that match decides between the plain name and the ".bak" one. Failures end in
 * false, most with a log line first.
 */
#include "app/shell/RegistrationFile.h"

#include <string>

#include "core/log/ConsoleLog.h"
#include "platform/folders/Folders.h"

namespace qv::app {
namespace fs = std::filesystem;
namespace {

void Log(int line, const std::string& text)
{
    ConsoleLogPrint(uint16_t(line), __FILE__, "application:openFile:", 0, text.c_str());
}

// The name without its last n extensions.
std::string WithoutExtensions(std::string name, int n)
{
    // With n = 2, "com.kyr.agent.plist" gives "com.kyr"; a name with fewer extensions loses those
    // it has.
    for (int i = 0; i < n; ++i) {
        const size_t dot = name.rfind('.');
        // A leading dot starts a hidden name and no extension, so ".plist" stays whole and the
        // result is never empty for a name that was not.
        if (dot == std::string::npos || dot == 0)
            break;
        name.erase(dot);
    }
    return name;
}

} // namespace

fs::path RegistrationFolder()
{
    return platform::ApplicationSupportFolder() / "KYR/Quorvane/Quorvane Manager/Extension";
}

bool StoreRegistrationFile(const fs::path& file, const fs::path& folder)
{
    if (file.empty())
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        Log(__LINE__, "application_" + file.string() + " does not exist.");
        return false;
    }
    if (file.extension() != ".plist") {
        Log(__LINE__, "application_The extension of " + file.string() + " is not plist.");
        return false;
    }
    const std::string name = file.filename().string();
    const std::string base = WithoutExtensions(name, 2);
    if (folder.empty())
        return false;
    fs::path destination = folder / name;
    if (!fs::is_directory(folder, ec)) {
        if (!platform::EnsureFolder(folder)) {
            Log(__LINE__, "application_Failed to create " + folder.string());
            return false;
        }
    } else {
        // A ".bak" entry does not count as a registration: when only such files are there, the new
        // file gets its plain name.
        bool registered = false;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string entryName = entry.path().filename().string();
            if (entry.path().extension() == ".bak") {
                std::error_code typeEc;
                // Three extensions come off here because ".bak" is one more:
                // "com.kyr.agent.plist.bak" also gives "com.kyr".
                if (WithoutExtensions(entryName, 3) == base && !entry.is_directory(typeEc)) {
                    std::error_code removeEc;
                    if (!fs::remove(entry.path(), removeEc) || removeEc)
                        Log(__LINE__, "application_Failed to delete path.");
                }
            } else if (WithoutExtensions(entryName, 2) == base) {
                registered = true;
            }
        }
        if (registered)
            destination += ".bak";
    }
    // Overwriting lets the copy replace a ".bak" of the same name that could not be deleted above.
    fs::copy_file(file, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        Log(__LINE__, "application_Failed_Failed to copy file. " + file.string());
        return false;
    }
    return true;
}

} // namespace qv::app
