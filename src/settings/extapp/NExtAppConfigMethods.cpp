/*
 * Keeps one information file loaded in process-wide state and answers key queries from it.
 * OpenConfig fills that state, the getters pass the loaded dictionary to shared ExtApp functions,
 * and CloseConfig empties it. gIntApplicationType has to be set before OpenConfig, since loading
 * and the later validation both use it. CopyLoaded and RestoreLoaded let a caller open another
 * file and then return to the earlier one.
 */
#include "settings/extapp/NExtAppConfigMethods.h"

#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppLabel.h"

namespace qv::settings {

int gIntApplicationType = 0;

namespace {
std::optional<platform::PlistDictionary> gDict;
bool gIsBGOCR = false;
} // namespace

// The old dictionary is dropped before loading, so a failed open leaves nothing loaded; a caller
// that may need the old file again must call CopyLoaded first.
QVResult NExtAppConfigMethods::OpenConfig(const std::filesystem::path& infoFile, bool eScan)
{
    gDict.reset();
    gIsBGOCR = IsSearchablePdfConverterPath(infoFile);
    platform::PlistDictionary d;
    QVResult r = LoadExtAppInfoFile(infoFile, {false, eScan, gIntApplicationType}, d);
    if (r == kQVSuccess)
        gDict = std::move(d);
    return r;
}

// The application type goes too, so it has to be set again before the next OpenConfig.
void NExtAppConfigMethods::CloseConfig()
{
    gDict.reset();
    gIntApplicationType = 0;
}

// The dictionary is copied by value, so the state stays valid through later opens and closes.
NExtAppConfigMethods::LoadedState NExtAppConfigMethods::CopyLoaded() { return {gDict, gIsBGOCR, gIntApplicationType}; }

void NExtAppConfigMethods::RestoreLoaded(LoadedState state)
{
    gDict = std::move(state.dict);
    gIsBGOCR = state.searchablePdfConverter;
    gIntApplicationType = state.applicationType;
}

// The pointer leads into the shared state and holds until the next open, close or restore.
const platform::PlistDictionary* NExtAppConfigMethods::Loaded() { return gDict ? &*gDict : nullptr; }

QVResult NExtAppConfigMethods::GetConfig(int key, long* out)
{
    // The false here and in the calls below selects this reader's variant of the shared functions;
    // QVExtAppConfigController passes true.
    return ExtAppGetIntConfig(Loaded(), key, false, out);
}

std::optional<std::string> NExtAppConfigMethods::GetConfig(int key)
{
    return ExtAppGetStringConfig(Loaded(), key, false, gIsBGOCR);
}

std::string NExtAppConfigMethods::GetKeyString(short key) { return ExtAppKeyString(key, false); }
std::string NExtAppConfigMethods::GetKeyStringForOldType(long oldKey)
{
    return ExtAppKeyStringForOldType(static_cast<int>(oldKey));
}
std::string NExtAppConfigMethods::GetOldKeyString(short oldKey) { return ExtAppOldKeyString(oldKey); }

QVResult NExtAppConfigMethods::GetLabel(const std::string& appLocation, const std::string& infoPath, std::string* label,
                                        bool absolutePath)
{
    return ExtAppGetLabel(appLocation, infoPath, label, absolutePath);
}

QVResult NExtAppConfigMethods::ConvertConfigValue(int key, const platform::PlistValue* number, long* out)
{
    return ExtAppConvertConfigValue(key, number, out);
}

QVResult NExtAppConfigMethods::VerifyValidateConfig(int key, const platform::PlistValue* value)
{
    return ExtAppVerifyValidateConfig(key, value, gIntApplicationType);
}

QVResult NExtAppConfigMethods::VerifyValidateConfigForEScan(int key, const platform::PlistValue* value)
{
    return ExtAppVerifyValidateConfigForEScan(key, value, gIntApplicationType);
}

QVResult NExtAppConfigMethods::VerifyValidateOldConfig(int oldKey, const platform::PlistValue* value)
{
    return ExtAppVerifyValidateOldConfig(oldKey, value, false);
}

QVResult NExtAppConfigMethods::CreateScanningKey(const platform::PlistValue* scanning, platform::PlistDictionary* out,
                                                 bool createFolder, bool skipSaveFolderCheck, bool eScan)
{
    // The qualified name is needed: inside this member the plain name would find the member itself
    // and hide the namespace function.
    return qv::settings::CreateScanningKey(scanning, out, createFolder, skipSaveFolderCheck, eScan, gIntApplicationType);
}

} // namespace qv::settings
