// The Wi-Fi scanner list window over a fake host: opening, the ticks and rows, selection kept
// by MAC address, connecting with the keychain's password, the password and address sheets
// and their ends, the alert sheets, the settings it stores, and the keyboard. Every window
// and sheet it opens is rendered to the test output folder.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "platform/folders/Folders.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/QVTextFormatter.h"
#include "ui/prefs/FakeWifiHost.h"
#include "ui/prefs/QVPCWifiIPAddressWndController.h"
#include "ui/prefs/QVPCWifiItemView.h"
#include "ui/prefs/QVPCWifiPasswordWndController.h"
#include "ui/prefs/QVPCWifiScrollView.h"
#include "ui/prefs/QVPCWifiWndController.h"
#include "ui/prefs/QVWaitingController.h"

namespace {

using namespace qv;
using namespace qv::ui;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// Drives the real list window against a scripted host, with the settings in a temporary home. A
// test fills the host's list, opens the window and calls the timer actions itself, so no real time
// has to pass; each tick makes the window read the list again. Clicks and keys then lead to a
// connect, a disconnect or a sheet, and the outcome is read from the host's records, the window's
// state and the stored settings, most of which are written at the close. This host number goes
// into the scanner records and equals the fake host's own, which marks a scanner as belonging to
// this computer.
constexpr uint64_t kHost = 0x1122334455667788ull;

// Builds a finder record that is free to connect and belongs to this computer. Status 4 also sets
// ConnectStatus1, the pair that a connected scanner carries. With password at 1 and nothing in the
// keychain a connect asks for the password first; with 0 it connects at once. Tests overwrite
// single keys to get the other row states.
PlistDictionary Scanner(const std::string& mac, const std::string& ip, int deviceStatus = 1, int password = 1,
                        const std::string& name = "kT900-Office")
{
    return PlistDictionary{{"ProductID", std::string(kWifiProductKT900)},
                           {"UseIFVersion", 3},
                           {"HostID", int64_t(kHost)},
                           {"HostIPAddress", "127.0.0.1"},
                           {"DeviceStatus", deviceStatus},
                           {"ConnectStatus1", deviceStatus == 4 ? 1 : 0},
                           {"DeviceQvCloudStatus", 0},
                           {"MacAddress", mac},
                           {"Ip", ip},
                           {"Name", name},
                           {"PassWordExist", password}};
}

// Holds one fake host and one window on it, with helpers that read rows, alerts and stored
// settings. The helpers that take a row expect the list to have been filled by a tick.
class WifiWindowTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The temporary home starts without the preferences folder that the window's settings are
        // stored in.
        platform::EnsureFolder(platform::PreferencesFolder());
        QVPCWifiWndController::RegisterForm();
        QVTextFormatter::SetBeeper([this] { ++beeps; });
        wnd = std::make_unique<QVPCWifiWndController>(&host);
    }
    void TearDown() override
    {
        // The window goes first, while the host it points to and the beep counter still exist; the
        // events it leaves behind are then run before the fixture itself is taken down.
        wnd.reset();
        QVTextFormatter::SetBeeper(nullptr);
        QCoreApplication::processEvents();
    }
    // Opens and lets the first (manual) tick show the finder's list.
    void OpenAndTick()
    {
        ASSERT_EQ(wnd->openWindow(), 0);
        // Calls the timer's action directly instead of waiting for the timer. It ends the search
        // that opening started, so the waiting sheet is gone and the rows are there.
        wnd->manualRefreshQuorvaneListTimerAction();
    }
    QVPCWifiScrollView& List() { return *wnd->list(); }
    QVPCWifiItemView* Row(size_t i) { return List().ItemViewArray().at(i); }
    std::string SelectedMac() { return List().SelectedItem()->MacAddressString(); }
    // The alert sheet that is up, if any.
    QMessageBox* Alert()
    {
        // Hidden boxes are passed over, so an alert that was dismissed does not count as being up.
        for (QMessageBox* box : wnd->window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
    void DismissAlert()
    {
        QMessageBox* box = Alert();
        ASSERT_NE(box, nullptr);
        box->defaultButton()->click();
        // What follows an alert, such as a new search, is expected only after queued events have
        // run; the second pass picks up what the first one queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    long Setting(long key)
    {
        settings::QVMainConfig c;
        // The window's own settings are read from configuration 16, the same one the tests write
        // to when they prepare a stored state.
        EXPECT_EQ(c.openConfig(16), 0u);
        const long v = c.readIntValueForKey(key);
        c.closeConfig();
        return v;
    }
    std::optional<std::string> StoredMac()
    {
        settings::QVMainConfig c;
        EXPECT_EQ(c.openConfig(16), 0u);
        const PlistValue* v = c.readObjectValueForKey(110);
        std::optional<std::string> mac;
        // The string is copied before the configuration is closed, because the pointers lead into
        // the opened configuration. Without a stored record the result stays empty.
        if (v && v->dictionary())
            if (const std::string* m = WifiString(*v->dictionary(), "MacAddress"))
                mac = *m;
        c.closeConfig();
        return mac;
    }
    void TypeAddress(const QString& text)
    {
        QLineEdit* field = wnd->addressSheet()->addressField();
        // With the old text selected, the first key typed replaces it, so the sheet's starting
        // address does not mix with the new one.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Declared before the window, which keeps a plain pointer to it, so that it is also destroyed
    // after the window.
    test::FakeWifiHost host;
    std::unique_ptr<QVPCWifiWndController> wnd;
    int beeps = 0;
};

TEST_F(WifiWindowTest, OpensSearchingThenShowsOnlyTheAddressRow)
{
    host.host = kHost;
    ASSERT_EQ(wnd->openWindow(), 0);
    EXPECT_EQ(host.windowType, 25);
    // Opening the list stops the automatic connection attempts once, so that they do not compete
    // with the user's choice.
    EXPECT_EQ(host.autoConnectStops, 1);
    ASSERT_EQ(host.searches.size(), 1u);
    EXPECT_EQ(host.searches[0].address, "");
    EXPECT_TRUE(host.searches[0].clear);
    ASSERT_TRUE(wnd->waiting()->isShowing());
    EXPECT_EQ(wnd->waiting()->contextString(), LocalizedString("PCWifiAutoScanningDeviceMSG"));
    EXPECT_TRUE(wnd->hasSubWindow());
    EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerManual);
    // The address row appears only with the first tick, together with any scanners; until then the
    // list has no rows at all.
    EXPECT_TRUE(List().ItemViewArray().empty()) << "no address row while searching";
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(wnd->waiting()->sheet(), "WifiWaitingSheet-searching")));

    wnd->manualRefreshQuorvaneListTimerAction();
    EXPECT_FALSE(wnd->waiting()->isShowing());
    EXPECT_FALSE(wnd->hasSubWindow());
    // The timer's mode follows the search: manual while the waiting sheet is up, automatic from
    // the first tick on, even when that tick found no scanner.
    EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerAutomatic);
    ASSERT_EQ(List().ItemViewArray().size(), 1u);
    EXPECT_EQ(List().SpecifiedWifiItemView(), Row(0));
    EXPECT_EQ(Row(0)->ConnectionButton()->text().toStdString(), LocalizedString("PCWifiButtonTitleConnect"));
    EXPECT_TRUE(Row(0)->imageName().empty());
    // Few rows: the document view is 2 points lower than the visible area.
    EXPECT_EQ(List().contentView()->height(), List().viewport()->height() - 2);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(wnd->window(), "WifiListWindow-empty")));
    // Search Again and Close stand apart by the style's spacing.
    EXPECT_EQ(wnd->closeButton()->geometry().left() - wnd->updateButton()->geometry().right() - 1,
              wnd->window()->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));

    // The close is what writes the settings, so the checks of the stored values have to come after
    // it.
    wnd->window()->close();
    EXPECT_FALSE(wnd->isWindowOpenning());
    EXPECT_EQ(host.windowType, 0);
    // Never saved before: the box started on and is stored on; no record, no auto-connect.
    EXPECT_EQ(Setting(109), 1);
    EXPECT_EQ(Setting(113), 0);
    EXPECT_FALSE(StoredMac());
    EXPECT_TRUE(host.enabled.empty());
}

