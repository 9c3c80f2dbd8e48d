// What the eScan notice says for a message type and the scan's eScan settings: the message,
// the notice line, the three correction lines and the fourth line by device, as
// localisation keys and texts. Plain functions.
#pragma once

#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv::ui {

struct EScanNoticeTexts {
    std::string message;                // the message text
    std::optional<std::string> notice;  // the notice line; none for all-blank scans
    std::string blankSkip;
    std::string deskew;
    std::string rotation;
    std::optional<std::string> fourth;  // document unite or contents correction; none: hidden
    bool showCheckBox = true;
};

// type 0..2 (anything else counts as 0); settings: the scan's eScan settings by key.
EScanNoticeTexts MakeEScanNoticeTexts(int type, const UserInfo& settings);

} // namespace qv::ui
