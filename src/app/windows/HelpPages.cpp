/*
 * Turns a help-page name into a file URL below the localised resources and hands it to an opener,
 * by default the desktop's browser. LocateHelpPage takes its base from GetPreferLocalResourcePath,
 * adds the help folder and the topic path, and checks that the file exists before it opens
 * anything. The opener is one process-wide function, so a replacement set through SetHelpUrlOpener
 * applies to later calls from anywhere.
 */
#include "app/windows/HelpPages.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <strings.h>

#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "core/ResultCodes.h"
#include "platform/folders/Folders.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTopicFolder = "topics/kyrqvmon/topic/";
// The one localisation the help is written in.
constexpr const char* kLocalisation = "en.lproj";

// Returned by reference so that SetHelpUrlOpener can replace the stored function in place. The
// default is built on first use.
std::function<bool(const std::string&)>& Opener()
{
    static std::function<bool(const std::string&)> opener = [](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return opener;
}

fs::path LocalisedFolder() { return platform::ResourcesFolder() / kLocalisation; }

} // namespace

void SetHelpUrlOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

int GetPreferLocalResourcePath(std::string* path)
{
    if (!path)
        return kParamErr;
    std::error_code ec;
    const fs::path folder = LocalisedFolder();
    // With an error_code the test answers false instead of throwing, so a folder that cannot be
    // read counts as missing and *path stays untouched.
    if (!fs::is_directory(folder, ec))
        return 206;
    *path = QUrl::fromLocalFile(QString::fromStdString(folder.string() + "/")).toString().toStdString();
    return 0;
}

int RegistHelpBook()
{
    std::error_code ec;
    return fs::is_directory(LocalisedFolder() / LocalizedString("HelpFolderName"), ec) ? 0 : kParamErr;
}

int LocateHelpPage(const std::string* page, const std::string* anchor)
{
    AssertMainThread("LocateHelpPage");
    if (!page)
        return kParamErr;
    const std::string search = LocalizedString("TopicSearchURL");
    // The search topic, compared without regard to case, is taken relative to the help folder
    // itself. Any other page goes below kTopicFolder: "a.html" becomes
    // "topics/kyrqvmon/topic/a.html".
    const std::string relative = strcasecmp(page->c_str(), search.c_str()) == 0 ? *page : kTopicFolder + *page;
    std::string base;
    if (int rc = GetPreferLocalResourcePath(&base); rc != 0)
        return rc;
    std::string folder = LocalizedString("HelpFolderName");
    // An empty folder name stays empty. The base already ends in "/", so a slash added here would
    // double it.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string url = base + folder + relative;
    // A page that is not there is not opened: the browser would show its own error page.
    std::error_code ec;
    // Converting the URL back to a path decodes its percent escapes, which the file system would
    // not understand.
    const std::string file = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
    if (!fs::is_regular_file(file, ec)) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "LocateHelpPage", uint32_t(kFnfErr), file.c_str());
        return kFnfErr;
    }
    if (anchor && !anchor->empty() && Opener()(url + "#" + *anchor))
        return 0;
    if (Opener()(url))
        return 0;
    // Without a program for web pages the desktop opens nothing: the user learns why and
    // where the page is.
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "LocateHelpPage", uint32_t(kFnfErr), "No program opens the help page");
    // This box is modal, so the failure is returned only after the user closes it. Reached from an
    // alert's help button, it nests above that alert.
    MsgNotify(LocalizedString("KyrQvMon"), FillFormat(LocalizedString("HelpViewerMissing"), {file}));
    return kFnfErr;
}

} // namespace qv::app