TEST_F(WifiWindowTest, RowsInEveryStateAndTheSelectionFollowsTheChosenScanner)
{
    PlistDictionary kt300 = Scanner("02:00:00:00:00:04", "127.0.0.4", 4, 0, "kT300-Desk");
    kt300["ProductID"] = std::string(kWifiProductKT300);
    // This record differs in its HostID only, one above ours, so the scanner belongs to another
    // computer and its row gets state 5.
    PlistDictionary other = Scanner("02:00:00:00:00:03", "127.0.0.3", 1, 0, "Elsewhere");
    other["HostID"] = int64_t(kHost + 1);
    PlistDictionary unknown = Scanner("02:00:00:00:00:05", "127.0.0.5", 1, 0, "Unknown");
    unknown["ProductID"] = "Quorvane kT100  ";
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1", 1, 1, "kT900-Office"),
                           Scanner("02:00:00:00:00:02", "127.0.0.2", 3, 0, "kT900-Mobile"), other, kt300, unknown};
    host.kind = 2; // the kT300 is connected here
    host.mode = 1;
    OpenAndTick();
    ASSERT_EQ(List().ItemViewArray().size(), 6u);
    EXPECT_EQ(List().ItemViewArray().back(), List().SpecifiedWifiItemView()) << "the address row is last";
    // The states in list order: free and ours is 0, status 3 is 2, another host is 5, connected
    // here is 1, and an unknown product is 7. Two states can share an image and a button, so the
    // state number is checked as well.
    const struct {
        int state;
        const char* image;
        const char* button;
    } rows[] = {{0, "Standby", "PCWifiButtonTitleConnect"},
                {2, "Register", "PCWifiButtonTitleDetails"},
                {5, "Register", "PCWifiButtonTitleDetails"},
                {1, "kt300DRCMode", "PCWifiButtonTitleDisonnect"},
                {7, "Unsupport", "PCWifiButtonTitleDetails"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Row(i)->DeviceState(), rows[i].state) << i;
        EXPECT_EQ(Row(i)->imageName(), rows[i].image) << i;
        EXPECT_EQ(Row(i)->ConnectionButton()->text().toStdString(), LocalizedString(rows[i].button)) << i;
        EXPECT_EQ(Row(i)->y(), int(i) * QVPCWifiItemView::kHeight) << "rows stack from the top";
    }
    // The Wi-Fi mode 1 tip leaves the signal out.
    EXPECT_EQ(Row(3)->toolTip().toStdString(),
              FillFormat(LocalizedString("PCWifiItemToolTipDRCModeFormatString"),
                         {"kT300-Desk", LocalizedString("PCWifiConnected"), "127.0.0.4"}));
    // A manual search selects the connected scanner.
    EXPECT_EQ(List().SelectedItemIndex(), 3u);
    EXPECT_TRUE(Row(3)->IsSelected());
    // The button of an unselected row is hidden, yet a click sent from code still works on it,
    // which other tests here make use of.
    EXPECT_FALSE(Row(0)->ConnectionButton()->isVisibleTo(Row(0)));
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(wnd->window(), "WifiListWindow-states")));

    // The user picks the second scanner; the list comes back reordered: it stays selected.
    List().SelectAtPoint(QPoint(5, QVPCWifiItemView::kHeight + 5), false);
    EXPECT_EQ(SelectedMac(), "02:00:00:00:00:02");
    PlistArray reordered = *host.list;
    // The scanners 1 2 3 4 5, named by the last byte of their MAC, become 5 2 3 4 1 with this swap
    // and 5 3 2 4 1 with the next. Scanner 2, which the user picked, is then at index 2.
    std::swap(reordered[0], reordered[4]);
    std::swap(reordered[1], reordered[2]);
    host.list = reordered;
    wnd->automaticRefreshQuorvaneListTimerAction();
    EXPECT_EQ(List().SelectedItemIndex(), 2u);
    EXPECT_EQ(SelectedMac(), "02:00:00:00:00:02");
    // Gone: row 0.
    reordered.erase(reordered.begin() + 2);
    host.list = reordered;
    // The picked scanner is no longer in the list. The selection goes to the first row, not to the
    // connected scanner, because this is an automatic tick.
    wnd->automaticRefreshQuorvaneListTimerAction();
    EXPECT_EQ(List().SelectedItemIndex(), 0u);
    // A change of a key that does not count rebuilds nothing.
    QVPCWifiItemView* before = Row(1);
    (*(*host.list)[1].dictionary())["PassWordExist"] = 1;
    (*(*host.list)[1].dictionary())["UseIFVersion"] = 4;
    wnd->automaticRefreshQuorvaneListTimerAction();
    // Comparing the pointers shows that the row was not made again; a row with equal content would
    // not prove that.
    EXPECT_EQ(Row(1), before);
    // Clicks outside the rows do nothing; the manual search resets the user's choice.
    List().SelectAtPoint(QPoint(5, QVPCWifiItemView::kHeight * 20), false);
    EXPECT_EQ(List().SelectedItemIndex(), 0u);
    wnd->refreshAction();
    wnd->manualRefreshQuorvaneListTimerAction();
    // After a manual search the connected scanner is selected again, as at the opening. The
    // automatic ticks before it had left the selection on row 0.
    EXPECT_EQ(List().SelectedItem()->DeviceState(), 1);
}

