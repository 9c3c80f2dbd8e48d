// Finding applications: by application id (the desktop file id, "com.example.Viewer"),
// by name (a desktop entry's Name, or an executable on PATH), by path, or as the desktop's
// default for a MIME type. Desktop entries are read by GIO from applications/ under
// $XDG_DATA_HOME and each of $XDG_DATA_DIRS, the user's first, and follow the desktops'
// rules (Hidden, TryExec, localised names). An application that lies in a Trash folder is
// never found. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

inline constexpr int kLaunchApplicationNotFound = -10814;
inline constexpr int kLaunchParamErr = -50;

struct ApplicationRecord {
    std::string id;                   // desktop file id without ".desktop"; empty off PATH
    std::string name;                 // the display name, localised
    std::filesystem::path path;       // the application: its executable or bundle folder
    std::filesystem::path desktopFile; // empty when found on PATH or by an executable path
    std::vector<std::string> exec;    // the command, field codes kept (%F %U ...); empty for
                                      // an entry that only the session bus starts
    std::string icon;                 // Icon: a theme name or an absolute file
    std::string version;              // empty when the application states none
};

// The applications folders in search order.
std::vector<std::filesystem::path> ApplicationFolders();
// 0 and the record, or -10814. An empty id or name is not searched; -50 when both are empty.
int FindApplicationById(const std::string& id, ApplicationRecord& out);
int FindApplicationByName(const std::string& name, ApplicationRecord& out);
// The desktop's default application for a MIME type ("application/pdf"): 0 and the record,
// -10814 when there is none, -50 for an empty type. GIO reads the desktop's folders,
// $XDG_CURRENT_DESKTOP and the mimeapps.list files once per process.
int DefaultApplicationForType(const std::string& mimeType, ApplicationRecord& out);
// A desktop file, an executable file, or a bundle folder with "Contents/Info.plist";
// 0 or -10814 (also for anything in a Trash folder).
int ApplicationAtPath(const std::filesystem::path& path, ApplicationRecord& out);
// True when path lies in the user's Trash or a ".Trash"/".Trash-<uid>" folder of a volume.
bool IsInTrash(const std::filesystem::path& path);
// The executable file for a command name: itself when it holds a '/', else the first hit
// on PATH; empty when none.
std::filesystem::path FindExecutable(const std::string& command);

// The version an application states: a desktop entry's "X-AppVersion", or a bundle
// folder's "CFBundleVersion"; empty when none.
std::string ApplicationVersionAtPath(const std::filesystem::path& path);
// Dotted versions compared component by component as numbers ("10.0" > "2.0"; a missing
// component counts as 0; a component's non-digit tail compares as text): -1, 0 or 1.
int CompareVersions(const std::string& a, const std::string& b);

} // namespace qv::platform
