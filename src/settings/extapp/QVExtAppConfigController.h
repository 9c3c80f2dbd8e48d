// The per-file reader of an extension application's information file, used where several
// files are examined (registration, validation, popups, scan requests). Knows keys 0..81.
// Threads: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

class QVExtAppConfigController {
public:
    void setEScanMode(bool on) { m_bIsEScanMode = on; }
    // "Application Type" of the record being read (type 1 skips the save-folder check).
    void setApplicationType(int type) { m_iApplicationType = type; }
    QVResult openConfig(const std::filesystem::path& infoFile);
    // Opens the information file of the extension application at a popup position.
    QVResult openExtAppConfigWithAppIndex(long position);
    void closeConfig() { m_dict.reset(); }
    const platform::PlistDictionary* getConfigDictionary() const { return m_dict ? &*m_dict : nullptr; }
    QVResult getIntConfig(int key, int* out) const;
    std::optional<std::string> getStringConfig(int key) const;
    std::string getKeyString(short key) const;
    std::string getKeyStringForOldType(short oldKey) const;
    std::string getOldKeyString(short oldKey) const;
    std::optional<platform::PlistDictionary> copyDictionary(int key, long index) const;
    std::optional<std::string> copyActiveStringValueConfig(int key) const;
    QVResult getActiveIntValueConfig(int key, int* out) const;
    QVResult verifyValidateOldConfig(int oldKey, const platform::PlistValue* value) const;
    QVResult verifyValidateConfig(int key, const platform::PlistValue* value) const;
    QVResult getLabel(const std::string& appLocation, const std::string& infoPath, std::string* label) const;

private:
    const platform::PlistValue* activeSetting() const;

    std::optional<platform::PlistDictionary> m_dict;
    bool m_bIsBGOCR = false;
    bool m_bIsEScanMode = false;
    int m_iApplicationType = 0;
};

} // namespace qv::settings