TEST_F(WifiWindowTest, ConnectsWithTheStoredPasswordClosesAndStoresTheScanner)
{
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1")};
    host.keychain["02:00:00:00:00:01"] = "scanner-pass";
    OpenAndTick();
    Row(0)->ConnectionButton()->click();
    ASSERT_EQ(host.connects.size(), 1u);
    // The password comes straight from the keychain entry under the MAC address, so no sheet is
    // shown on the way.
    EXPECT_EQ(host.connects[0].password, "scanner-pass");
    EXPECT_FALSE(wnd->isWindowOpenning());
    // The last search goes to the connected scanner's own address and does not clear the list,
    // unlike the one at the opening.
    EXPECT_EQ(host.searches.back().address, "127.0.0.1");
    EXPECT_FALSE(host.searches.back().clear);
    EXPECT_EQ(Setting(109), 1);
    EXPECT_EQ(Setting(113), 0);
    EXPECT_EQ(StoredMac(), "02:00:00:00:00:01");
    ASSERT_EQ(host.enabled.size(), 1u);
    EXPECT_FALSE(host.enabled[0].remove);
    EXPECT_EQ(host.autoConnectTries, 0) << "connected: nothing to hand to the auto-connect";
}

TEST_F(WifiWindowTest, AnAddressKeyedPasswordMovesToTheMacAndADoubleClickConnects)
{
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1")};
    // Only an entry under the IP address exists. The window finds nothing under the MAC address,
    // falls back to this one, and then files the password under the MAC address.
    host.keychain["127.0.0.1"] = "old-item";
    OpenAndTick();
    // The second argument marks a double click, which selects the row and connects in one go.
    List().SelectAtPoint(QPoint(5, 5), true);
    ASSERT_EQ(host.connects.size(), 1u);
    EXPECT_EQ(host.connects[0].password, "old-item");
    EXPECT_EQ(host.keychain.count("127.0.0.1"), 0u);
    EXPECT_EQ(host.keychain["02:00:00:00:00:01"], "old-item");
    EXPECT_FALSE(wnd->isWindowOpenning());
}

