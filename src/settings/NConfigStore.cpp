// The store's state, open, close and family switch, and the helpers of NConfigInternal.h.
#include <unistd.h>

#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "core/Localization.h"
#include "core/log/Log.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/Folders.h"
#include "platform/launch/ApplicationScanBatch.h"
#include "settings/NConfigInternal.h"

namespace qv::settings {

PlistValue* gPropertyListJ2XXX = nullptr;
PlistValue* gPropertyListW730 = nullptr;
PlistValue* gPropertyList = nullptr;
bool gIsEScanMode = false;
bool gbNeedAddDefaultSetting = false;
int V1010_PLIST_VERSION = kCurrentPlistVersion;

namespace {

std::unique_ptr<PlistValue> g_sheetFed; // owns gPropertyListJ2XXX
std::unique_ptr<PlistValue> g_overhead; // owns gPropertyListW730
uint8_t g_sheetFedDeviceType = 32;
bool g_backupDone = false; // this open already kept a copy of the stored domain

// The image thread reads the compression rates while the main thread may reopen the store:
// it reads this copy of the sheet-fed top-level int keys instead of the dictionary.
std::mutex g_shareMutex;
bool g_shareOpen = false;                // guarded by g_shareMutex
std::map<uint32_t, int32_t> g_shareInts; // guarded by g_shareMutex
// While an open fills the dictionaries, readers keep the previous snapshot rather than see
// the defaults that the open reads over.
bool g_openInProgress = false;

void ReleaseDictionaries()
{
    gPropertyList = nullptr;
    gPropertyListJ2XXX = nullptr;
    gPropertyListW730 = nullptr;
    g_sheetFed.reset();
    g_overhead.reset();
    detail::RefreshShareSnapshot();
}

// The sheet-fed device type of an open: setting 103, or the start-up default.
uint8_t SheetFedDeviceType()
{
    int v = detail::ReadMainConfigInt(103);
    if (v != 0)
        return static_cast<uint8_t>(v);
    return detail::DeviceTypeFromDefault2();
}

// Resets one family after its stored form failed, keeping a copy of the stored domain first.
QVResult ResetFamilyAfterFault(PlistValue* family, uint8_t t)
{
    if (!g_backupDone)
        g_backupDone = PreferencesDomain::Application().Backup();
    gbNeedAddDefaultSetting = true;
    gPropertyList = family;
    return NConfigMethods::ResetConfig(t);
}

} // namespace

namespace detail {

std::string KeyName(uint32_t key)
{
    const char* n = ConfigKindInfo(key).name;
    return n ? n : "";
}

bool RegisteredByExtApp()
{
    return g_pUIController && g_pUIController->isRegisterByExtApp();
}

bool QuickMenuOn()
{
    return g_pUIController && g_pUIController->quickMenuOn();
}

int QuickMenuPreset()
{
    return g_pUIController ? g_pUIController->quickMenuPreset() : 0;
}

bool EScanAppAccepted(long commandId)
{
    return !g_pUIController || g_pUIController->checkAppWhetherSupportEScan(commandId) == 1;
}

int ReadMainConfigInt(int key)
{
    return g_pUIController ? g_pUIController->readIntValueFromMainConfigWithKey(key) : -1;
}

PlistValue* ProfileDict(PlistValue* family, long n)
{
    if (!family || n < 0)
        return nullptr;
    if (n == 0)
        return family;
    PlistValue* list = family->find(KeyName(kScanningSettings));
    if (!list || !list->array() || static_cast<size_t>(n) > list->array()->size())
        return nullptr;
    PlistValue& p = (*list->array())[static_cast<size_t>(n - 1)];
    return p.isDictionary() ? &p : nullptr;
}

long ProfileCount(const PlistValue* family)
{
    const PlistValue* list = family ? family->find(KeyName(kScanningSettings)) : nullptr;
    return list && list->array() ? static_cast<long>(list->array()->size()) + 1 : 1;
}

std::optional<int32_t> RawInt(const PlistValue* d, uint32_t key)
{
    const PlistValue* v = d ? d->find(KeyName(key)) : nullptr;
    if (!v || !v->isNumber())
        return std::nullopt;
    auto i = v->integer();
    if (!i || *i < INT32_MIN || *i > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*i);
}

void SetRawInt(PlistValue* d, uint32_t key, int32_t value)
{
    if (!d)
        return;
    d->set(KeyName(key), PlistValue(static_cast<int64_t>(value)));
    if (d == gPropertyListJ2XXX && key > 56)
        RefreshShareSnapshot();
}

uint8_t FamilyDeviceType(const PlistValue* family)
{
    return family && family == gPropertyListW730 ? kDeviceTypeW730 : g_sheetFedDeviceType;
}

uint8_t DeviceTypeFromDefault2()
{
    int d2 = ConfigEnv().defaultDeviceType2();
    bool known = (d2 >= 140 && d2 <= 142) || (d2 >= 150 && d2 <= 156) || (d2 >= 160 && d2 <= 163) ||
                 (d2 >= 170 && d2 <= 172) || d2 == 180;
    return known ? static_cast<uint8_t>(d2 - 140) : uint8_t{32};
}

void SetSheetFedDeviceType(uint8_t t)
{
    g_sheetFedDeviceType = t;
}

void RefreshShareSnapshot()
{
    if (g_openInProgress)
        return;
    std::map<uint32_t, int32_t> ints;
    if (gPropertyListJ2XXX) {
        // Every top-level key: a device key reads as the routed read of the sheet-fed family does.
        for (uint32_t k = 57; k <= kLastConfigKind; ++k) {
            if (auto v = RawInt(gPropertyListJ2XXX, k))
                ints.emplace(k, *v);
        }
    }
    std::lock_guard lock(g_shareMutex);
    g_shareOpen = gPropertyListJ2XXX != nullptr;
    g_shareInts = std::move(ints);
}

QVResult PreferencesFailure()
{
    ConfigEnv().preferencesUnavailable(kQVErrConfigPreferencesAccess);
    if (g_pUIController)
        g_pUIController->setAppExitError(true);
    return kQVErrConfigPreferencesAccess;
}

void Console(const char* file, const char* function, int line, QVResult code, const std::string& text)
{
    ConfigEnv().console(file, function, line, code, text);
}

} // namespace detail

bool NConfigMethods::IsPreferenceFolderAccessible()
{
    auto folder = platform::PreferencesFolder();
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), R_OK | W_OK) == 0;
}

