// The eScan notice: its lines per message type and device, setting 131 written at each click,
// and the files handed on when it closes, opened through the coordinator as a scan's finish does.
#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "support/WindowShot.h"
#include "ui/prefs/EScanNoticeTexts.h"
#include "ui/prefs/QVEScanMessageWndController.h"
#include "ui/prefs/TrayWindowsFixture.h"

namespace {

using namespace qv;
using namespace qv::ui;
using platform::PlistValue;

// Checks the notice in two stages: the texts made from a message type and a settings dictionary,
// then the real window opened through the coordinator. Expected lines are built from the same
// localized patterns, so the tests hold in any language that has them. In the window test the scan
// settings are filled in first, the window is opened with a message type, and the fixture's log
// shows when the files were handed on.
UserInfo Settings(int device, int blank, int deskew, int rotation, int unite, int contents)
{
    UserInfo s;
    s.emplace("Device Type", PlistValue(device));
    s.emplace("Skip Blank Page", PlistValue(blank));
    s.emplace("Katamuki Hosei", PlistValue(deskew));
    s.emplace("Muki Hosei", PlistValue(rotation));
    s.emplace("Document Unite", PlistValue(unite));
    s.emplace("Contents Correction Type", PlistValue(contents));
    return s;
}

// The pattern must contain "%@": without it find returns npos and replace throws
// std::out_of_range, which fails the test.
std::string Line(const char* key, bool on)
{
    std::string t = LocalizedString(key);
    return t.replace(t.find("%@"), 2, LocalizedString(on ? "EScanAbout_Enable" : "EScanAbout_Disable"));
}

TEST(EScanNoticeTexts, LinesPerTypeAndDevice)
{
    // The device chooses which setting the fourth line reports: document unite for 32 and 172,
    // contents correction for 40 and 149. The 149 row has unite on and correction off, and expects
    // "off", so a mix-up of the two would show. A correction value of 3 counts as on.
    const struct {
        int type;
        UserInfo settings;
        std::optional<std::string> fourth;
    } cases[] = {
        {0, Settings(32, 1, 0, 1, 1, 0), Line("EScanAbout_DocUnite_Msg", true)},   // the J2180 family
        {1, Settings(172, 0, 1, 0, 0, 0), Line("EScanAbout_DocUnite_Msg", false)}, // ... paired
        {0, Settings(40, 0, 0, 0, 0, 3), Line("EScanAbout_ContentCorrection_Msg", true)},
        {2, Settings(149, 1, 1, 1, 1, 0), Line("EScanAbout_ContentCorrection_Msg", false)},
        {0, Settings(14, 1, 1, 1, 1, 1), std::nullopt}, // any other sheet-fed model: hidden
        {1, Settings(30, 1, 1, 1, 1, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        const EScanNoticeTexts t = MakeEScanNoticeTexts(c.type, c.settings);
        EXPECT_EQ(t.fourth, c.fourth) << c.type;
        // Type 2 is the form for a scan whose pages were all blank: its own message, no notice
        // line and no check box.
        const bool allBlank = c.type == 2;
        EXPECT_EQ(t.showCheckBox, !allBlank);
        EXPECT_EQ(t.notice.has_value(), !allBlank);
        EXPECT_EQ(t.message, LocalizedString(allBlank ? "EScanAbout_Content_All_Page_Blank"
                                                      : "EScanAbout_Content_No_Blank_Excluded"));
    }
    const EScanNoticeTexts t = MakeEScanNoticeTexts(7, Settings(32, 1, 0, 0, 0, 0)); // an odd type counts as 0
    EXPECT_EQ(t.blankSkip, Line("EScanAbout_BlankSkip_Msg", true));
    EXPECT_EQ(t.deskew, Line("EScanAbout_KataMuki_Msg", false));
    EXPECT_EQ(t.rotation, Line("EScanAbout_MukiHosei_Msg", false));
    EXPECT_TRUE(t.showCheckBox);
}

class EScanNoticeTest : public test::TrayWindowsTest {
protected:
    QVEScanMessageWndController* Notice() { return dynamic_cast<QVEScanMessageWndController*>(coordinator->getWindowController(29)); }
    // Counts over the whole log, so the number grows across the windows opened within one test.
    size_t HandOffs() { return size_t(std::count(log.begin(), log.end(), "handOffAfterEScanNotice")); }
};

TEST_F(EScanNoticeTest, OpenedByTheFinishWritesTheSettingAndHandsTheFilesOnWhenClosed)
{
    scan.hwType = 32;
    scan.setting.iBlankSkip = 1;
    scan.setting.iIsDoMukihosei = 1;
    // The switch above is on, so it is this mode alone that makes the rotation line read as
    // disabled.
    scan.setting.iMukihoseiMode = 1; // a rotation mode other than 0: reported off
    scan.setting.iDocuniteMode = 1;
    // Stored before the opening, so that the box starts ticked and the click below turns it off.
    coordinator->saveIntValueForMainConfigValue(1, 131);
    // The argument is the message type, and a result of 0 means that the window was opened.
    ASSERT_EQ(coordinator->openEScanMessageWindowResult(1), 0u);
    QVEScanMessageWndController* w = Notice();
    ASSERT_TRUE(w && w->isWindowOpenning());
    EXPECT_EQ(coordinator->windowType(), 29);
    EXPECT_EQ(w->lineText("BlankSkip").toStdString(), Line("EScanAbout_BlankSkip_Msg", true));
    EXPECT_EQ(w->lineText("MukiHosei").toStdString(), Line("EScanAbout_MukiHosei_Msg", false));
    EXPECT_EQ(w->lineText("Fourth").toStdString(), Line("EScanAbout_DocUnite_Msg", true));
    EXPECT_TRUE(w->checkBox()->isChecked());
    test::SaveWindowShot(w->window(), "EScanNotice-results");
    test::ExpectKeyboardReachable(w->window());

    // Unticked: 131 is 0 before the window closes, and nothing is handed on yet.
    w->checkBox()->click();
    EXPECT_EQ(coordinator->readIntValueFromMainConfigWithKey(131), 0);
    EXPECT_EQ(HandOffs(), 0u);
    QTest::keyClick(w->window()->findChild<QPushButton*>("OKButton"), Qt::Key_Return);
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_EQ(coordinator->windowType(), 0);
    EXPECT_EQ(HandOffs(), 1u);

    // All pages blank: the other form, no check box; Escape closes and hands on as well.
    scan.hwType = 14;
    // Type 2 with model 14, which has no fourth line in any case; the settings from the first half
    // are still in place.
    ASSERT_EQ(coordinator->openEScanMessageWindowResult(2), 0u);
    w = Notice();
    ASSERT_TRUE(w && w->isWindowOpenning());
    EXPECT_FALSE(w->checkBox()->isVisibleTo(w->window()));
    EXPECT_TRUE(w->lineText("Notice").isEmpty());
    EXPECT_TRUE(w->lineText("Fourth").isEmpty());
    test::SaveWindowShot(w->window(), "EScanNotice-all-blank");
    QTest::keyClick(w->window(), Qt::Key_Escape);
    EXPECT_FALSE(w->isWindowOpenning());
    // One from the first window and one from this, so Escape hands the files on just as OK does.
    EXPECT_EQ(HandOffs(), 2u);
    w->window()->close(); // a second close hands nothing on twice
    EXPECT_EQ(HandOffs(), 2u);
}

} // namespace