TEST_F(WifiWindowTest, ARefusedPasswordAsksAgainAndTheNewOneConnectsAndIsKept)
{
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1")};
    host.keychain["02:00:00:00:00:01"] = "stale";
    // The stored password is refused with 0x20005, which leads to the password sheet; the typed
    // one then gets 0 and connects.
    host.results = {0x20005, 0};
    OpenAndTick();
    Row(0)->ConnectionButton()->click();
    QVPCWifiPasswordWndController* sheet = wnd->passwordSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(wnd->subWindowType(), 3);
    EXPECT_TRUE(wnd->isWindowOpenning());
    EXPECT_EQ(sheet->context()->text().toStdString(), LocalizedString("PCWifiPSWWndContext"));
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    // Blanks and a 17th character cannot be typed; the two fields follow each other.
    QTest::keyClicks(sheet->passwordField(), "new pass-12345678");
    // The 17 typed characters less the refused blank make 16: seven letters, the dash and eight
    // digits.
    EXPECT_EQ(sheet->passwordField()->text(), "newpass-12345678");
    EXPECT_EQ(sheet->plainField()->text(), sheet->passwordField()->text());
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(sheet->sheet(), "WifiPasswordSheet-refused")));
    // Both fields hold the same text all the time and the box only swaps which one is seen, so OK
    // can take the password in either view.
    sheet->showCheck()->setChecked(true);
    EXPECT_TRUE(sheet->plainField()->isVisibleTo(sheet->sheet()));
    EXPECT_FALSE(sheet->passwordField()->isVisibleTo(sheet->sheet()));
    sheet->plainField()->setText("new-pass");
    EXPECT_EQ(sheet->passwordField()->text(), "new-pass");
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(sheet->sheet(), "WifiPasswordSheet-shown")));
    sheet->okButton()->click();
    ASSERT_EQ(host.connects.size(), 2u);
    EXPECT_EQ(host.connects[1].password, "new-pass");
    // The new password replaces the stale one under the same account, and only because the second
    // connect succeeded.
    EXPECT_EQ(host.keychain["02:00:00:00:00:01"], "new-pass");
    EXPECT_FALSE(wnd->isWindowOpenning());
    EXPECT_EQ(Setting(113), 0);
}

// A first pairing's result comes after its key is derived: the window waits, showing it is
// connecting, and a second click starts nothing; the typed password is kept only once it
// connected, even when the window was closed meanwhile.
TEST_F(WifiWindowTest, AConnectWhoseResultComesLaterWaitsAndIgnoresASecondClick)
{
    const std::string mac = "02:00:00:00:00:01";
    host.list = PlistArray{Scanner(mac, "127.0.0.1")};
    host.keychain[mac] = "stale";
    host.results = {0x20005, 0};
    host.holdResults = true;
    OpenAndTick();
    Row(0)->ConnectionButton()->click();
    // The connect has been made but its result is held back. During this time the window shows the
    // waiting sheet and must not yet ask for a password.
    EXPECT_TRUE(wnd->connecting());
    EXPECT_TRUE(wnd->waiting()->isShowing());
    EXPECT_EQ(wnd->passwordSheet(), nullptr);
    Row(0)->ConnectionButton()->click();
    EXPECT_EQ(host.connects.size(), 1u) << "a second click connected again";
    // Delivers the first code, 0x20005. The second click must not have used up the 0 behind it,
    // which is needed for the typed password.
    host.ReleaseHeld();
    EXPECT_FALSE(wnd->connecting());
    QVPCWifiPasswordWndController* sheet = wnd->passwordSheet();
    ASSERT_NE(sheet, nullptr) << "the refused password asks for a new one";

    QTest::keyClicks(sheet->passwordField(), "new-pass");
    sheet->okButton()->click();
    ASSERT_EQ(host.connects.size(), 2u);
    EXPECT_TRUE(wnd->connecting());
    EXPECT_EQ(host.keychain[mac], "stale") << "stored before it connected";
    // The window is closed while the second connect is still pending. Its controller lives on, so
    // the late result still reaches it.
    wnd->window()->close();
    ASSERT_FALSE(wnd->isWindowOpenning());
    host.ReleaseHeld();
    EXPECT_FALSE(wnd->connecting());
    // The late success stores the password, but must neither open the window again nor show an
    // alert.
    EXPECT_EQ(host.keychain[mac], "new-pass");
    EXPECT_FALSE(wnd->isWindowOpenning());
    EXPECT_EQ(Alert(), nullptr);
}

TEST_F(WifiWindowTest, AWrongTypedPasswordShowsItsSheetAndSearchesAgain)
{
    // The record says that the scanner has a password, and the keychain is empty, so the click
    // brings the sheet before any connect is made.
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1")};
    host.results = {0x20004};
    OpenAndTick();
    Row(0)->ConnectionButton()->click();
    ASSERT_NE(wnd->passwordSheet(), nullptr);
    EXPECT_EQ(wnd->passwordSheet()->context()->text().toStdString(), LocalizedString("PCWifiPSWWndContextPlain"))
        << "no stored password: the plain text";
    EXPECT_TRUE(host.connects.empty()) << "nothing stored: nothing tried";
    host.results = {0x20004};
    QTest::keyClicks(wnd->passwordSheet()->passwordField(), "guess");
    wnd->passwordSheet()->okButton()->click();
    ASSERT_NE(Alert(), nullptr);
    // A typed password refused with 0x20004 ends in an alert. That is unlike 0x20005 for a stored
    // one, which opens the password sheet.
    EXPECT_EQ(Alert()->informativeText().toStdString(), LocalizedString("PCWifiWrongPSW"));
    EXPECT_TRUE(host.keychain.empty()) << "a refused password is not kept";
    // Counted before the alert is dismissed, because its end is what starts the new search.
    const size_t searches = host.searches.size();
    DismissAlert();
    EXPECT_EQ(host.searches.size(), searches + 1);
    EXPECT_TRUE(host.searches.back().clear);
}

