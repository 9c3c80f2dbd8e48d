// One preferences domain as the per-application preference calls see it: values are
// set in memory and reach the domain's file when it is synchronised. Synchronising
// reads the file afresh and applies only the keys changed here, so two holders of the
// same domain (the settings store and the list operations) do not undo each other.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv::settings {

class StoredDomain {
public:
    explicit StoredDomain(std::string domain) : m_domain(std::move(domain)) {}

    const std::string& name() const { return m_domain; }
    // A copy of the stored value; nullopt when absent. Loads the file on first use.
    std::optional<platform::PlistValue> copyValue(const std::string& key);
    // Sets (or, with nullopt, removes) a value; it is written by the next synchronise.
    void setValue(const std::string& key, std::optional<platform::PlistValue> value);
    // Merges the pending changes into the file and rereads it. False when the file
    // exists but cannot be read or parsed (nothing is written then), or cannot be written.
    bool synchronize();

private:
    bool load();

    std::string m_domain;
    bool m_loaded = false;
    platform::PlistDictionary m_values;
    std::map<std::string, std::optional<platform::PlistValue>> m_pending;
};

} // namespace qv::settings
