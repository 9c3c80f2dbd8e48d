/*
 * Finds another place for a scan result when its own folder cannot take it, and tells the rest of
 * the program. PlacesToKeepAResult sets the order of places, which the functions that look for or
 * write to one follow. At the end of a document, EndResultKeeping yields a record;
 * FollowKeptResult brings the controller's file lists in line with it and TellResultKept shows the
 * notice. A flag remembers that only pages were kept, until ForgetKeptPages clears it.
 */
#include "scan/output/KeptResult.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/Folders.h"
#include "scan/controller/QVScanController.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/ocr/SearchablePDFNames.h"
#include "settings/ConfigEnvironment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// There is one scan job controller; only the main thread reads or sets this.
bool g_pagesOnlyKept = false;

} // namespace

// The order is the preference: Pictures in the home folder, then the kept-scans folder in the
// temporary folder. A place whose parent is unknown is left out, so the list can be empty.
std::vector<fs::path> PlacesToKeepAResult()
{
    std::vector<fs::path> places;
    const auto& env = settings::ConfigEnv();
    if (const auto home = env.homeFolder ? env.homeFolder() : std::nullopt; home && !home->empty())
        places.push_back(fs::path(*home) / "Pictures");
    if (const fs::path temp = platform::ExistingTempFolder(); !temp.empty())
        places.push_back(temp / kKeptScansFolder);
    return places;
}

// Names the place without creating it. When none fits, the bare temporary folder is returned,
// which is not one of the listed places.
fs::path WhereAResultWouldBeKept(const fs::path& fullFolder)
{
    struct stat full {};
    const bool knowFull = !fullFolder.empty() && stat(fullFolder.c_str(), &full) == 0;
    for (const fs::path& place : PlacesToKeepAResult()) {
        std::error_code ec;
        const bool exists = fs::is_directory(place, ec);
        // A place not made yet is judged by its parent, where it would have to be created.
        const fs::path writable = exists ? place : place.parent_path();
        struct stat st {};
        // A place on the same device as the full folder would be just as full, so it is passed
        // over.
        if (knowFull && stat(writable.c_str(), &st) == 0 && st.st_dev == full.st_dev)
            continue;
        // The second half rules out a place whose name is held by something other than a folder.
        if ((exists || !fs::exists(place, ec)) && access(writable.c_str(), W_OK | X_OK) == 0)
            return place;
    }
    return platform::ExistingTempFolder();
}

fs::path KeepFileElsewhere(const fs::path& file, const fs::path& name)
{
    for (const fs::path& place : PlacesToKeepAResult()) {
        // Made when missing: only folders of the application's own are named here.
        std::error_code ec;
        // A failure here is not checked, because the copy below then fails as well and the next
        // place is tried.
        fs::create_directory(place, ec);
        fs::path target = place / name.filename();
        if (CopyToFreeName(file, &target, {}))
            return target;
    }
    return {};
}

fs::path StartWhereKept(const fs::path& name, QVPdfContext** context)
{
    const fs::path place = WhereAResultWouldBeKept();
    const std::vector<fs::path> places = PlacesToKeepAResult();
    // Not being in the list means the bare temporary folder came back, and no document is started
    // there.
    if (std::find(places.begin(), places.end(), place) == places.end())
        return {};
    std::error_code ec;
    fs::create_directory(place, ec);
    fs::path file = place / name;
    // PDF_Start gets the path by address, and file is read only after it returns, so a name
    // changed there is the one handed back.
    return PDF_Start(&file, context) == 0 ? file : fs::path();
}

bool FolderTakesResults(const fs::path& folder)
{
    std::error_code ec;
    // Adding an entry to a folder takes both write and search permission.
    return fs::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

QVKeptResult EndResultKeeping(QVPdfContext** context)
{
    QVKeptResult r;
    // The file name is read before the call below, while the context can still be asked for its
    // document.
    if (context && *context && (*context)->document)
        r.file = (*context)->document->File();
    r.rc = PDF_EndKeeping(context, PlacesToKeepAResult(), &r.keptAs, platform::ExistingTempFolder(), &r.pagesKeptIn);
    return r;
}

void FollowKeptResult(QVScanController& c, const QVKeptResult& r)
{
    if (!r.Kept())
        return;
    // An empty unique_lock holds nothing, so the lists are also updated when there is no lock
    // object.
    std::unique_lock<std::mutex> names;
    if (g_OCRResultLock)
        names = std::unique_lock<std::mutex>(*g_OCRResultLock);
    if (!r.keptAs.empty()) {
        for (auto* list : {&c.m_ArrayFilesURL, &c.m_aFileURL})
            std::replace(list->begin(), list->end(), r.file, r.keptAs);
        return;
    }
    // The lists run side by side: the entry goes from both.
    for (auto* list : {&c.m_ArrayFilesURL, &c.m_aFileURL}) {
        const auto at = std::find(list->begin(), list->end(), r.file);
        if (at == list->end())
            continue;
        // If the file is entry 2 of the list searched, entry 2 goes from both lists, provided the
        // other is that long. The break then matters: a second pass could find an equal name and
        // remove another pair.
        const auto index = at - list->begin();
        for (auto* both : {&c.m_ArrayFilesURL, &c.m_aFileURL})
            if (index < std::ssize(*both))
                both->erase(both->begin() + index);
        break;
    }
}

void TellResultKept(QVScanController& c, const QVKeptResult& r, bool jobGoesOn)
{
    if (!r.Kept())
        return;
    const fs::path& where = r.keptAs.empty() ? r.pagesKeptIn : r.keptAs;
    // Set before the user interface is looked for, so a job without one is marked too. A later
    // result kept whole does not clear the mark.
    if (r.keptAs.empty())
        g_pagesOnlyKept = true;
    // Any code other than these two is told as a full disk.
    const char* reason = r.rc == kFnfErr           ? "KeptFolderMissing"
                         : r.rc == kAccessDeniedErr ? "KeptFolderRefused"
                                                    : "KeptDiskFull";
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "TellResultKept", uint32_t(r.rc), where.c_str());
    QVUIControllerServices* ui = c.m_pUIController;
    if (!ui)
        return;
    // The status read while the notice is up is the error's, unless the job goes on: the
    // page intake turns away every page that comes in while the status is not the scan's.
    c.m_bAbsoluteErr = !jobGoesOn;
    ui->msgNotify(LocalizedString("KyrQvMon"),
                  FillFormat(LocalizedString(r.keptAs.empty() ? "KeptPages" : "KeptElsewhere"),
                             {r.file.parent_path().string(), LocalizedString(reason), where.string()}));
    c.m_bAbsoluteErr = false;
}

bool JobKeptPagesOnly()
{
    return g_pagesOnlyKept;
}

void ForgetKeptPages()
{
    g_pagesOnlyKept = false;
}

} // namespace qv
