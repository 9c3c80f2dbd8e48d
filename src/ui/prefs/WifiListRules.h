// The rules of the Wi-Fi scanner list, apart from any widget: the display status of a found
// scanner, the sheet each status and each connection result shows, whether the finder's
// list changed, and how a row looks in each state. Plain functions over the scanner records
// as the finder gives them; the window and the tests read the same tables. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv::ui {

// What the display status needs besides the record.
struct WifiStatusFacts {
    uint64_t hostId = 0;          // this computer's
    bool cloudDisabled = false;   // the process-wide switch
    bool cloudMode = false;       // the coordinator's cloud mode
    bool scannerConnected = false; // the coordinator reports a connection (USB or Wi-Fi)
};

// 0..11; 0 without a record.
int WifiDisplayStatus(const platform::PlistDictionary* record, const WifiStatusFacts& facts);

// A sheet's text key and help key (empty: no help button).
struct WifiSheetKeys {
    std::string text;
    std::string help;
};

// The sheet of a status that forbids a connection (2..11); nullopt for 0, 1 and above 11.
// fromButton: the row's button, whose status 3 sheet points to the firmware update.
std::optional<WifiSheetKeys> WifiStatusSheet(int status, bool fromButton);
// Statuses 2..8 search the list again once their sheet is dismissed.
bool WifiStatusSheetRefreshes(int status);

// The sheet of a failed connection: the code shown in a formatted text (0x30003 shows as
// 0x10002) and whether the text is a format.
struct WifiResultSheet {
    WifiSheetKeys keys;
    bool formatted = false;
    uint32_t shownCode = 0;
};
WifiResultSheet WifiResultSheetFor(uint32_t code);

// Two finder lists differ in count, order, or one of the identifying keys of a position.
bool QuorvaneListDiffers(const platform::PlistArray& current, const platform::PlistArray& fresh);

// A row's look by its state: image name ("kt300" prefix for the kT300), state text key,
// button title key (empty: none), signal text key and a bold name.
struct WifiRowLook {
    std::string image;
    std::string stateKey;
    std::string buttonKey;
    std::string signalKey;
    bool bold = false;
};
WifiRowLook WifiRowLookFor(int state, int intensity, int wifiMode, bool kt300);

} // namespace qv::ui
