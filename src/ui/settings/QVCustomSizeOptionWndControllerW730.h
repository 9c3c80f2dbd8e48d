// The list of the overhead custom sizes (key 80, at most ten): the sheet-fed list on the
// overhead store, with the length shown first. Deleting the chosen size sets key 27 to
// automatic detection at once; the tab's remembered cut-sheet position follows the
// deletion too. Main thread.
#pragma once

#include "ui/settings/QVCustomSizeOptionWndController.h"

namespace qv::ui {

class QVCustomSizeOptionWndControllerW730 final : public QVCustomSizeOptionWndController {
public:
    QVCustomSizeOptionWndControllerW730();

protected:
    int Count() const override;
    void Get(int n, std::string* name, double* width, double* height, int8_t* unit) const override;
    void HandBack() override;
    uint32_t DeleteAndSave(int n) override;
    int FirstCustomPosition() const override { return 16; }
    uint32_t PageSizeKey() const override;
    void FollowDeletion(int p) override;
};

} // namespace qv::ui
