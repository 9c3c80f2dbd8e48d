// What the extension-application readers ask of the rest of the system, behind one set
// of function objects: language ids and names, page-size code tables, application
// look-up and the user's preferred language. The defaults call the real services; tests
// replace single members with ScopedExtAppServices.
// Threads: main thread only, like the readers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "settings/lists/ViewerDiscovery.h"

namespace qv::settings {

struct ExtAppHostServices {
    // The product language id of an extension application's OCR language index.
    std::function<int(int index)> languageIdFromIndex;
    // Page-size codes of an extension application as popup positions and codes.
    std::function<long(long code)> paperSizeToPopupIndex;
    std::function<long(long code)> paperSizeToPopupIndexW730;
    std::function<long(long code)> paperSizeForW730;
    std::function<long(long mode, long value)> carrierSheetPaperSize;
    // The first of the user's preferred languages ("en-US"); nullopt when none is set.
    std::function<std::optional<std::string>()> preferredLanguage;
    // A language code as the long and the older short names of the information files.
    std::function<std::string(const std::string&)> convertLanguageString;
    std::function<std::string(const std::string&)> convertOldLanguageString;
    // The location of the installed application with this bundle identifier (its bundle
    // folder when it has one); nullopt when none is found (code gets the look-up's result).
    std::function<std::optional<std::filesystem::path>(const std::string& bundleId, int* code)> findApplication;
    // A pre-installed viewer by its command id.
    std::function<std::optional<QVFoundViewer>(long commandId)> findViewer;
    // A localised text.
    std::function<std::string(const std::string& key)> localized;
};

ExtAppHostServices& ExtAppServices();

// Replaces the services for one test and restores them afterwards.
class ScopedExtAppServices {
public:
    ScopedExtAppServices() : m_saved(ExtAppServices()) {}
    ~ScopedExtAppServices() { ExtAppServices() = m_saved; }
    ScopedExtAppServices(const ScopedExtAppServices&) = delete;
    ScopedExtAppServices& operator=(const ScopedExtAppServices&) = delete;

private:
    ExtAppHostServices m_saved;
};

// The bundle identifier of an application folder: "CFBundleIdentifier" of its
// "Contents/Info.plist"; nullopt when the file cannot be read or holds none.
std::optional<std::string> BundleIdentifierOfApp(const std::filesystem::path& app);

} // namespace qv::settings
