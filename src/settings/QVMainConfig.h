// The application-wide numbered settings (0..135), kept in the application's preferences
// domain beside the settings store. Use: create, openConfig, read or write a few keys,
// closeConfig. The object keeps a copy of the numbered settings taken at openConfig; saveConfigToPlist
// writes back only the keys this object changed in its copy, merged into the domain as it is
// now, so other writers' entries survive. Main thread only.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

class QVMainConfig {
public:
    QVMainConfig() = default;
    QVMainConfig(const QVMainConfig&) = delete;
    QVMainConfig& operator=(const QVMainConfig&) = delete;

    QVResult openConfig(long deviceType);
    void closeConfig();
    bool isOpen() const { return m_dictPlist.has_value(); }

    // The key's integer after the key's check and default; -1 when absent or unnamed.
    long readIntValueForKey(long key);
    // The stored object, valid until closeConfig; nullptr when absent or unnamed.
    const platform::PlistValue* readObjectValueForKey(long key) const;
    // Writes to the domain at once, then into the copy.
    void saveConfigValue(long value, long key);
    void saveObjectConfigValue(const platform::PlistValue* value, long key);
    void removeObjectConfigValue(long key);
    // Into the copy only.
    void setConfigValue(long value, long key);
    // Writes the keys changed in the copy into the domain.
    QVResult saveConfigToPlist();

    QVResult verifyValidateConfigForKey(long key);
    void setDefaultSettingsForKey(long key);
    // The key string of a number; nullopt for numbers without one.
    static std::optional<std::string> createKeyString(long key);

private:
    void StoreInCopy(const std::string& name, platform::PlistValue value);

    std::optional<platform::PlistValue> m_dictPlist; // the domain's copy; empty while closed
    int m_iDeviceType = 0;
    std::set<std::string> m_changed; // keys of the copy not yet in the domain
};

} // namespace qv::settings
