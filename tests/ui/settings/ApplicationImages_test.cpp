// The pictures of scanner models and applications: names by type and style, and the
// order in which an application's icon is looked for.
#include <QImage>

#include <gtest/gtest.h>

#include "platform/plist/PlistValue.h"
#include "support/TempHome.h"
#include "ui/settings/ApplicationImages.h"

namespace qv::test {
namespace {

using namespace qv::ui;
namespace fs = std::filesystem;

// Type 40 has a different picture for styles 1 and 2, while type 17 has an empty name for both
// styles tried.
TEST(ApplicationImages, DevicePictureNames)
{
    struct Case {
        int type, style;
        const char* name;
    } cases[] = {{40, 1, "img_pu_hw400_w"}, {40, 2, "img_pu_hw400_b"}, {13, 0, "img_j850m"}, {31, 7, "j2180i"},
                 {17, 0, ""},             {17, 1, ""},              {32, 0, "img_kt300"}};
    for (const Case& c : cases)
        EXPECT_EQ(DeviceImageName(c.type, c.style).toStdString(), c.name) << c.type << " " << c.style;
    // The type with no picture name gives a null image, so a caller has to check for one.
    EXPECT_TRUE(getImageForSelectDeviceList(17, 0).isNull());
}

// Creates the parent folders too, so the first call for the bundle also makes the Contents folder
// that Info.plist is written into later. A failed assertion returns from this helper alone; the
// calling test goes on.
void WritePng(const fs::path& file, QColor colour)
{
    fs::create_directories(file.parent_path());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

TEST(ApplicationImages, ApplicationIconFromNameThenInfoThenTheDesktopsIcon)
{
    TempHome home;
    const fs::path app = home.path() / "Viewer.app", res = app / "Contents" / "Resources";
    const fs::path desktopIcon = home.path() / "desktop.png";
    // One colour for each source, so the colour of the result tells which source was used.
    WritePng(res / "named.png", Qt::red);
    WritePng(res / "fromInfo.png", Qt::green);
    WritePng(desktopIcon, Qt::blue);
    const std::string appPath = app.string();

    // Pixel (8, 8) lies outside the 4 by 4 sources and exists once the icon is scaled to 16. A
    // null image gives an invalid colour, which equals none of those expected.
    auto colourOf = [](const QImage& i) { return i.isNull() ? QColor() : QColor(i.pixel(8, 8)); };
    const std::string named = "named.png", missing = "missing";
    EXPECT_EQ(colourOf(CreateNSImageForApplication(&named, &appPath, desktopIcon, 16)), QColor(Qt::red));
    EXPECT_EQ(CreateNSImageForApplication(&named, &appPath, desktopIcon, 16).size(), QSize(16, 16));
    // "missing" becomes "missing.icns", which is not there: the desktop's icon (no Info.plist yet).
    EXPECT_EQ(colourOf(CreateNSImageForApplication(&missing, &appPath, desktopIcon, 16)), QColor(Qt::blue));
    // Written only after the desktop's icon was checked: the same "missing" call turns from blue
    // to green, which shows that Info.plist goes before the desktop's icon.
    platform::PlistDictionary info;
    info["CFBundleIconFile"] = platform::PlistValue(std::string("fromInfo.png"));
    ASSERT_EQ(platform::WritePlistFileAtomic(app / "Contents" / "Info.plist", platform::PlistValue(info)),
              platform::PlistFileError::None);
    EXPECT_EQ(colourOf(CreateNSImageForApplication(&missing, &appPath, desktopIcon, 16)), QColor(Qt::green));
    // With neither name nor application path the desktop's icon is all that is left, and with an
    // empty path for that too the image is null.
    EXPECT_EQ(colourOf(CreateNSImageForApplication(nullptr, nullptr, desktopIcon, 16)), QColor(Qt::blue));
    EXPECT_TRUE(CreateNSImageForApplication(nullptr, nullptr, fs::path(), 16).isNull());
}

} // namespace
} // namespace qv::test
