// The small pictures of the settings windows' pop-ups and lists: a scanner model's picture
// for the device-family selector, and an application's icon (from its bundle's resources,
// else the icon the desktop gives it). Plain functions, no state. Main thread.
#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

namespace qv::ui {

// The picture name of a hardware type in a style (0 plain, 1 highlighted pop-up form,
// 2 normal pop-up form, other: the bare model stem); empty for a type without a picture.
QString DeviceImageName(int hardwareType, int style);
// That picture from the resources' "Pictures" folder; null when there is none.
QImage getImageForSelectDeviceList(int hardwareType, int style);
// The icon file scaled into a size × size picture; null without a file or when it does not load.
QImage CreateNSImageFromICON(const std::filesystem::path& iconFile, int size);
// The application's icon: the named file of its bundle's resources (".icns" added to a name
// without extension), else its Info.plist's "CFBundleIconFile", else iconFile.
QImage CreateNSImageForApplication(const std::string* iconName, const std::string* appPath,
                                   const std::filesystem::path& iconFile, int size);

// The icon of a profile's application (command id) at size: an extension application's
// "Icon" of its information file, else the application's own, else the generic folder's.
QImage ProfileApplicationIcon(long applicationId, int size);

} // namespace qv::ui