void NConfigMethods::CopyRreferenceID(std::optional<std::string>* out)
{
    if (out)
        *out = PreferencesDomain::Application().Name();
}

QVResult NConfigMethods::OpenConfig(uint8_t deviceType, bool eScanMode)
{
    detail::TraceScope trace("NConfigMethods::OpenConfig()");
    g_openInProgress = true;
    struct OpenDone {
        ~OpenDone()
        {
            g_openInProgress = false;
            detail::RefreshShareSnapshot();
        }
    } openDone;
    // A first open looks up a dozen applications for its profiles and viewers: the
    // applications folders are listed once for all of them.
    platform::ApplicationScanBatch oneListing;
    ReleaseDictionaries();
    g_backupDone = false;
    if (auto lang = FindLocalizedString("AppLanguage")) {
        int v = 0;
        auto [p, ec] = std::from_chars(lang->data(), lang->data() + lang->size(), v);
        if (ec == std::errc())
            ConfigEnv().setLangId(v);
    }
    // A fresh home has no Preferences folder yet; the platform's always exists.
    platform::EnsureFolder(platform::PreferencesFolder());
    if (!IsPreferenceFolderAccessible()) {
        trace.Cancel();
        return detail::PreferencesFailure();
    }

    // Saves killed half-way left their temporary files; none can be running now.
    PreferencesDomain::Application().RemoveStaleTemporaries();
    // Whatever the open hands to the preferences (a first reset's device type, profiles
    // and registry, the ids that verification converts) reaches the file in one write at
    // the end: a kill or a full disk in between leaves the stored domain as it was.
    struct HeldWrites {
        HeldWrites() { PreferencesDomain::Application().HoldWrites(true); }
        ~HeldWrites()
        {
            PreferencesDomain::Application().HoldWrites(false);
            if (!committed)
                PreferencesDomain::Application().DiscardPending();
        }
        bool committed = false;
    } heldWrites;

    g_sheetFed = std::make_unique<PlistValue>(PlistValue::MakeDictionary());
    g_overhead = std::make_unique<PlistValue>(PlistValue::MakeDictionary());
    gPropertyListJ2XXX = g_sheetFed.get();
    gPropertyListW730 = g_overhead.get();
    gbNeedAddDefaultSetting = false;
    gIsEScanMode = eScanMode;
    gPropertyList = gPropertyListJ2XXX;

    const uint8_t t = SheetFedDeviceType();
    detail::SetSheetFedDeviceType(t);
    QVResult r = ResetConfig(t);
    if (r == 0) {
        gPropertyList = gPropertyListW730;
        r = ResetConfig(kDeviceTypeW730);
    }
    if (r != 0) {
        QV_CONFIG_CONSOLE(kQVErrConfigResetFailed,
                          "ResetConfig(deviceType) in NConfigMethods::OpenConfig of QVMonitorConfig failed");
        ReleaseDictionaries();
        return kQVErrConfigResetFailed;
    }

    // Each family that cannot be read or verified is reset on its own; the other keeps
    // what the user stored.
    gPropertyList = gPropertyListJ2XXX;
    bool sheetFedBad = ReadConfig(t) != 0;
    gPropertyList = gPropertyListW730;
    bool overheadBad = ReadConfigWithDevice(kDeviceTypeW730) != 0;
    if (sheetFedBad && (r = ResetFamilyAfterFault(gPropertyListJ2XXX, t)) != 0) {
        ReleaseDictionaries();
        return r;
    }
    if (overheadBad) {
        if (ResetFamilyAfterFault(gPropertyListW730, kDeviceTypeW730) != 0) {
            QV_CONFIG_CONSOLE(kQVErrConfigResetFailed,
                              "ResetConfig(QV_HARDWARE_W730) in NConfigMethods::OpenConfig of QVMonitorConfig failed");
            ReleaseDictionaries();
            return kQVErrConfigResetFailed;
        }
        ResetShareConfig(gPropertyListW730, gPropertyListJ2XXX);
    }

    struct Family {
        PlistValue* dict;
        uint8_t type;
    };
    for (Family f : {Family{gPropertyListJ2XXX, t}, Family{gPropertyListW730, kDeviceTypeW730}}) {
        gPropertyList = f.dict;
        if (VerifyValidateConfig() == 0)
            continue;
        if (ResetFamilyAfterFault(f.dict, f.type) != 0) {
            ReleaseDictionaries();
            return kQVErrConfigResetFailed;
        }
        if (f.dict == gPropertyListW730)
            ResetShareConfig(gPropertyListW730, gPropertyListJ2XXX);
    }

    // A new or repaired store is written at once, so that the stored domain holds what
    // every later open reads (the previous one was kept as a backup before any reset).
    // A store that cannot be written is not reported as open.
    PreferencesDomain::Application().HoldWrites(false);
    heldWrites.committed = true;
    if (gbNeedAddDefaultSetting) {
        gPropertyList = gPropertyListJ2XXX;
        if (QVResult saved = detail::SaveWholeStore(true); saved != 0) {
            PreferencesDomain::Application().DiscardPending();
            ReleaseDictionaries();
            return saved;
        }
    } else {
        PreferencesDomain::Application().Synchronize(); // the ids verification converted
    }
    ChangeConfigWithDevice(deviceType);
    return 0;
}

void NConfigMethods::CloseConfig()
{
    detail::TraceScope trace("NConfigMethods::CloseConfig()");
    ReleaseDictionaries();
}

void NConfigMethods::ChangeConfigWithDevice(uint8_t deviceType)
{
    detail::TraceScope trace("NConfigMethods::ChangeConfigWithDevice(UInt8 deviceType)");
    if (!gPropertyListJ2XXX)
        return;
    gPropertyList = deviceType == kDeviceTypeW730 ? gPropertyListW730 : gPropertyListJ2XXX;
}

void NConfigMethods::GetConfigForShareKey(uint32_t key, long* out)
{
    if (!out)
        return;
    if (key <= 56) {
        QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "GetConfigForShareKey:keyKind is not a share Key.");
        return;
    }
    std::unique_lock lock(g_shareMutex);
    if (!g_shareOpen) {
        lock.unlock();
        QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "GetConfigForShareKey:gPropertyListJ2XXX is NULL.");
        return;
    }
    auto it = g_shareInts.find(key);
    *out = it == g_shareInts.end() ? 0 : it->second;
}

} // namespace qv::settings
