/*
 * Keeps a copy of the domain's file in m_values and the local edits, removals included, in
 * m_pending. Each load replaces the copy and then lays the edits over it, which is how another
 * writer's keys survive a synchronise. A failed load or write keeps the edits for the next
 * attempt.
 */
#include "settings/unit/StoredDomain.h"

#include "platform/folders/Folders.h"

namespace qv::settings {

using platform::PlistValue;

bool StoredDomain::load()
{
    PlistValue root;
    auto err = platform::ReadPlistFile(platform::PreferencesFile(m_domain), root);
    if (err == platform::PlistFileError::NotFound) {
        m_values.clear();
    } else if (err != platform::PlistFileError::None || !root.isDictionary()) {
        // m_loaded stays false after a failed first load, so copyValue reads the file again on its
        // next call and meanwhile finds just the values set here.
        return false;
    } else {
        m_values = std::move(*root.dictionary());
    }
    for (auto& [key, value] : m_pending) {
        if (value)
            m_values[key] = *value;
        else
            m_values.erase(key);
    }
    m_loaded = true;
    return true;
}

std::optional<PlistValue> StoredDomain::copyValue(const std::string& key)
{
    if (!m_loaded)
        load();
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void StoredDomain::setValue(const std::string& key, std::optional<PlistValue> value)
{
    if (value)
        m_values[key] = *value;
    else
        m_values.erase(key);
    m_pending[key] = std::move(value);
}

bool StoredDomain::synchronize()
{
    // A damaged file is never overwritten by a merge that could not see its contents.
    if (!load())
        return false;
    if (m_pending.empty())
        return true;
    if (!platform::EnsureFolder(platform::PreferencesFolder()))
        return false;
    if (platform::WritePlistFileAtomic(platform::PreferencesFile(m_domain), PlistValue(m_values)) !=
        platform::PlistFileError::None)
        return false;
    m_pending.clear();
    return true;
}

} // namespace qv::settings
