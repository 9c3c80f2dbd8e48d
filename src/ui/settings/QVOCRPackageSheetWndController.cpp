/*
 * Builds the two-button sheet that reports a missing OCR package and settles which button Return
 * presses. initWithObserver creates the object and runs Build; loadResourceString fetches the two
 * extra titles, and setButton puts them over what the base class has set.
 */
#include "ui/settings/QVOCRPackageSheetWndController.h"

#include <QPushButton>

#include "core/Localization.h"

namespace qv::ui {
namespace {

constexpr uint32_t kTextMissing = 0xF0000001;

} // namespace

std::unique_ptr<QVOCRPackageSheetWndController>
QVOCRPackageSheetWndController::initWithObserver(app::QVSheetWndControllerDelegate* owner,
                                                 std::function<bool()> updaterInstalled)
{
    if (!owner)
        return nullptr;
    std::unique_ptr<QVOCRPackageSheetWndController> c(
        new QVOCRPackageSheetWndController(owner, std::move(updaterInstalled)));
    c->Build();
    return c;
}

uint32_t QVOCRPackageSheetWndController::loadResourceString()
{
    if (const uint32_t r = QVSheetWndController::loadResourceString(); r != 0)
        return r;
    m_strButOnlineUpdateText = FindLocalizedString("SheetWindowOnlineUpdateText");
    m_strButLaterText = FindLocalizedString("SheetWindowLaterText");
    // Both titles or neither: when one lookup fails the other is dropped too.
    if (!m_strButOnlineUpdateText || !m_strButLaterText) {
        m_strButOnlineUpdateText.reset();
        m_strButLaterText.reset();
        return kTextMissing;
    }
    return 0;
}

void QVOCRPackageSheetWndController::setButton(int index, int titleId, bool visible, bool, bool)
{
    if (index != 0 && index != 1)
        return;
    QPushButton* b = button(index);
    if (!b)
        return;
    // The caller's default and cancel flags are ignored. An empty updaterInstalled counts as not
    // installed; then title 1 takes Return, so it does not fall on the button disabled below.
    const bool installed = m_updaterInstalled && m_updaterInstalled();
    const bool takesReturn = (titleId == 0 && installed) || (titleId == 1 && !installed);
    QVSheetWndController::setButton(index, titleId, visible, takesReturn, false);
    if (titleId == 0 && m_strButOnlineUpdateText)
        b->setText(QString::fromStdString(*m_strButOnlineUpdateText));
    else if (titleId == 1 && m_strButLaterText)
        b->setText(QString::fromStdString(*m_strButLaterText));
    // The text was replaced after the base call, so the accessible name must follow it.
    b->setAccessibleName(b->text());
    if (titleId == 0)
        b->setEnabled(installed);
    if (takesReturn)
        b->setFocus();
}

} // namespace qv::ui