TEST_F(WifiWindowTest, ResultCodesAndStatusesShowTheirSheets)
{
    PlistDictionary old = Scanner("02:00:00:00:00:02", "127.0.0.2");
    // The other records here use interface version 3. With 2 the scanner is not supported, and its
    // button only says so.
    old["UseIFVersion"] = 2;
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1", 1, 0), old};
    host.results = {0x30003};
    OpenAndTick();
    Row(0)->ConnectionButton()->click();
    ASSERT_NE(Alert(), nullptr);
    EXPECT_EQ(wnd->subWindowType(), 1);
    // The result 0x30003 is expected to appear in the text as the code 0x10002, so the test looks
    // for the latter.
    EXPECT_NE(Alert()->informativeText().toStdString().find("0x10002"), std::string::npos)
        << Alert()->informativeText().toStdString();
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(Alert(), "WifiAlertSheet-network")));
    DismissAlert();
    EXPECT_TRUE(wnd->waiting()->isShowing()) << "searched again once the sheet is dismissed";
    // Ends the search that followed the alert. The waiting sheet has to be down before the next
    // row's button can show an alert of its own.
    wnd->manualRefreshQuorvaneListTimerAction();
    EXPECT_FALSE(wnd->hasSubWindow());
    // Status 3: the sheet only, no connection.
    List().SetSelectedItemWithIndex(1);
    Row(1)->ConnectionButton()->click();
    ASSERT_NE(Alert(), nullptr);
    EXPECT_EQ(Alert()->informativeText().toStdString(), LocalizedString("PCWifiNotSupport"));
    // Still the one connect from the first row. No codes are left in the host's script, so a
    // connect by mistake would succeed silently, and only this count would show it.
    EXPECT_EQ(host.connects.size(), 1u);
    DismissAlert();
}

TEST_F(WifiWindowTest, TheConnectedScannersButtonDisconnectsAndForgetsIt)
{
    {
        settings::QVMainConfig c;
        ASSERT_EQ(c.openConfig(16), 0u);
        // Prepares the state of an earlier session: a remembered scanner under key 110, and the
        // automatic connection switched off under key 109.
        const PlistValue record(Scanner("02:00:00:00:00:01", "127.0.0.1", 4));
        c.saveObjectConfigValue(&record, 110);
        c.saveConfigValue(0, 109);
        c.closeConfig();
    }
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1", 4)};
    host.kind = 2;
    // The host must also report the scanner as connected, in step with kind and the record's
    // status, for the row to offer the disconnect.
    host.connected = (*host.list)[0].dictionary() ? std::optional<UserInfo>(*(*host.list)[0].dictionary()) : std::nullopt;
    OpenAndTick();
    EXPECT_FALSE(wnd->autoConnectBox()->isChecked());
    ASSERT_EQ(Row(0)->DeviceState(), 1);
    Row(0)->ConnectionButton()->click();
    ASSERT_EQ(host.disconnects.size(), 1u);
    ASSERT_EQ(host.enabled.size(), 1u);
    // The same host call is used to remember and to forget a scanner; the flag tells them apart.
    EXPECT_TRUE(host.enabled[0].remove);
    EXPECT_FALSE(wnd->wifiInfo());
    EXPECT_EQ(host.searches.back().address, "") << "searched again from scratch";
    EXPECT_TRUE(wnd->isWindowOpenning());
    wnd->window()->close();
    // The record is gone from the settings once the window has closed, so the next session has
    // nothing to connect to.
    EXPECT_FALSE(StoredMac());
    // One stop comes from the opening and one from the close, which stops the attempts only
    // because the box is off.
    EXPECT_EQ(host.autoConnectStops, 2) << "box off: the attempts stop";
}

TEST_F(WifiWindowTest, ATypedAddressFoundAtOnceAtTickThreeOrNever)
{
    const PlistDictionary found = Scanner("02:00:00:00:00:07", "127.0.0.1", 1, 0);
    // The three rounds are the scanner already in the list, one that turns up at the third tick,
    // and one that never answers.
    for (int when : {0, 3, -1}) {
        SCOPED_TRACE(when);
        // The same object is given a fresh state, so records of the previous round do not count
        // and the pointer the window holds stays good.
        host = test::FakeWifiHost();
        host.list = when == 0 ? PlistArray{found} : PlistArray{};
        wnd = std::make_unique<QVPCWifiWndController>(&host);
        OpenAndTick();
        // The address row is the last one in the list whatever was found, so it is taken from the
        // end.
        List().ItemViewArray().back()->ConnectionButton()->click();
        ASSERT_NE(wnd->addressSheet(), nullptr);
        EXPECT_EQ(wnd->subWindowType(), 2);
        EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerNone) << "no ticks under the address sheet";
        EXPECT_EQ(wnd->addressSheet()->addressField()->text(), "0.0.0.0");
        TypeAddress("127..0.1x");
        EXPECT_EQ(wnd->addressSheet()->addressField()->text(), "127..0.1") << "a letter is refused";
        // Only the letter is refused and beeps once. The doubled dot is accepted, as an empty part
        // of an address.
        EXPECT_EQ(beeps, 1);
        beeps = 0;
        if (when == 0) {
            EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(wnd->addressSheet()->sheet(), "WifiAddressSheet")));
        }
        wnd->addressSheet()->connectButton()->click();
        if (when == 0) {
            // The address is already in the list, so the connect follows the click directly, with
            // no search for that address and no ticks.
            ASSERT_EQ(host.connects.size(), 1u);
            EXPECT_FALSE(wnd->isWindowOpenning());
            // Key 113 is stored as 1 when the scanner was reached by a typed address; connecting
            // from its row stores 0.
            EXPECT_EQ(Setting(113), 1);
            continue;
        }
        EXPECT_EQ(host.searches.back().address, "127.0.0.1") << "the address as its four numbers";
        EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerSpecifiedIP);
        EXPECT_EQ(wnd->waiting()->contextString(), LocalizedString("PCWifiConnectingMSG"));
        if (when == 3) {
            wnd->specifiedIPRefreshQuorvaneListTimerAction();
            wnd->specifiedIPRefreshQuorvaneListTimerAction();
            EXPECT_TRUE(host.connects.empty());
            // The scanner appears after two ticks without an answer, so the third one finds it and
            // connects without any further click.
            host.list = PlistArray{found};
            wnd->specifiedIPRefreshQuorvaneListTimerAction();
            ASSERT_EQ(host.connects.size(), 1u);
            EXPECT_FALSE(wnd->isWindowOpenning());
            EXPECT_EQ(Setting(113), 1);
            EXPECT_EQ(StoredMac(), "02:00:00:00:00:07");
            continue;
        }
        // The limit lies between the fifth tick and the sixth: five pass without a word, and the
        // next one gives up and shows the alert.
        for (int tick = 1; tick <= 5; ++tick)
            wnd->specifiedIPRefreshQuorvaneListTimerAction();
        EXPECT_EQ(Alert(), nullptr) << "five silent ticks";
        wnd->specifiedIPRefreshQuorvaneListTimerAction();
        ASSERT_NE(Alert(), nullptr);
        EXPECT_EQ(Alert()->informativeText().toStdString(),
                  FillFormat(LocalizedString("PCWifiFailedToSearchSpecifiedIP"), {"127.0.0.1"}));
        // Giving up hands the window back to the automatic timer while the alert is still up.
        EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerAutomatic);
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(Alert(), "WifiAlertSheet-no-answer")));
        DismissAlert();
        EXPECT_EQ(host.searches.back().address, "");
        EXPECT_TRUE(host.searches.back().clear) << "after the sheet the list is searched again";
        EXPECT_TRUE(wnd->waiting()->isShowing());
    }
}

