// The tray icon (the system tray's StatusNotifierItem on current desktops) and its menu: the
// icon chosen by the connected devices and who holds them, a page-count badge while a scan
// runs without its window, and the menu the menu controller fills.
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <filesystem>

#include "app/bridge/MainThreadCheck.h"
#include "app/tray/MenuControllerPort.h"
#include "app/tray/PageCountBadge.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "platform/folders/Folders.h"

namespace qv::app {
namespace {


} // namespace

int QVUIController::getDockIconType()
{
    DockOccupancy occupancy{m_devices.occupiedByMobile, m_devices.occupiedByCloud, m_iOccupyStatus, getQvCloudMode()};
    return GetDockIconType(m_devices.devices, occupancy, m_devices.activeOnWifi);
}

QImage QVUIController::LoadDockImage(const std::string& name) const
{
    // The images are the bundle's PNG files named as the resources the rules name.
    const std::filesystem::path stem = std::filesystem::path(name).stem();
    const std::filesystem::path file = platform::ResourcesFolder() / "icons" / (stem.string() + ".png");
    return QImage(QString::fromStdString(file.string()));
}

void QVUIController::updateDockIcon()
{
    AssertMainThread("updateDockIcon");
    DockImageInputs in;
    in.iconType = getDockIconType();
    in.deviceConnected = m_scan.isDeviceConnected();
    in.occupancy = DockOccupancy{m_devices.occupiedByMobile, m_devices.occupiedByCloud, m_iOccupyStatus,
                                 getQvCloudMode()};
    in.throughTool = m_devices.throughTool;
    in.cloudToolHolds = m_devices.cloudToolHolds;
    in.cloudEnabledIgnoringOccupancy = m_devices.cloudEnabledIgnoringOccupancy;
    in.wifiHolds = m_devices.wifiHolds;
    QImage image = LoadDockImage(DockIconImageName(in));
    if (image.isNull())
        return; // an image that cannot be found changes nothing
    const uint32_t pages = m_scan.pageCount();
    if (m_bIsScanning && pages != 0 && !showScanWindowSetting())
        image = DrawPageCountBadge(image, long(pages));
    m_dockIcon = image;
    if (m_tray)
        m_tray->setIcon(QIcon(QPixmap::fromImage(m_dockIcon)));
}

void QVUIController::updateDockMenu()
{
    AssertMainThread("updateDockMenu");
    if (!m_pMenuController)
        return;
    m_pMenuController->getDockMenu(m_scan.hardWareType(), *m_dockMenu);
    m_pMenuController->updateDockMenu(*m_dockMenu);
}

void QVUIController::popUpDockMenu()
{
    AssertMainThread("popUpDockMenu");
    updateDockMenu();
    if (m_dockMenu->isVisible())
        m_dockMenu->hide();
    // A pop-up of its own takes the keys: arrows move, Return chooses, Escape closes it.
    const QString name = QString::fromStdString(LocalizedString("KyrQvMon"));
    m_dockMenu->setTitle(name);
    m_dockMenu->setAccessibleName(name);
    m_dockMenu->popup(QCursor::pos());
}

bool QVUIController::isDockMenuPoppedUp() const { return m_dockMenu && m_dockMenu->isVisible(); }

} // namespace qv::app
