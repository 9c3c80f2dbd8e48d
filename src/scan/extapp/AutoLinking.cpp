// Automatic linking to the extension application in front.
#include "scan/extapp/AutoLinking.h"

#include "platform/launch/FrontmostApplication.h"
#include "scan/start/ScanStartLog.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv::scan {
namespace {

// The override lives in a function-local static, so it exists on first use whatever the order of
// static initialisation. An empty function means that none is installed.
FrontmostSource& Source()
{
    static FrontmostSource source;
    return source;
}

// An unknown field number, an absent key and a value that is not a string all give nullopt, so a
// caller cannot tell them apart.
std::optional<std::string> Field(const platform::PlistValue& entry, short field)
{
    const std::optional<std::string> key = settings::GetExAppListKeyString(field);
    const platform::PlistValue* v = key ? entry.find(*key) : nullptr;
    if (!v || !v->isString())
        return std::nullopt;
    return *v->string();
}

// Missing or non-numeric values read as 0, the same as a stored 0.
long IntField(const platform::PlistValue& entry, short field)
{
    const std::optional<std::string> key = settings::GetExAppListKeyString(field);
    const platform::PlistValue* v = key ? entry.find(*key) : nullptr;
    return v && v->isNumber() ? static_cast<long>(*v->integer()) : 0;
}

// "%xx" escapes replaced.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound i + 2 < size makes sure both digits exist, so a "%2" at the end stays as it
        // is. "My%20App" becomes "My App". Decoded text is not scanned again: "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::filesystem::path WithoutExtension(const std::filesystem::path& p)
{
    // With no argument, replace_extension removes the last extension: "/opt/Foo.app" becomes
    // "/opt/Foo".
    std::filesystem::path q = p;
    return q.replace_extension();
}

} // namespace

void SetFrontmostApplicationSource(FrontmostSource source)
{
    Source() = std::move(source);
}

std::optional<std::filesystem::path> FrontmostApplicationPath()
{
    // An installed source decides alone: if it returns nullopt, the platform is not asked and no
    // log line is written.
    if (Source())
        return Source()();
    if (std::optional<platform::FrontmostApplication> app = platform::FindFrontmostApplication())
        return app->executable;
    QV_SCAN_START_LOG(0, "No active window's process on this display: automatic linking is off for this scan");
    return std::nullopt;
}

std::optional<std::filesystem::path> ExtAppEntrySettingsFile(const platform::PlistValue& entry)
{
    // The location is required even when the entry has a full settings path that would do without
    // it.
    const std::optional<std::string> location = Field(entry, settings::kExtAppFieldLocation);
    if (!location)
        return std::nullopt;
    // The two are joined as strings because the path operator / would drop the location before an
    // absolute second part. "/opt/Foo" and "/Info.plist" give "/opt/Foo/Info.plist", so the
    // separator must come from the stored values.
    if (const std::optional<std::string> relative = Field(entry, settings::kExtAppFieldPlistLocation))
        return std::filesystem::path(*location + *relative);
    if (const std::optional<std::string> full = Field(entry, settings::kExtAppFieldPlistInstallLocation))
        return std::filesystem::path(*full);
    return std::nullopt;
}

QVAutoLinkResult WalkExtensionAppList(const platform::PlistArray& list, const std::filesystem::path* frontmost,
                                      bool eScan, bool cardAlreadyNoted)
{
    using settings::NExtAppConfigMethods;
    QVAutoLinkResult r;
    const std::filesystem::path front = frontmost ? WithoutExtension(Unescape(frontmost->string())) : "";
    for (size_t i = 0; i < list.size(); ++i) {
        const platform::PlistValue& entry = list[i];
        const std::optional<std::filesystem::path> file = ExtAppEntrySettingsFile(entry);
        if (!file) {
            // An incomplete entry ends the walk at once. A link or card found earlier stays in the
            // result beside the failed flag.
            r.failed = true;
            return r;
        }
        // Set before the settings file is opened, and put back to 0 if that fails. After a
        // successful open the value stays, so callers find the type of the last entry tried.
        settings::gIntApplicationType = static_cast<int>(IntField(entry, settings::kExtAppFieldType));
        if (NExtAppConfigMethods::OpenConfig(*file, eScan) != 0) {
            settings::gIntApplicationType = 0;
            QV_SCAN_START_LOG(0, "m_ctrlExtAppConfig_Failed to get configurations in doScan:isContinue: of "
                                 "QVScanController failed");
            QV_SCAN_START_LOG(0, ("fullPath = " + file->string()).c_str());
            // Unlike a missing path, a file that does not open only skips its entry. The skipped
            // entry still counts in the 1-based position.
            continue;
        }
        long cardMode = 0, compression = 0, autoConnect = 0;
        NExtAppConfigMethods::GetConfig(17, &cardMode);  // "CardMode"
        NExtAppConfigMethods::GetConfig(16, &compression); // "Compression"
        const bool autoRead = NExtAppConfigMethods::GetConfig(settings::kExtAutoConnect, &autoConnect) == 0;
        // Closed before the values are judged, so the break below cannot leave a settings file
        // open.
        NExtAppConfigMethods::CloseConfig();
        // The first card-mode entry wins; later ones do not change the stored compression.
        if (!cardAlreadyNoted && !r.cardNoted && cardMode == 1) {
            r.cardNoted = true;
            r.cardCompression = compression;
        }
        const std::optional<std::string> location = Field(entry, settings::kExtAppFieldLocation);
        // Both paths are unescaped and lose their extension before they are compared, so
        // "/opt/My%20App.app" matches a front application at "/opt/My App".
        if (frontmost && autoRead && autoConnect == 1 && location &&
            WithoutExtension(Unescape(*location)) == front) {
            // Stored from 1 because 0 means no link: list[2] gives 3. While no card is noted the
            // walk goes on, and a later match replaces this one.
            r.extAppIndex = static_cast<int>(i + 1);
            r.activeAppID = IntField(entry, settings::kExtAppFieldCommand);
        }
        if (r.extAppIndex != 0 && (cardAlreadyNoted || r.cardNoted))
            break;
    }
    return r;
}

} // namespace qv::scan
