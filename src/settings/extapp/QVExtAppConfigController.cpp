/*
 * Reads one information file per object, so several can be open side by side without touching the
 * process-wide reader. The mode and application type must be set before openConfig, which passes
 * them to the loader and keeps the dictionary on success. The getters then answer from that
 * dictionary through the shared ExtApp functions. A second group of getters works on the active
 * setting, the entry of the scanning array that the file's own index selects.
 */
#include "settings/extapp/QVExtAppConfigController.h"

#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppLabel.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using platform::PlistDictionary;
using platform::PlistValue;

// Any earlier file is dropped first, so after a failure the object holds no dictionary and the
// getters have nothing to read.
QVResult QVExtAppConfigController::openConfig(const std::filesystem::path& infoFile)
{
    m_dict.reset();
    m_bIsBGOCR = IsSearchablePdfConverterPath(infoFile);
    PlistDictionary d;
    QVResult r = LoadExtAppInfoFile(infoFile, {true, m_bIsEScanMode, m_iApplicationType}, d);
    if (r == kQVSuccess)
        m_dict = std::move(d);
    return r;
}

QVResult QVExtAppConfigController::openExtAppConfigWithAppIndex(long position)
{
    long viewers = GetAppListCount(true);
    // The popup lists the viewers first and the extension applications after them, counted from 1.
    // With 4 viewers, position 6 is extension application 2, while position 4 gives 0 and is
    // refused.
    long n = position - viewers;
    if (n < 1 || n > GetExtensionAppListCount())
        return kExtAppConfigFailed;
    std::optional<std::string> location = GetExtensionAppListConfigString(n, kExtAppFieldLocation);
    if (!location) {
        QV_CONSOLE("function:[QVUIController getExtAppSettings], urlAppLocation == nil");
        return kExtAppConfigFailed;
    }
    // A path relative to the application wins over an absolute one. The two parts are joined as
    // plain strings, so no separator is added between them.
    if (std::optional<std::string> rel = GetExtensionAppListConfigString(n, kExtAppFieldPlistLocation))
        return openConfig(*location + *rel);
    std::optional<std::string> abs = GetExtensionAppListConfigString(n, kExtAppFieldPlistInstallLocation);
    if (!abs) {
        QV_CONSOLE("function:[QVUIController getExtAppSettings], strTempPath == nil");
        return kExtAppConfigFailed;
    }
    return openConfig(*abs);
}

// Once out is not null it is written whatever the result, so the return value decides whether the
// number counts. The long is narrowed to int.
QVResult QVExtAppConfigController::getIntConfig(int key, int* out) const
{
    if (!out)
        return kExtAppConfigFailed;
    long v = 0;
    QVResult r = ExtAppGetIntConfig(getConfigDictionary(), key, true, &v);
    *out = static_cast<int>(v);
    return r;
}

std::optional<std::string> QVExtAppConfigController::getStringConfig(int key) const
{
    return ExtAppGetStringConfig(getConfigDictionary(), key, true, m_bIsBGOCR);
}

std::string QVExtAppConfigController::getKeyString(short key) const { return ExtAppKeyString(key, true); }
std::string QVExtAppConfigController::getKeyStringForOldType(short oldKey) const
{
    return ExtAppKeyStringForOldType(oldKey);
}
std::string QVExtAppConfigController::getOldKeyString(short oldKey) const { return ExtAppOldKeyString(oldKey); }

// The index counts from 0. A key that is absent or no array, an index out of range and an element
// that is no dictionary all give nullopt. The result is a copy and stays valid after closeConfig.
std::optional<PlistDictionary> QVExtAppConfigController::copyDictionary(int key, long index) const
{
    if (!m_dict)
        return std::nullopt;
    auto it = m_dict->find(ExtAppLoadedKey(key, true));
    if (it == m_dict->end() || !it->second.isArray() || index < 0 ||
        index >= static_cast<long>(it->second.array()->size()))
        return std::nullopt;
    const PlistDictionary* d = (*it->second.array())[index].dictionary();
    return d ? std::optional<PlistDictionary>(*d) : std::nullopt;
}

// The pointer leads into m_dict and must not be kept beyond the next open or close.
const PlistValue* QVExtAppConfigController::activeSetting() const
{
    if (!m_dict)
        return nullptr;
    auto idx = m_dict->find(ExtAppKeyString(kExtActiveSettingIndex, true));
    auto arr = m_dict->find(ExtAppKeyString(kExtScanning, true));
    if (idx == m_dict->end() || arr == m_dict->end() || !arr->second.isArray())
        return nullptr;
    std::optional<int64_t> i = idx->second.integer();
    // The index comes from the file, so it is checked against the array: with 3 entries 0 to 2 are
    // accepted, and -1 or 3 gives null.
    if (!i || *i < 0 || *i >= static_cast<int64_t>(arr->second.array()->size()))
        return nullptr;
    return &(*arr->second.array())[*i];
}

std::optional<std::string> QVExtAppConfigController::copyActiveStringValueConfig(int key) const
{
    const PlistValue* active = activeSetting();
    const PlistValue* v = active ? active->find(ExtAppLoadedKey(key, true)) : nullptr;
    return v && v->isString() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

// Every failure with a valid out leaves -1 there. A number without an integer value also gives -1,
// but with success, so the result alone does not rule out -1.
QVResult QVExtAppConfigController::getActiveIntValueConfig(int key, int* out) const
{
    if (!out)
        return kExtAppConfigFailed;
    *out = -1;
    const PlistValue* active = activeSetting();
    const PlistValue* v = active ? active->find(ExtAppLoadedKey(key, true)) : nullptr;
    if (!v || !v->isNumber())
        return kExtAppConfigFailed;
    *out = static_cast<int>(v->integer().value_or(-1));
    return kQVSuccess;
}

QVResult QVExtAppConfigController::verifyValidateOldConfig(int oldKey, const PlistValue* value) const
{
    return ExtAppVerifyValidateOldConfig(oldKey, value, true);
}

QVResult QVExtAppConfigController::verifyValidateConfig(int key, const PlistValue* value) const
{
    // A numeric marker mode is refused here before the shared check sees it; a null or non-numeric
    // value still goes on to that check.
    if (key == kExtMarkerMode && value && value->isNumber())
        return kExtAppConfigFailed;
    return ExtAppVerifyValidateConfig(key, value, m_iApplicationType);
}

QVResult QVExtAppConfigController::getLabel(const std::string& appLocation, const std::string& infoPath,
                                            std::string* label) const
{
    // A location without a readable bundle identifier gets no label, even if the information file
    // could supply one.
    if (!BundleIdentifierOfApp(appLocation))
        return kExtAppConfigFailed;
    QVResult r = ExtAppGetLabel(appLocation, infoPath, label, false);
    // Longer labels are cut to 62 as Utf8Length counts them: one of 70 loses its last 8, one of
    // exactly 62 stays whole.
    if (r == kQVSuccess && label && Utf8Length(*label) > 62)
        *label = Utf8Prefix(*label, 62);
    return r;
}

} // namespace qv::settings