TEST_F(WifiWindowTest, AnInvalidAddressSaysSoAndOpensTheSheetAgain)
{
    OpenAndTick();
    List().ItemViewArray().back()->ConnectionButton()->click();
    // The field accepts these characters, since each part is a number in range; the address as a
    // whole is refused only when Connect is pressed.
    TypeAddress("10.0.0.0");
    wnd->addressSheet()->connectButton()->click();
    ASSERT_NE(Alert(), nullptr);
    EXPECT_EQ(Alert()->informativeText().toStdString(), LocalizedString("PCWifiInvalidIP"));
    EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerAutomatic);
    DismissAlert();
    // After this alert the address sheet comes back so that the user can correct the entry, where
    // other alerts lead to a new search.
    ASSERT_NE(wnd->addressSheet(), nullptr);
    EXPECT_TRUE(wnd->addressSheet()->sheet()->isVisible());
    EXPECT_EQ(wnd->subWindowType(), 2);
    // Cancel (Escape) ends it; the automatic timer runs again.
    QTest::keyClick(wnd->addressSheet()->addressField(), Qt::Key_Escape);
    EXPECT_FALSE(wnd->hasSubWindow());
    EXPECT_EQ(wnd->timerMode(), QVPCWifiWndController::kTimerAutomatic);
}

TEST_F(WifiWindowTest, AScannerReachedByItsAddressStaysListedWhileConnected)
{
    {
        settings::QVMainConfig c;
        ASSERT_EQ(c.openConfig(16), 0u);
        // Tells the window that the scanner was reached by a typed address, so it must not count
        // on the search to report it.
        c.saveConfigValue(1, 113);
        c.closeConfig();
    }
    PlistDictionary connected = Scanner("02:00:00:00:00:09", "10.0.0.9", 4, 0, "Far-Away");
    connected["ConnectStatus1"] = 1;
    host.connected = connected;
    host.kind = 2;
    OpenAndTick(); // the broadcast search does not report it
    // The finder's list is empty. One row is made from the host's connected scanner, and the other
    // is the address row.
    ASSERT_EQ(List().ItemViewArray().size(), 2u);
    EXPECT_EQ(Row(0)->MacAddressString(), "02:00:00:00:00:09");
    EXPECT_EQ(Row(0)->DeviceState(), 1);
    EXPECT_EQ(Row(0)->imageName(), "InsensityLevelOne") << "its signal level is not known: 0";
    EXPECT_EQ(wnd->specifiedIP(), 1);
}

