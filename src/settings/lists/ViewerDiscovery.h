// The pre-installed viewers the settings store lists for the application popup. Each
// viewer row names a desktop application id, or "mime:<type>" for the desktop's default
// application of that type; the rows are a resource ("Contents/Resources/PredefinedViewers.plist":
// command id in decimal → look-up text). Rows without a look-up are never found.
// Threads: any.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::settings {

struct QVFoundViewer {
    std::string name;     // display name
    std::string location; // the application's desktop entry or executable
    std::string version;  // as the application states it; empty when none
    std::string id;       // application id
};

struct QVViewerRow {
    long commandId;
    bool defaultCandidate;
    bool photo; // a photo application: never listed in eScan mode
};

// The rows in discovery order.
const std::vector<QVViewerRow>& ViewerRows();
// Finds the viewer of a row through the desktop's applications; replaceable for tests.
// The answers are kept until an applications folder or the user's default-application list
// changes.
std::optional<QVFoundViewer> FindViewer(long commandId);

} // namespace qv::settings
