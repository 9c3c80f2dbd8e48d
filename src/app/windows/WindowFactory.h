// The makers of the windows the UI coordinator owns, registered by the window layer (ui/) at
// start-up. A kind nobody registered is not part of this build: its opener reports that it
// did not open, and the flow takes its branch for a window that is not shown. A registered
// maker that answers null has failed. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/MessageNotifierPort.h"

namespace qv::app {

enum class WindowKind {
    ScanWindow,
    CropMessage,
    ClickMenu,
    ProfileManager,
    About,
    Consumables,
    Preferences,
    Wait,
    QuickMenuPop,
    Alert,
    WifiList,
    FileVersion,
    ScanSettings,
    EScanSettings,
    MultiFeed,
    Error,
    EScanMessage,
    SearchablePDF,
    // --- image confirmation ---
    CropModeSelection, // the crop-mode choice window
    SavePanel,         // the rename panel after a scan (SavePanelPort)
    // --- end image confirmation ---
    Count
};

enum class NotifierKind { DeviceChange, CheckScan, Count };

struct WindowMakeContext {
    int messageType = 0; // the eScan notice's type
};

class WindowFactory {
public:
    using Maker = std::function<std::unique_ptr<CoordinatedWindow>(const WindowMakeContext&)>;
    using NotifierMaker = std::function<std::unique_ptr<MessageNotifierPort>()>;

    static void Register(WindowKind kind, Maker maker);
    static void RegisterNotifier(NotifierKind kind, NotifierMaker maker);
    // Drops every maker (tests).
    static void Clear();

    static bool Available(WindowKind kind);
    static bool Available(NotifierKind kind);
    // Null when the kind is not available or its maker failed.
    static std::unique_ptr<CoordinatedWindow> Make(WindowKind kind, const WindowMakeContext& ctx = {});
    static std::unique_ptr<MessageNotifierPort> Make(NotifierKind kind);
};

} // namespace qv::app