TEST_F(WifiWindowTest, KeyboardTabLoopArrowsEscapeAndAccessibleNames)
{
    host.list = PlistArray{Scanner("02:00:00:00:00:01", "127.0.0.1", 1, 0), Scanner("02:00:00:00:00:02", "127.0.0.2", 1, 0)};
    OpenAndTick();
    QWidget* w = wnd->window();
    // The window has to be active before Qt reports its focus, and the events are run so that the
    // activation takes effect.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
    for (QWidget* c : w->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c)) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className() << " " << c->objectName().toStdString();
        }
    wnd->updateButton()->setFocus();
    QPushButton* b0 = Row(0)->ConnectionButton();
    // The order is followed from Search Again on, round all the controls and back to it, so a
    // control missing from the ring or an extra one breaks the chain.
    const QWidget* loop[] = {wnd->closeButton(), b0, wnd->autoConnectBox(), wnd->helpButton(), wnd->updateButton()};
    for (const QWidget* next : loop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // On the row's button the arrows move the selection and the focus with it.
    b0->setFocus();
    QTest::keyClick(b0, Qt::Key_Down);
    EXPECT_EQ(List().SelectedItemIndex(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), Row(1)->ConnectionButton());
    // From row 1 this press reaches the address row at index 2, and the one after it stays there,
    // since the list does not wrap round.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(List().SelectedItemIndex(), 2u) << "the address row";
    EXPECT_TRUE(List().IsEdgeItemSelected());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_FALSE(List().IsEdgeItemSelected());
    // On a button whose tag is 0 the arrows beep.
    wnd->helpButton()->setFocus();
    QTest::keyClick(wnd->helpButton(), Qt::Key_Down);
    EXPECT_EQ(beeps, 1);
    // The selection stays where the Up key left it: away from the rows an arrow only beeps.
    EXPECT_EQ(List().SelectedItemIndex(), 1u);
    // Return presses the focused row button: the details of the row, here a connection.
    Row(1)->ConnectionButton()->setFocus();
    host.results = {0x10001};
    // The key sent is Space, which presses a focused button in Qt; Return is sent further on, from
    // the check box.
    QTest::keyClick(Row(1)->ConnectionButton(), Qt::Key_Space);
    ASSERT_NE(Alert(), nullptr);
    DismissAlert();
    wnd->manualRefreshQuorvaneListTimerAction();
    // Return away from the buttons acts on the highlighted row, as its button does.
    wnd->autoConnectBox()->setFocus();
    const size_t searches = host.searches.size();
    // A scripted code serves one connect only, so it has to be set again for this one. Failing
    // keeps the window open for the steps that follow.
    host.results = {0x10001};
    QTest::keyClick(wnd->autoConnectBox(), Qt::Key_Return);
    EXPECT_EQ(host.searches.size(), searches) << "not a new search";
    ASSERT_EQ(host.connects.size(), 2u);
    EXPECT_EQ(host.connects[1].mac, SelectedMac());
    DismissAlert();
    wnd->manualRefreshQuorvaneListTimerAction();
    // Return on the focused Close closes; Escape does too.
    wnd->closeButton()->setFocus();
    QTest::keyClick(wnd->closeButton(), Qt::Key_Return);
    EXPECT_FALSE(wnd->isWindowOpenning());
    OpenAndTick();
    QTest::keyClick(wnd->updateButton(), Qt::Key_Escape);
    EXPECT_FALSE(wnd->isWindowOpenning());
}

// The keys as the display hands them to the window's focus, on the first opening and on the
// next: the highlighted row has them once the search is over, Tab goes round every control
// and back to it, the arrows walk the rows (the address row last) and keep to the list at its
// ends, a rebuild of the list leaves the keys where they were, and Return acts on the
// highlighted row wherever the keys are but on another button.
TEST_F(WifiWindowTest, TheKeysReachEveryRowAndControlOnEveryOpening)
{
    const PlistDictionary mine = Scanner("02:00:00:00:00:01", "127.0.0.1", 4);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        // Set again for each opening, because the first round ends with a disconnect, which clears
        // the link, and leaves an extra scanner in the list.
        host.list = PlistArray{mine};
        host.kind = 2;
        host.connected = mine;
        ASSERT_EQ(wnd->openWindow(), 0);
        QWidget* w = wnd->window();
        // The keys go to the window's handle, not to a chosen widget, so Qt itself decides who
        // receives them. That is what makes the focus checks meaningful.
        auto key = [&](Qt::Key k) {
            QTest::keyClick(w->windowHandle(), k);
            QCoreApplication::processEvents();
        };
        // The waiting sheet has the window's keys until the search is over.
        wnd->manualRefreshQuorvaneListTimerAction();
        w->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(List().ItemViewArray().size(), 2u);
        QPushButton* disconnect = Row(0)->ConnectionButton();
        QPushButton* address = Row(1)->ConnectionButton();
        EXPECT_EQ(w->focusWidget(), disconnect) << "the highlighted row has the keys";
        if (opening == 1) {
            EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(w, "WifiListWindow-connectedRowHasTheKeys")));
        }
        // The screen's order: the row, the check box, then Help, Search Again and Close.
        for (QWidget* next : std::initializer_list<QWidget*>{wnd->autoConnectBox(), wnd->helpButton(),
                                                              wnd->updateButton(), wnd->closeButton(), disconnect}) {
            key(Qt::Key_Tab);
            EXPECT_EQ(w->focusWidget(), next) << next->accessibleName().toStdString();
        }
        // Each end is pressed twice: the second Down stays on the address row and the second Up on
        // the scanner, and the focus must not leave the rows.
        const struct {
            Qt::Key key;
            size_t row;
            QPushButton* focus;
        } walk[] = {{Qt::Key_Down, 1, address}, {Qt::Key_Down, 1, address}, {Qt::Key_Up, 0, disconnect},
                    {Qt::Key_Up, 0, disconnect}, {Qt::Key_Down, 1, address}};
        for (const auto& step : walk) {
            key(step.key);
            EXPECT_EQ(List().SelectedItemIndex(), step.row);
            EXPECT_EQ(w->focusWidget(), step.focus) << step.focus->accessibleName().toStdString();
        }
        if (opening == 1) {
            EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(w, "WifiListWindow-addressRowByKeys")));
        }
        // Goes back to the scanner's row, so that the rebuild which follows has a focused row
        // button to keep.
        key(Qt::Key_Up);
        // Another scanner appears: the rows are made again, the keys stay on the highlighted one.
        host.list->push_back(Scanner("02:00:00:00:00:02", "127.0.0.2", 1, 0, "kT900-Lab"));
        wnd->automaticRefreshQuorvaneListTimerAction();
        ASSERT_EQ(List().ItemViewArray().size(), 3u);
        // The button is looked up again, because the rebuild made new rows and the pointers taken
        // earlier belong to the old ones.
        EXPECT_EQ(w->focusWidget(), Row(0)->ConnectionButton());
        EXPECT_EQ(Row(0)->ConnectionButton()->text().toStdString(), LocalizedString("PCWifiButtonTitleDisonnect"));
        // Return on the highlighted row's button, or on the check box, disconnects the scanner.
        if (opening == 2)
            key(Qt::Key_Tab);
        // The first opening presses Return on the row's own button, the second from the check box
        // one Tab further on. Both must act on the highlighted scanner.
        EXPECT_EQ(w->focusWidget(), opening == 1 ? static_cast<QWidget*>(Row(0)->ConnectionButton())
                                                 : static_cast<QWidget*>(wnd->autoConnectBox()));
        key(Qt::Key_Return);
        // The host keeps its records over both openings, so the total equals the number of the
        // opening.
        EXPECT_EQ(host.disconnects.size(), size_t(opening));
        wnd->window()->close();
        EXPECT_FALSE(wnd->isWindowOpenning());
    }
}

