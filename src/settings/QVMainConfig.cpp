// The application-wide numbered settings.
#include "settings/QVMainConfig.h"

#include <array>

#include "settings/ConfigKinds.h"
#include "settings/PreferencesDomain.h"

namespace qv::settings {

using platform::PlistValue;

namespace {

// Key strings of the numbers above the store's own table (94..135); nullptr: none.
constexpr std::array<const char*, 42> kUpperKeys = {
    "Device Type", "Last Connected Devices", "Connect Message", "PowerOff", "PowerOffTime",
    "Check Glaze paper", "First Connect", "Main Device Series", "Latest Used Device",
    "Connected Status For J2XXX", "Connected Status For HW400", "Escan Connected Status For J2XXX",
    "Escan Connected Status For HW400", "Continue Scan Window Width", "Continue Scan Window Height",
    "Auto Connect Wifi", "Wifi Info", "PC Wifi Window Left", "PC Wifi Window Top", "Specified IP",
    "Reception Port", "Set Reception Port", "NotFirstLaunch", "Timer Scan Window Width",
    "Timer Scan Window Height", nullptr, "Plist Version", "CropMode Selection Window Width",
    "CropMode Selection Window Height", "CropMode Selection Window X", "CropMode Selection Window Y",
    "CS Custom Pagesizes", "Wifi Connected Scanner", "BatteryPowerOffTime", "Wifi Connected Mac Address",
    "EScanMode", "EScanModeForHW400", "Show EScan Message", "J2XXX Support Escan", "HW400 Support Escan",
    "QvCloud Mode", "User Login Pop Show"};

// Numbers within 0..135 that get no key string. createKeyString asks here before it looks in
// either table, so for these numbers reads find nothing and saves do nothing.
bool UnnamedHere(long key)
{
    switch (key) {
    case 16: case 17: case 30: case 31: case 32: case 41: case 45: case 46: case 61: case 80: case 83:
        return true;
    default:
        return (key >= 50 && key <= 56) || (key >= 87 && key <= 91);
    }
}

PreferencesDomain& Prefs()
{
    return PreferencesDomain::Application();
}

} // namespace

// The order of the tests matters: unnamed numbers go first, 64 is answered here before the store's
// own table can be asked, numbers up to 93 go to GetKeyString, and the rest index kUpperKeys by
// key - 94. So 96 gives index 2, "Connect Message", and 119 gives index 25, the nullptr entry,
// which becomes nullopt.
std::optional<std::string> QVMainConfig::createKeyString(long key)
{
    if (key < 0 || key > 135 || UnnamedHere(key))
        return std::nullopt;
    if (key == 64)
        return std::string("TAB ID");
    if (key <= 93)
        return GetKeyString(static_cast<short>(key));
    const char* s = kUpperKeys[static_cast<size_t>(key - 94)];
    return s ? std::optional<std::string>(s) : std::nullopt;
}

// Closing first drops an earlier copy with its unsaved changes, so a failed Synchronize leaves the
// object closed. Synchronize comes before the copying because it re-reads the file, which brings
// in entries that other writers have stored since.
QVResult QVMainConfig::openConfig(long deviceType)
{
    closeConfig();
    if (!Prefs().Synchronize())
        return kQVErrConfigGeneral;
    // Only the numbered settings: a copy of the whole domain costs as much as the domain is
    // large, and entries of other versions and tools may make it so.
    platform::PlistDictionary numbered;
    for (long key = 0; key <= 135; ++key)
        if (auto name = createKeyString(key))
            if (auto value = Prefs().Copy(*name))
                numbered[*name] = std::move(*value);
    m_dictPlist = PlistValue(std::move(numbered));
    m_iDeviceType = static_cast<int>(deviceType);
    return 0;
}

// Changes made with setConfigValue and not yet saved are lost here.
void QVMainConfig::closeConfig()
{
    m_dictPlist.reset();
    m_changed.clear();
}

// Marking the name is what makes saveConfigToPlist write it; a value put straight into m_dictPlist
// would stay in the copy. Does nothing while closed.
void QVMainConfig::StoreInCopy(const std::string& name, PlistValue value)
{
    if (!m_dictPlist)
        return;
    m_dictPlist->set(name, std::move(value));
    m_changed.insert(name);
}

// Applies no check and no default, unlike readIntValueForKey, and gives nullptr while closed.
const PlistValue* QVMainConfig::readObjectValueForKey(long key) const
{
    auto name = createKeyString(key);
    return m_dictPlist && name ? m_dictPlist->find(*name) : nullptr;
}

// A read can change the copy: verifyValidateConfigForKey repairs some keys itself and reports
// others, which then get their default here. Either way the name is marked, so a later
// saveConfigToPlist stores the repaired value. With 12 stored under key 47, the copy gets 4 and 4
// is returned.
long QVMainConfig::readIntValueForKey(long key)
{
    if (verifyValidateConfigForKey(key) != 0)
        setDefaultSettingsForKey(key);
    const PlistValue* v = readObjectValueForKey(key);
    if (!v || (!v->isNumber() && !v->isBoolean()))
        return -1;
    if (v->isBoolean())
        return *v->boolean() ? 1 : 0;
    return static_cast<long>(v->integer().value_or(-1));
}

// Works while closed too, as the domain is written first. The domain drops its changes when a
// write fails, so the value is then marked in the copy and saveConfigToPlist can try it again.
void QVMainConfig::saveConfigValue(long value, long key)
{
    auto name = createKeyString(key);
    if (!name)
        return;
    PlistValue v(static_cast<int64_t>(value));
    Prefs().Set(*name, v);
    const bool written = Prefs().Synchronize();
    if (m_dictPlist) {
        m_dictPlist->set(*name, std::move(v));
        if (!written)
            m_changed.insert(*name);
    }
}

// A null value is ignored and does not remove the entry. Unlike saveConfigValue, a failed write
// leaves the copy as it was, with nothing kept for a retry.
void QVMainConfig::saveObjectConfigValue(const PlistValue* value, long key)
{
    auto name = createKeyString(key);
    if (!name || !value)
        return;
    Prefs().Set(*name, *value);
    if (Prefs().Synchronize() && m_dictPlist)
        m_dictPlist->set(*name, *value);
}

// The mark goes together with the entry: a name left in m_changed without a value would make
// saveConfigToPlist remove it from the domain once more.
void QVMainConfig::removeObjectConfigValue(long key)
{
    auto name = createKeyString(key);
    if (!name)
        return;
    Prefs().Remove(*name);
    if (Prefs().Synchronize() && m_dictPlist) {
        m_dictPlist->erase(*name);
        m_changed.erase(*name);
    }
}

void QVMainConfig::setConfigValue(long value, long key)
{
    if (auto name = createKeyString(key))
        StoreInCopy(*name, PlistValue(static_cast<int64_t>(value)));
}

QVResult QVMainConfig::saveConfigToPlist()
{
    if (!m_dictPlist)
        return kQVErrConfigGeneral;
    // With nothing changed the file is not even re-read.
    if (m_changed.empty())
        return 0;
    // A marked name that the copy no longer holds stands for a removal.
    for (const std::string& name : m_changed) {
        if (const PlistValue* v = m_dictPlist->find(name))
            Prefs().Set(name, *v);
        else
            Prefs().Remove(name);
    }
    // The marks are cleared only after success, so a failed save can be repeated with the same
    // changes.
    if (!Prefs().Synchronize())
        return kQVErrConfigGeneral;
    m_changed.clear();
    return 0;
}

// Two kinds of outcome: keys 37, 38, 57, 96 and 97 report an error and leave the copy alone for
// setDefaultSettingsForKey, while the other checked keys are repaired in the copy and answer 0. A
// closed object or an unnamed key also answers 0.
QVResult QVMainConfig::verifyValidateConfigForKey(long key)
{
    auto name = createKeyString(key);
    if (!m_dictPlist || !name)
        return 0;
    const PlistValue* v = m_dictPlist->find(*name);
    // Stays empty for an absent entry or one of another type, so inRange fails and such an entry
    // is treated like a number out of range.
    std::optional<int64_t> x;
    if (v && v->isBoolean())
        x = *v->boolean() ? 1 : 0;
    else if (v && v->isNumber())
        x = v->integer();
    auto inRange = [&](int64_t lo, int64_t hi) { return x && *x >= lo && *x <= hi; };
    switch (key) {
    case 37: case 57: case 38: case 96: case 97:
        return inRange(0, 1) ? 0 : kQVErrConfigGeneral;
    case 47:
        if (!inRange(1, 10))
            StoreInCopy(*name, PlistValue(4));
        break;
    case 48:
        if (!inRange(0, 10))
            StoreInCopy(*name, PlistValue(4));
        break;
    case 49: case 99: case 129: case 130:
        if (!inRange(0, 1))
            StoreInCopy(*name, PlistValue(0));
        break;
    case 75: case 131:
        if (!inRange(0, 1))
            StoreInCopy(*name, PlistValue(1));
        break;
    // Only absence is repaired here; a stored value of whatever type or size is kept.
    case 100:
        if (!v)
            StoreInCopy(*name, PlistValue(0));
        break;
    case 101:
        if (!inRange(0, 1))
            StoreInCopy(*name, PlistValue(-1));
        break;
    default:
        break;
    }
    return 0;
}

// Overwrites what the copy holds without looking at it. Key 95 takes the device type given to
// openConfig. For 95 and 98 the check reports no error, so readIntValueForKey does not bring them
// here; a caller has to ask directly.
void QVMainConfig::setDefaultSettingsForKey(long key)
{
    auto name = createKeyString(key);
    if (!name)
        return;
    switch (key) {
    case 37: case 57: StoreInCopy(*name, PlistValue(0)); break;
    case 38: case 96: case 97: StoreInCopy(*name, PlistValue(1)); break;
    case 95: StoreInCopy(*name, PlistValue(m_iDeviceType)); break;
    case 98: StoreInCopy(*name, PlistValue(240)); break;
    default: break;
    }
}

} // namespace qv::settings
