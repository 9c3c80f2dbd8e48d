// Help pages: local HTML files shipped with the resources, in a folder per localisation,
// opened in the desktop's browser. Main thread.
#pragma once

#include <functional>
#include <string>

namespace qv::app {

// Checks that the help folder of the preferred localisation is there; -50 when it is not.
int RegistHelpBook();
// Opens page (a help-page name, or the search topic) at anchor (may be null): first with
// the anchor, then once more without it when that fails. -50 for a null page; otherwise
// the failure of GetPreferLocalResourcePath, or -43 when the page is not installed or
// cannot be opened (with nothing on the desktop to open it, the user is told so).
int LocateHelpPage(const std::string* page, const std::string* anchor);
// "file://" URL text of the resources folder of the preferred localisation, ending in "/";
// 206 when there is none, -50 for a null argument.
int GetPreferLocalResourcePath(std::string* path);

// What opens a URL (the desktop's browser by default); answers whether it could. Tests
// install their own.
void SetHelpUrlOpener(std::function<bool(const std::string& url)> opener);

} // namespace qv::app
