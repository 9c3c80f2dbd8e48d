/*
 * Finds a display label by trying sources in a fixed order and stopping at the first that yields
 * text. The information file's entry for the preferred language comes first, then its "Launch"
 * label, then a fixed text for one known bundle identifier. After these come the entry under the
 * older language name, the file's general label and finally the application's file name. Only
 * labels from this last group are shortened.
 */
#include "settings/extapp/ExtAppLabel.h"

#include <filesystem>
#include <strings.h>

#include "platform/plist/PlistValue.h"
#include "settings/extapp/ExtAppConstants.h"
#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::settings {

using platform::PlistValue;

namespace {

// Counted in characters, not bytes.
constexpr size_t kMaxLabel = 62;

// Treats an empty string like a missing one, so the search moves on. The pointer leads into the
// caller's value and must not outlive it.
const std::string* NonEmptyString(const PlistValue* v)
{
    return v && v->isString() && !v->string()->empty() ? v->string() : nullptr;
}

const std::string* LanguageLabel(const PlistValue& root, const std::string& language)
{
    const PlistValue* languages = root.find("Languages");
    const PlistValue* entry = languages ? languages->find(language) : nullptr;
    return NonEmptyString(entry ? entry->find("Label") : nullptr);
}

} // namespace

QVResult ExtAppGetLabel(const std::string& appLocation, const std::string& infoPath, std::string* label,
                        bool absolutePath)
{
    if (!label)
        return kExtAppConfigFailed;
    // Cleared before anything can fail, so an error never leaves an old label behind.
    label->clear();
    // The two parts are joined as they are, so infoPath has to bring its own separator.
    std::string file = absolutePath ? infoPath : appLocation + infoPath;
    PlistValue root;
    if (ReadOutsidePlist(file, root) != kQVSuccess || !root.isDictionary())
        return kExtAppConfigFailed;
    auto& services = ExtAppServices();
    std::optional<std::string> preferred = services.preferredLanguage();
    if (!preferred)
        return kExtAppConfigFailed;

    if (const std::string* s = LanguageLabel(root, services.convertLanguageString(*preferred))) {
        *label = *s;
        return kQVSuccess;
    }
    const PlistValue* launch = root.find("Launch");
    if (const std::string* s = NonEmptyString(launch ? launch->find("Label") : nullptr)) {
        *label = *s;
        return kQVSuccess;
    }
    // An application without a bundle identifier fails here, even if the file holds a general
    // label.
    std::optional<std::string> bundleId = BundleIdentifierOfApp(appLocation);
    if (!bundleId)
        return kExtAppConfigFailed;
    if (strcasecmp(bundleId->c_str(), kBundleLexmoraScanToPdf) == 0) {
        *label = services.localized("ScanToPDFLabel");
        return kQVSuccess;
    }
    std::string found;
    if (const std::string* s = LanguageLabel(root, services.convertOldLanguageString(*preferred)))
        found = *s;
    else if (const std::string* s = NonEmptyString(root.find("Label")))
        found = *s;
    else
    {
        std::string app = appLocation;
        // A trailing slash would make filename() empty. "/Applications/Foo.app/" is trimmed first
        // and gives "Foo"; a lone "/" is kept and ends in failure.
        while (app.size() > 1 && app.back() == '/')
            app.pop_back();
        found = std::filesystem::path(app).filename().replace_extension().string();
    }
    if (found.empty())
        return kExtAppConfigFailed;
    *label = Utf8Length(found) > kMaxLabel ? Utf8Prefix(found, kMaxLabel) : found;
    return kQVSuccess;
}

} // namespace qv::settings
