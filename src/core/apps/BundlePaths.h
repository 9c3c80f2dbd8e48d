// Paths into the application's bundle. On this system the bundle's "Contents" (and its
// "Resources") is the installed resources folder, share/quorvane-manager; sibling helper
// programs lie beside the running executable. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A bundle-relative path ("Contents/Resources/QVImg.plist", "Contents/Info.plist") as a
// file of the resources folder.
std::filesystem::path BundleFile(std::string_view relative);
// The folder that holds the application bundle. Installed, that is the resources folder:
// the programs that come with the application (the Scan to Office tools, the PDF
// converter) lie there too. Always 0; *url is left alone when it cannot be had.
int GetQVMainAppFolderURL(std::filesystem::path* url);
// A path relative to the folder that holds the application bundle, as the installed
// layout has it: "Quorvane Manager.app/Contents/..." inside the bundle (BundleFile),
// anything else beside it ("SearchablePDFConverter.app").
std::filesystem::path MainAppFolderFile(std::string_view relative);
// The file-system path of relativePath inside the bundle; -50 for a null argument.
int GetDylibPath(const std::string* relativePath, std::string* path);
// The bundle's picture path for fileName, with the model's picture folder when perModel.
std::optional<std::string> CreatePicturePath(uint8_t hardwareType, const std::string* fileName, bool perModel);

} // namespace qv
