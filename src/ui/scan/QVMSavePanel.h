// The rename panel after a scan: a save panel on a non-native file dialog that offers the
// one type of the result files, opens on their folder with the proposed name, and, when
// the user confirms, asks the coordinator's delegate for the name to save under (a name
// the delegate swaps in raises no replace question). The name always ends in the type's
// extension, so the replace question is about the file that is written. Made through the
// window factory for each showing; the coordinator reports window type 22 while it runs.
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/windows/SavePanelPort.h"

class QFileDialog;

namespace qv::ui {

class QVMSavePanel final : public app::SavePanelPort {
public:
    QVMSavePanel();
    ~QVMSavePanel() override;
    // A new panel (savePanel).
    static std::unique_ptr<QVMSavePanel> savePanel() { return std::make_unique<QVMSavePanel>(); }

    // Runs the panel modally; returnCode 1 with the chosen path and the name the user typed,
    // or 0 when cancelled.
    app::SavePanelOutcome runModal(const app::SavePanelSetup& setup, const NameDelegate& delegate) override;
    std::string nameFieldText() const override;
    bool isWindowOpenning() const override;
    // Cancels a running panel.
    void closeWindow() override;
    void setEnable(bool enable) override;

    QFileDialog* dialog() const;

private:
    class Panel;
    std::unique_ptr<Panel> m_panel;
};

} // namespace qv::ui
