// The tray icon: its type over the connected devices, the image named for it, and the
// page-count badge drawn into the icon.
#include "app/tray/DockIconRules.h"
#include "app/tray/PageCountBadge.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace qv::app;

// Checks the tray icon from rule to pixels: connected devices and occupancy give a type, the type
// and whoever holds the scanner give an image name, and the measured text gives the badge's shape.
// The drawing test takes its probe points from ComputeBadgeGeometry(), whose numbers the geometry
// test pins by hand, so when both fail the geometry is the place to start. Badge geometry counts y
// upwards from the icon's bottom edge, while image rows count down from the top.
TEST(DockIcon, TypeOverTheConnectedDevices)
{
    struct Case {
        const char* what;
        // Each entry is a hardware type followed by its bus-power flag, so {16, 1} is a type 16
        // device on bus power.
        std::vector<DockIconDevice> devices;
        // Reads in order as held by a mobile device, held by the cloud, occupy status, cloud mode.
        DockOccupancy occupancy;
        bool wifi;
        int type;
    };
    const DockOccupancy free{};
    // The rows pin precedence as well as counts. An occupied scanner gives 0 even with a device
    // present, yet Wi-Fi outranks that and still gives 7. Status 2 hides the device only together
    // with cloud mode.
    const Case cases[] = {
        {"none", {}, free, false, 0},
        {"one", {{16, 0}}, free, false, 1},
        {"one on bus power", {{16, 1}}, free, false, 3},
        {"J2180 counts one whatever its power", {{30, 1}}, free, false, 1},
        {"pair type 170 counts one", {{170, 1}}, free, false, 1},
        {"two", {{16, 0}, {40, 0}}, free, false, 2},
        {"two, one on bus power", {{16, 1}, {40, 0}}, free, false, 4},
        {"two bus-powered sheet-fed scanners", {{16, 1}, {14, 1}}, free, false, 6},
        {"occupied by a mobile device", {{16, 0}}, {true, false, 0, 0}, false, 0},
        {"held by the cloud service", {{16, 0}}, {false, true, 0, 0}, false, 0},
        {"cloud mode with status 2", {{16, 0}}, {false, false, 2, 1}, false, 0},
        {"status 2 without cloud mode", {{16, 0}}, {false, false, 2, 0}, false, 1},
        {"on Wi-Fi", {{32, 0}}, free, true, 7},
        {"on Wi-Fi with a second device", {{32, 0}, {40, 0}}, free, true, 8},
        {"on Wi-Fi, occupied", {{32, 0}}, {true, false, 0, 0}, true, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDockIconType(c.devices, c.occupancy, c.wifi), c.type) << c.what;
}

TEST(DockIcon, ImageNamedForTheTypeOrWhoHoldsTheScanner)
{
    // Starts from fresh inputs on each call, so flags set for one expectation cannot leak into the
    // next.
    auto name = [](int type, auto set) {
        DockImageInputs in;
        in.iconType = type;
        set(in);
        return DockIconImageName(in);
    };
    auto none = [](DockImageInputs&) {};
    EXPECT_EQ(name(1, none), "QuorvaneMonitor.icns");
    EXPECT_EQ(name(3, none), "BusPowerQuorvaneMonitor.icns");
    EXPECT_EQ(name(2, none), "MultiConnectQuorvaneMonitor.icns");
    EXPECT_EQ(name(6, none), "MultiConnectQuorvaneMonitor.icns"); // no bus-power prefix
    EXPECT_EQ(name(4, none), "BusPowerMultiConnectQuorvaneMonitor.icns");
    EXPECT_EQ(name(7, none), "PCWifiQuorvaneMonitor.icns");
    EXPECT_EQ(name(8, none), "MultiConnectQuorvaneMonitorWithWifi.icns");
    EXPECT_EQ(name(0, none), "DisconnectedQuorvaneMonitor.icns");
    // Type 0 alone does not mean the disconnected image: from here on the connection and the
    // holder decide the name.
    EXPECT_EQ(name(0, [](auto& i) { i.deviceConnected = true; }), "QuorvaneMonitor.icns");
    EXPECT_EQ(name(0, [](auto& i) { i.occupancy.occupiedByMobile = true; i.throughTool = true; }),
              "OccupyByToolQuorvaneMonitor.icns");
    // With the tool, the cloud flags and the mobile flag all set, the cloud image wins over the
    // tool's.
    EXPECT_EQ(name(0,
                   [](auto& i) {
                       i.occupancy.occupiedByMobile = true;
                       i.throughTool = i.cloudToolHolds = i.cloudEnabledIgnoringOccupancy = true;
                       i.occupancy.cloudMode = 1;
                   }),
              "QvCloudQuorvaneMonitor.icns");
    EXPECT_EQ(name(0, [](auto& i) { i.occupancy.occupiedByMobile = true; i.wifiHolds = true; }),
              "OccupyByPCWifiQuorvaneMonitor.icns");
    EXPECT_EQ(name(0, [](auto& i) { i.occupancy.occupiedByMobile = true; }), "OccupyQuorvaneMonitor.icns");
    EXPECT_EQ(name(0, [](auto& i) { i.occupancy.occupyStatus = 2; i.occupancy.cloudMode = 1; }),
              "QvCloudQuorvaneMonitor.icns");
    // The same status and cloud mode as the case before, but occupiedByCloud turns the result into
    // the disconnected image.
    EXPECT_EQ(name(0,
                   [](auto& i) {
                       i.occupancy.occupyStatus = 2;
                       i.occupancy.cloudMode = 1;
                       i.occupancy.occupiedByCloud = true;
                   }),
              "DisconnectedQuorvaneMonitor.icns");
}

TEST(PageCountBadge, GeometryGrowsWithTheText)
{
    // The text is 20 wide and 28 high. The radius is half the height plus 4, so 18, and the centre
    // sits 18 in from the right and top edges: 128 - 18 = 110. Both half circles share that
    // centre, as no widening is needed.
    const BadgeGeometry narrow = ComputeBadgeGeometry(20, 28, 128, 128);
    EXPECT_DOUBLE_EQ(narrow.radius, 18);
    EXPECT_DOUBLE_EQ(narrow.extra, 0); // 20 fits within 2·√(18² − 14²)
    EXPECT_DOUBLE_EQ(narrow.leftCx, 110);
    EXPECT_DOUBLE_EQ(narrow.rightCx, 110);
    EXPECT_DOUBLE_EQ(narrow.cy, 110);

    const BadgeGeometry wide = ComputeBadgeGeometry(30, 28, 128, 128);
    // Half the width available at the text's top edge: 18² - 14² = 128. Text 30 wide exceeds
    // 2·√128, about 22.63, so the capsule grows by about 7.37 and the left centre moves to about
    // 102.63.
    const double m = std::sqrt(128.0);
    EXPECT_NEAR(wide.extra, 30 - 2 * m, 1e-9);
    EXPECT_NEAR(wide.leftCx, 110 - wide.extra, 1e-9);
    // Centres the text between the two circle centres: their midpoint is about 106.31, and half
    // the text's width less gives about 91.31.
    EXPECT_NEAR(wide.textRect.x(), 128 - 18 - wide.extra / 2 - 15, 1e-9);
    EXPECT_DOUBLE_EQ(wide.textRect.y(), 128 - 28 - 4);
    EXPECT_DOUBLE_EQ(wide.textRect.width(), 30);
    EXPECT_DOUBLE_EQ(wide.textRect.height(), 28);
}

TEST(PageCountBadge, TwelveDrawnAsARedCapsuleAtTheTopRight)
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill the checks for alpha 0 would read
    // whatever was in memory.
    icon.fill(Qt::transparent);
    const QImage out = DrawPageCountBadge(icon, 12);
    // Stops the test here on a mismatch, since the probes below assume a 128 by 128 image.
    ASSERT_EQ(out.size(), icon.size());

    // Must match the font the badge is drawn with, or the measured width and the probe points
    // drift from the real capsule. Measuring it here lets the points follow the fonts installed on
    // the machine.
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    const QFontMetricsF fm(font);
    const BadgeGeometry g = ComputeBadgeGeometry(fm.horizontalAdvance("12"), fm.height(), 128, 128);
    const double r = g.radius;
    // Image rows count down from the top: the capsule spans rows 0 .. 2r.
    auto at = [&](double x, double yFromTop) { return out.pixelColor(int(std::lround(x)), int(std::lround(yFromTop))); };

    const QColor red(255, 0, 0, 255);
    // Probes stay 2 or 3 pixels clear of the edge, where smoothing would blend the red and break
    // an exact comparison.
    EXPECT_EQ(at(g.leftCx - r + 3, r), red);  // inside the left half circle
    EXPECT_EQ(at(g.rightCx + r - 3, r), red); // inside the right one
    EXPECT_EQ(at(g.leftCx, 2), red);          // the straight top edge
    EXPECT_EQ(at(g.rightCx, 2 * r - 2), red); // the straight bottom edge
    EXPECT_EQ(at(127, 0).alpha(), 0);         // the corner outside the round end
    EXPECT_EQ(at(g.leftCx - r - 3, r).alpha(), 0);
    EXPECT_EQ(at(64, 2 * r + 4).alpha(), 0);  // below the badge
    EXPECT_EQ(at(64, 100).alpha(), 0);

    // The count is white, inside the text rectangle.
    int white = 0, whiteOutside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QColor c = out.pixelColor(x, y);
            // Red fails on green and blue and transparent pixels read as black, so only white or
            // nearly white pixels are counted.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                // Flips the row into the upward y of the text rectangle: row 4 becomes 124.
                const double yUp = 128 - y;
                // One pixel of slack on each side allows for glyph edges and rounding.
                const bool inside = x >= g.textRect.left() - 1 && x <= g.textRect.right() + 1 &&
                                    yUp >= g.textRect.top() - 1 && yUp <= g.textRect.bottom() + 1;
                (inside ? white : whiteOutside)++;
            }
        }
    // More than a few stray pixels are required, so a badge drawn without its number fails.
    EXPECT_GT(white, 20);
    EXPECT_EQ(whiteOutside, 0);
}

TEST(PageCountBadge, OneOpaqueColourScale)
{
    // Compares all four channels; the exact red probes in the drawing test rest on this value.
    EXPECT_EQ(BadgeColour(), QColor(255, 0, 0, 255));
}

} // namespace
