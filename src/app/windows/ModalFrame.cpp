/*
 * Replaces the coordinator's window type for the lifetime of a frame object, then runs one
 * process-wide callback. Frames may nest: an inner one saves 20 and puts 20 back, and the outer
 * one restores the type from before.
 */
#include "app/windows/ModalFrame.h"

#include "app/bridge/MainThreadCheck.h"
#include "core/services/UIControllerServices.h"

namespace qv::app {
namespace {

constexpr int kWindowTypeQuery = 11;

std::function<void()>& AfterClose()
{
    static std::function<void()> f;
    return f;
}

} // namespace

ModalFrame::ModalFrame()
{
    AssertMainThread("message box");
    if (QVUIControllerServices* ui = g_pUIController) {
        m_previous = ui->getScanIntValueWithType(kWindowTypeQuery);
        ui->setWindowTypeWhenWindowOpen(kWindowTypeMessageBox);
    }
}

ModalFrame::~ModalFrame()
{
    if (QVUIControllerServices* ui = g_pUIController)
        ui->setWindowTypeWhenWindowOpen(m_previous);
    // Runs after the restore, so the callback already sees the earlier type. Calling an unset
    // std::function would throw, hence the test.
    if (AfterClose())
        AfterClose()();
}

void ModalFrame::SetAfterClose(std::function<void()> afterClose) { AfterClose() = std::move(afterClose); }

bool ModalFrame::MessageBoxUp()
{
    QVUIControllerServices* ui = g_pUIController;
    return ui && ui->getScanIntValueWithType(kWindowTypeQuery) == kWindowTypeMessageBox;
}

} // namespace qv::app
