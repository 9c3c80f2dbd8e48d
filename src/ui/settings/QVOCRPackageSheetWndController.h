// The sheet that says the OCR base package (or it and the language package) is missing and
// offers the online updater or later. Its Return goes to "online update" only when the
// updater is installed; otherwise that button is shown disabled and Return means later.
// The owner hears the answer with sheet id 7. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/windows/QVSheetWndController.h"

namespace qv::ui {

class QVOCRPackageSheetWndController final : public app::QVSheetWndController {
public:
    // Null for a null owner. updaterInstalled is asked when the buttons are set.
    static std::unique_ptr<QVOCRPackageSheetWndController> initWithObserver(app::QVSheetWndControllerDelegate* owner,
                                                                            std::function<bool()> updaterInstalled);
    // The base's texts and the two titles; 0xF0000001 when one is missing.
    uint32_t loadResourceString() override;
    // Buttons 0 and 1 only; title id 0 online update, 1 later.
    void setButton(int index, int titleId, bool visible, bool isDefault, bool isCancel) override;

private:
    QVOCRPackageSheetWndController(app::QVSheetWndControllerDelegate* owner, std::function<bool()> updaterInstalled)
        : QVSheetWndController(owner), m_updaterInstalled(std::move(updaterInstalled))
    {
    }

    std::function<bool()> m_updaterInstalled;
    std::optional<std::string> m_strButOnlineUpdateText, m_strButLaterText;
};

} // namespace qv::ui
