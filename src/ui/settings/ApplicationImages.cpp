/*
 * Turns a hardware type or an application id into a QImage for the settings windows. Device
 * pictures go from type to stem to file name and keep the size they are stored in. Application
 * icons pass through a chain of sources: ProfileApplicationIcon resolves a list position to a
 * bundle and perhaps an icon name, CreateNSImageForApplication searches the bundle's resources,
 * and CreateNSImageFromICON falls back to an icon file found beforehand. A null image means that a
 * source failed, and it is what sends the search on to the next one.
 */
#include "ui/settings/ApplicationImages.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "platform/folders/Folders.h"
#include "core/apps/Applications.h"
#include "platform/plist/PlistValue.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"

namespace qv::ui {
namespace {

// Several type codes share one picture, as 10 to 13 do. A type not listed gets an empty stem,
// which DeviceImageName passes on as an empty name and the loader as a null image.
QString Stem(int t)
{
    switch (t) {
    case 10: case 11: case 12: case 13: return QStringLiteral("j850m");
    case 14: case 15: return QStringLiteral("j2740m");
    case 16: return QStringLiteral("kt900");
    case 20: case 21: return QStringLiteral("j620m");
    case 22: return QStringLiteral("j2460");
    case 23: return QStringLiteral("j2460i");
    case 30: return QStringLiteral("j2180");
    case 31: return QStringLiteral("j2180i");
    case 32: return QStringLiteral("kt300");
    case 40: return QStringLiteral("hw400");
    default: return {};
    }
}

// A loaded picture drawn whole into a square of size, opaque where it is.
QImage Square(const QImage& picture, int size)
{
    if (picture.isNull() || size <= 0)
        return {};
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode copies the picture's pixels with their alpha instead of blending them. The
    // target is square, so a 64 × 32 picture is stretched to fill it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, size, size), picture);
    return out;
}

// Any extension counts: "App" becomes "App.icns", while "App.v2" stays as it is.
std::string WithIconExtension(std::string name)
{
    if (std::filesystem::path(name).extension().empty())
        name += ".icns";
    return name;
}

} // namespace

// For example, type 14 in style 1 gives "img_pu_j2740m_w".
QString DeviceImageName(int hardwareType, int style)
{
    const QString stem = Stem(hardwareType);
    if (stem.isEmpty())
        return {};
    switch (style) {
    case 0: return QStringLiteral("img_%1").arg(stem);
    case 1: return QStringLiteral("img_pu_%1_w").arg(stem);
    case 2: return QStringLiteral("img_pu_%1_b").arg(stem);
    default: return stem;
    }
}

QImage getImageForSelectDeviceList(int hardwareType, int style)
{
    const QString name = DeviceImageName(hardwareType, style);
    if (name.isEmpty())
        return {};
    QImage image;
    image.load(QString::fromStdString((platform::ResourcesFolder() / "Pictures").string()) + QLatin1Char('/') + name +
               QStringLiteral(".png"));
    return image;
}

QImage CreateNSImageFromICON(const std::filesystem::path& iconFile, int size)
{
    if (iconFile.empty())
        return {};
    QImage icon;
    if (!icon.load(QString::fromStdString(iconFile.string())))
        return {};
    return Square(icon, size);
}

QImage CreateNSImageForApplication(const std::string* iconName, const std::string* appPath,
                                   const std::filesystem::path& iconFile, int size)
{
    // Without a bundle path there are no resources to search, so iconName goes unused too.
    if (!appPath)
        return CreateNSImageFromICON(iconFile, size);
    const std::filesystem::path resources = std::filesystem::path(*appPath) / "Contents" / "Resources";
    QImage picture;
    if (iconName)
        picture.load(QString::fromStdString((resources / WithIconExtension(*iconName)).string()));
    // Reached when no name was given and also when the named file did not load, because a failed
    // load leaves the QImage null.
    if (picture.isNull()) {
        platform::PlistValue info;
        if (platform::ReadPlistFile(std::filesystem::path(*appPath) / "Contents" / "Info.plist", info) ==
            platform::PlistFileError::None) {
            if (const platform::PlistValue* v = info.find("CFBundleIconFile"); v && v->string())
                picture.load(QString::fromStdString((resources / WithIconExtension(*v->string())).string()));
        }
    }
    if (picture.isNull())
        return CreateNSImageFromICON(iconFile, size);
    return Square(picture, size);
}

QImage ProfileApplicationIcon(long applicationId, int size)
{
    const long viewers = settings::GetAppListCount(true) & 0xFF;
    const long extApps = settings::GetExtensionAppListCount() & 0xFF;
    const long position = settings::GetAppListPopupButtonIndex(applicationId);
    // Positions are 1-based and run through three lists in a row: viewers, extension applications,
    // then the rest. With 3 viewers and 2 extension applications, positions 4 and 5 are the
    // extension applications.
    if (position >= 1 && position <= viewers + extApps + settings::GetAppListCount(false)) {
        std::optional<std::string> location;
        settings::GetAppLocationByID(position, &location);
        std::filesystem::path iconFile;
        std::error_code ec;
        // With the error_code overload, a path that cannot be examined counts as not installed
        // instead of throwing.
        const bool installed = location && std::filesystem::exists(*location, ec);
        if (installed)
            GetApplicationIconRef(&*location, &iconFile);
        // An extension application may name its own icon in its information file.
        std::optional<std::string> iconName;
        if (position > viewers && position <= viewers + extApps) {
            const long n = position - viewers;
            std::optional<std::string> info;
            // A path inside the bundle is of use only with the application's location; if either
            // is missing, the install location entry is read instead.
            const auto inside = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistLocation);
            if (inside && location)
                info = *location + "/" + *inside;
            else
                info = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistInstallLocation);
            settings::QVExtAppConfigController reader;
            if (info && reader.openConfig(*info) == 0)
                iconName = reader.getStringConfig(65);
        }
        if (installed) {
            QImage image = CreateNSImageForApplication(iconName ? &*iconName : nullptr, &*location, iconFile, size);
            if (!image.isNull())
                return image;
        }
    }
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(size, size).toImage();
}

} // namespace qv::ui
