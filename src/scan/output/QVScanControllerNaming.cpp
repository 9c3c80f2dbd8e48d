// Result-file naming of the scan job controller: the naming settings of the profile or of
// the extension application the job runs for, applied by the plain naming functions.
#include "scan/controller/QVScanController.h"

#include <mutex>
#include <set>

#include "core/Localization.h"
#include "platform/folders/NewFile.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/lists/AppLists.h"
#include "scan/output/ResultFileNaming.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

// Profile key numbers of the naming settings.
constexpr uint32_t kKeyApplicationId = 1;
constexpr uint32_t kKeySaveFolder = 2;
constexpr uint32_t kKeyNamingMethod = 3;
constexpr uint32_t kKeyNameHead = 4;
constexpr uint32_t kKeyIndexDigits = 5;

QVNamingSettings ReadNamingSettings(QVScanController& c)
{
    QVNamingSettings s;
    long v = s.method;
    NConfigMethods::GetConfig(kKeyNamingMethod, &v);
    s.method = static_cast<int>(v);
    std::optional<std::string> head;
    NConfigMethods::GetConfig(kKeyNameHead, &head);
    s.baseName = head.value_or("");
    v = s.digits;
    NConfigMethods::GetConfig(kKeyIndexDigits, &v);
    s.digits = static_cast<int>(v);
    v = s.fileFormat;
    NConfigMethods::GetFileFormatConfig(&v);
    s.fileFormat = static_cast<int>(v);
    if (c.isExtAppJob()) {
        // The application's own values first; the profile's where it has none.
        int i = 0;
        if (c.m_ctrlExtAppConfig.getIntConfig(settings::kExtFileNameFormat, &i) == 0)
            s.method = i;
        if (auto name = c.m_ctrlExtAppConfig.getStringConfig(settings::kExtFileName))
            s.baseName = *name;
        if (c.m_ctrlExtAppConfig.getIntConfig(settings::kExtFileCounterDigits, &i) == 0)
            s.digits = i;
        if (c.m_ctrlExtAppConfig.getIntConfig(settings::kExtFormat, &i) == 0)
            s.fileFormat = i;
    }
    return s;
}

} // namespace

bool QVScanController::isExtAppJob()
{
    if (m_bExtAppScan)
        return settings::IsExtensionApp(m_siExtAppOrder + 1);
    long id = 0;
    NConfigMethods::GetConfig(kKeyApplicationId, &id);
    return id >= 200 && id <= 299;
}

int16_t QVScanController::getFileName(fs::path* out, const fs::path& folder, bool isTempFolder)
{
    return MakeResultFileName(ReadNamingSettings(*this), folder, isTempFolder, LocalTimeNow(),
                              LocalizedString(kLocalFileNamePatternKey), &m_ArrayFilesURL, &m_s32FNameNum, out);
}

void QVScanController::modifySerialNumberForArray()
{
    const QVNamingSettings s = ReadNamingSettings(*this);
    const std::string stamp = FormatNameStamp(s.method, LocalTimeNow(), LocalizedString(kLocalFileNamePatternKey));
    ModifySerialNumbers(m_ArrayFilesURL, s.fileFormat, s.method, stamp.size());
}

void QVScanController::updateSerialNumber(const std::vector<fs::path>& group, long first, size_t length, long index)
{
    UpdateSerialNumber(group, first, length, index, m_ArrayFilesURL);
}

int16_t QVScanController::getSaveFolder(fs::path* out)
{
    if (!out)
        return static_cast<int16_t>(kParamErr);
    out->clear();
    std::optional<std::string> folder;
    if (isExtAppJob())
        folder = m_ctrlExtAppConfig.getStringConfig(settings::kExtSaveFolder);
    if (!folder || folder->empty())
        NConfigMethods::GetConfig(kKeySaveFolder, &folder);
    if (!folder || folder->empty())
        return static_cast<int16_t>(kParamErr);
    *out = fs::path(*folder);
    return 0;
}

int16_t QVScanController::checkSaveFolder()
{
    fs::path folder;
    if (int16_t rc = getSaveFolder(&folder))
        return rc;
    const int16_t rc = CheckSaveFolderWritable(folder);
    // A run that was killed while writing a result may have left its working file there:
    // taken away once per folder and run, before this run writes into it (only our own).
    static std::mutex lock;
    static std::set<std::filesystem::path> cleaned;
    std::lock_guard<std::mutex> guard(lock);
    if (rc == 0 && cleaned.insert(folder).second)
        platform::NewFile::RemoveLeftovers(folder);
    return rc;
}

} // namespace qv