// The arrows' row stays chosen through the refresh ticks: with the finder's records (no
// "HostIPAddress", "ConnectStatus1" only on the scanner connected here) an unchanged list is
// not made again, and a list that changes keeps the row the keys chose, so Return on the
// address row asks for an address rather than disconnecting the scanner.
TEST_F(WifiWindowTest, TheRowTheArrowsChoseStaysThroughTheRefreshes)
{
    // Strips the shared record down to the keys a finder sends. A missing key must not look like a
    // change from one tick to the next, or the rows would be made again each time.
    auto found = [](const std::string& mac, const std::string& ip, int status) {
        PlistDictionary d = Scanner(mac, ip, status);
        d.erase("HostIPAddress");
        d.erase("PassWordExist");
        if (status != 4)
            d.erase("ConnectStatus1");
        return d;
    };
    const PlistDictionary mine = found("02:00:00:00:00:01", "127.0.0.1", 4);
    host.list = PlistArray{mine};
    host.kind = 2;
    host.connected = mine;
    OpenAndTick();
    QWidget* w = wnd->window();
    w->activateWindow();
    QCoreApplication::processEvents();
    auto key = [&](Qt::Key k) {
        QTest::keyClick(w->windowHandle(), k);
        QCoreApplication::processEvents();
    };
    ASSERT_EQ(List().ItemViewArray().size(), 2u);
    // Kept to compare after the ticks: the same pointer means that the row was not replaced.
    QVPCWifiItemView* scanner = Row(0);
    QPushButton* address = Row(1)->ConnectionButton();
    key(Qt::Key_Down);
    ASSERT_EQ(w->focusWidget(), address);
    for (int tick = 0; tick < 3; ++tick)
        wnd->automaticRefreshQuorvaneListTimerAction();
    EXPECT_EQ(Row(0), scanner) << "an unchanged list was made again";
    EXPECT_EQ(List().SelectedItemIndex(), 1u);
    EXPECT_EQ(w->focusWidget(), address);
    // Another scanner appears: the rows are made again, the address row stays chosen.
    host.list->push_back(found("02:00:00:00:00:02", "127.0.0.2", 1));
    wnd->automaticRefreshQuorvaneListTimerAction();
    ASSERT_EQ(List().ItemViewArray().size(), 3u);
    // The address row moved from index 1 to 2 when the scanner was added, so the choice follows
    // the row and not its number.
    EXPECT_EQ(List().SelectedItemIndex(), 2u);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(w, "WifiListWindow-addressRowAfterRefresh")));
    key(Qt::Key_Return);
    // Had the selection fallen back to the connected scanner at row 0, the Return key would have
    // ended its connection.
    EXPECT_TRUE(host.disconnects.empty()) << "Return disconnected the scanner";
    ASSERT_NE(wnd->addressSheet(), nullptr);
    EXPECT_TRUE(wnd->addressSheet()->addressField()->isVisible());
}

TEST_F(WifiWindowTest, TheCoordinatorsPasswordSheetEndsInItsHandler)
{
    const PlistDictionary scanner = Scanner("02:00:00:00:00:01", "127.0.0.1");
    // The list window was never opened here, so the sheet has no window to attach to and has to
    // come up alone.
    ASSERT_TRUE(wnd->runAgain(scanner));
    QWidget* sheet = nullptr;
    // Without a parent window the sheet can only be found among the application's top-level
    // widgets, by its object name.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "PasswordSheet" && top->isVisible())
            sheet = top;
    ASSERT_NE(sheet, nullptr) << "the list is closed: the sheet stands alone";
    EXPECT_EQ(sheet->findChild<QLabel*>("Context")->text().toStdString(), LocalizedString("PCWifiPSWWndContext"));
    QTest::keyClicks(sheet->findChild<QLineEdit*>("Password"), "again");
    sheet->findChild<QPushButton*>("OKButton")->click();
    ASSERT_EQ(host.sheetEnds.size(), 1u);
    // OK ends the sheet with code 1, and the password goes to the host's handler; the window makes
    // no connect of its own here.
    EXPECT_EQ(host.sheetEnds[0].first, 1);
    EXPECT_EQ(host.sheetEnds[0].second, "again");
}

} // namespace
