/*
 * Turns bus arrivals and removals into calls of one callback, with m_arrWatch recording the
 * scanners whose removal is awaited. Initialize installs the bus handler and then feeds the
 * scanners already present to DeviceAdded; later events pass through OnBus, which posts them to
 * the main thread. DeviceAdded prepares the slot's driver and adds a watch entry, and
 * DeviceNotification consumes that entry when the device leaves. The controller's location lists
 * decide whether an event is announced or just recorded. No lock guards m_arrWatch, so the work on
 * it has to stay on one thread.
 */
#include "devicectl/QVIOServiceClient.h"

#include <algorithm>
#include <cstdio>

#include "devicectl/DevCtlLog.h"
#include "devicectl/ProductTable.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/QVDeviceScanServices.h"
#include "devicectl/QVUSBDriver.h"

namespace qv {

QVIOServiceClient* g_pIOServiceClient = nullptr;

namespace {

using platform::usb::UsbDeviceInfo;
constexpr const char* kSource = "Manager/QVUSBDriver/QVIOServiceClient";

// The default argument is evaluated at the call site, so the log shows the caller's line and not
// this one.
void Fail(const char* function, uint32_t code, const char* text, uint16_t line = __builtin_LINE())
{
    DevCtlConsoleLog(kSource, function, code, text, line);
}

bool Contains(const std::vector<uint32_t>* list, uint32_t value)
{
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

// Removes every entry equal to value; true when the list became empty by it.
bool RemoveAll(std::vector<uint32_t>* list, uint32_t value)
{
    if (!list)
        return false;
    auto before = list->size();
    list->erase(std::remove(list->begin(), list->end(), value), list->end());
    // A list that was empty beforehand answers false, since its size did not change; callers use
    // true to switch the sleeping alert off once.
    return list->size() != before && list->empty();
}

} // namespace

QVIOServiceClient::QVIOServiceClient(Callback callback, PostToMain post, platform::usb::UsbBus* bus)
    : m_pfnCallback(std::move(callback)), m_bus(bus ? bus : &platform::usb::GetUsbBus()), m_post(std::move(post)),
      m_alive(std::make_shared<QVIOServiceClient*>(this))
{
    if (!m_pfnCallback)
        DevCtlTextLog(3, "Parameter is null. (invalid parameter)", "QVIOServiceClient::QVIOServiceClient");
    g_pIOServiceClient = this;
}

QVIOServiceClient::~QVIOServiceClient()
{
    // The handler goes first so that the bus stops producing tasks; resetting m_alive then makes
    // tasks already queued fail their lock() and return.
    m_bus->SetHotplugHandler(nullptr);
    m_alive.reset();
    m_arrWatch.clear();
    if (g_pIOServiceClient == this)
        g_pIOServiceClient = nullptr;
}

int QVIOServiceClient::SlotOfProduct(uint16_t vendorId, uint16_t productId)
{
    if (vendorId != kQVVendorId)
        return 0;
    // Every product the controller's table serves is reported, 0x114F and 0x128C included.
    const QVProductRow* row = FindProduct(productId);
    return row ? row->slot : 0;
}

QVResult QVIOServiceClient::Initialize()
{
    DevCtlTraceScope trace("QVIOServiceClient::Initialize");
    QVDeviceScanServices* services = GetDeviceScanServices();
    QVUSBDriver* drivers[2] = {services ? services->usbDriver(1) : nullptr,
                               services ? services->usbDriver(2) : nullptr};
    // Both transports must exist with both of their semaphores before the handler is installed,
    // because an arrival may be given to either slot.
    for (QVUSBDriver* d : drivers) {
        if (!d || !d->m_bDeviceLockValid || !d->m_bInterfaceLockValid) {
            Fail("Initialize", kQVErrNoSemaphore, "Device is not locked");
            return kQVErrNoSemaphore;
        }
    }
    // The handler runs on the bus's thread: it touches nothing of the watcher, only posts.
    uint32_t rc = m_bus->SetHotplugHandler(
        [alive = std::weak_ptr<QVIOServiceClient*>(m_alive), post = m_post](bool added, const UsbDeviceInfo& info) {
            OnBus(alive, post, added, info);
        });
    if (rc != 0) {
        m_ulLastError = rc;
        Fail("Initialize", rc, "Could not set up a notification");
    } else {
        std::vector<UsbDeviceInfo> present;
        // Enumerating after the handler is in place leaves no gap in which an arrival could be
        // missed. A scanner seen both ways is dropped by its session id in DeviceAdded.
        if ((rc = m_bus->Enumerate(&present)) != 0) {
            m_ulLastError = rc;
            Fail("Initialize", rc, "Could not set up a notification");
        }
        DeviceAdded(0, present);
    }
    for (QVUSBDriver* d : drivers) {
        uint32_t last = d->m_ulLastError;
        if (last != 0 && last != platform::usb::kUsbErrNoDevice && last != platform::usb::kUsbErrNotResponding) {
            Fail("Initialize", m_ulLastError, "Last errors are no device and responding");
            return m_ulLastError;
        }
    }
    return 0;
}

void QVIOServiceClient::OnBus(const std::weak_ptr<QVIOServiceClient*>& alive, const PostToMain& post, bool added,
                              const UsbDeviceInfo& info)
{
    // The task holds its own copy of info and a weak reference, because it may run after the bus
    // callback has returned or the watcher has been destroyed.
    auto task = [alive, added, info] {
        auto self = alive.lock();
        if (!self)
            return;
        QVIOServiceClient* watcher = *self;
        if (added) {
            watcher->DeviceAdded(1, {info});
            return;
        }
        // The bus names a removed device by session id, while DeviceNotification expects the
        // entry's serial, so the entry is looked up here first.
        for (auto it = watcher->m_arrWatch.rbegin(); it != watcher->m_arrWatch.rend(); ++it) {
            if (it->sessionId == info.sessionId) {
                watcher->DeviceNotification(it->serial, kMessageServiceTerminated);
                // DeviceNotification has erased the entry, which invalidates the iterator, so the
                // loop must not go on.
                return;
            }
        }
    };
    if (post)
        post(std::move(task));
    else
        task();
}

// A refCon of 1 marks a real arrival, which clears an earlier open failure at its location. With 0
// the failure stays on the list, and the device is watched but not announced.
void QVIOServiceClient::DeviceAdded(uint32_t refCon, const std::vector<UsbDeviceInfo>& devices)
{
    DevCtlTraceScope trace("QVIOServiceClient::DeviceAdded");
    QVDeviceScanServices* services = GetDeviceScanServices();
    if (!services)
        return;
    for (const UsbDeviceInfo& info : devices) {
        int slot = SlotOfProduct(info.vendorId, info.productId);
        if (slot == 0)
            continue;
        // The same arrival seen by the first enumeration and by a notification is announced once.
        if (std::any_of(m_arrWatch.begin(), m_arrWatch.end(),
                        [&](const WatchEntry& e) { return e.sessionId == info.sessionId; }))
            continue;
        std::printf("Device 0x%08llx added.\n", static_cast<unsigned long long>(info.sessionId));
        QVUSBDriver* driver = services->usbDriver(slot);
        if (!driver)
            continue;
        driver->m_usProductID = info.productId;
        const uint32_t location = info.locationId;
        driver->m_ulLocationID = location;

        std::vector<uint32_t>* failed = services->locationIDErrorList();
        // This has to come before the check of the same list further down, or a replugged scanner
        // would still count as failed. The alert is switched off only when the last failed
        // location goes.
        if (refCon == 1 && failed && RemoveAll(failed, location))
            services->setNeedShowDeviceSleepingAlert(false);

        const bool connecting = location == services->connectingDeviceLocationID(1) ||
                                location == services->connectingDeviceLocationID(2);
        // Walking from the end keeps the indexes still to be visited valid after an erase. Entries
        // left at this location belong to an earlier session, since a matching session id was
        // skipped above.
        for (size_t i = m_arrWatch.size(); i-- > 0;) {
            if (m_arrWatch[i].locationId != location)
                continue;
            m_arrWatch.erase(m_arrWatch.begin() + long(i));
            // The old device at this port is reported gone before the new one arrives.
            if (connecting && m_pfnCallback)
                m_pfnCallback(false, driver);
        }
        // The entry is added before the checks that may skip the announcement, so the removal of
        // an unannounced scanner is still noticed and can update the controller's lists. Serials
        // start at 1.
        m_arrWatch.push_back({++m_serial, info.sessionId, location});

        if (Contains(services->locationIDErrorList(), location))
            continue;
        // The locations are asked for again instead of reusing connecting, so a change made during
        // the removal callback counts. If the controller still holds this location, the arrival is
        // not announced.
        if (location == services->connectingDeviceLocationID(1) ||
            location == services->connectingDeviceLocationID(2)) {
            DevCtlTextLog(3, "same device return error", "QVIOServiceClient::DeviceAdded");
            continue;
        }
        if (m_pfnCallback)
            m_pfnCallback(true, driver);
    }
}

void QVIOServiceClient::DeviceNotification(uint32_t refCon, uint32_t message)
{
    DevCtlTraceScope trace("QVIOServiceClient::DeviceNotification");
    if (message != kMessageServiceTerminated)
        return;
    // A serial that is no longer listed, for instance because DeviceAdded replaced the entry, ends
    // here without any report.
    auto it = std::find_if(m_arrWatch.rbegin(), m_arrWatch.rend(),
                           [&](const WatchEntry& e) { return e.serial == refCon; });
    if (it == m_arrWatch.rend())
        return;
    std::printf("Device 0x%08llx removed.\n", static_cast<unsigned long long>(it->sessionId));
    const uint32_t location = it->locationId;
    // A reverse iterator's base() points one element further on, so the step is needed to erase
    // the entry found: in A, B, C with it at B, it.base() is C and next(it).base() is B.
    m_arrWatch.erase(std::next(it).base());
    QVDeviceScanServices* services = GetDeviceScanServices();
    if (location == 0 || !services)
        return;

    // Slot 0 means the removed scanner was in neither slot, so there is no device to detach and
    // only the bookkeeping below applies.
    int slot = location == services->connectingDeviceLocationID(1)   ? 1
               : location == services->connectingDeviceLocationID(2) ? 2
                                                                      : 0;
    if (slot != 0) {
        // The controller keeps a connecting location only while the slot's object exists;
        // when it is already gone there is nothing left to detach.
        QVDevCtl* dev = services->deviceCtl(slot);
        QVUSBDriver* driver = dev ? dev->m_pobjQVUSBDriver : nullptr;
        if (!driver)
            return;
        // The flag is up just for the duration of the callback. The location is set back to the
        // removed device's because DeviceAdded overwrites it whenever another scanner of the same
        // slot arrives.
        driver->m_bRemoving = true;
        driver->m_ulLocationID = location;
        if (m_pfnCallback)
            m_pfnCallback(false, driver);
        driver->m_bRemoving = false;
        driver->m_ulLocationID = 0;
        return;
    }
    if (RemoveAll(services->locationIDErrorList(), location))
        services->setNeedShowDeviceSleepingAlert(false);
    RemoveAll(services->locationIDOtherUsedErrorList(), location);
    int32_t multi = services->multiDevError();
    // The cloud branch is reached only when the multi-device state is neither 1 nor 2.
    if (multi == 1 || multi == 2) {
        services->setNeedDoDeviceChangeByManyScanner(true);
        if (services->checkCanDeviceAdd())
            services->postAddDeviceByController();
    } else if (location == services->qvCloudDevLocationID()) {
        QVDevCtl* dev = services->deviceCtl(1);
        services->deviceChangeForQvCloud(false, dev ? dev->m_ucHardWareType : 0);
    }
}

void QVIOServiceClient::AddDeviceForController()
{
    DevCtlTraceScope trace("QVIOServiceClient::AddDeviceForController");
    std::vector<UsbDeviceInfo> present;
    // A failed enumeration returns before any entry is dropped, so the existing watches stay in
    // force.
    if (uint32_t rc = m_bus->Enumerate(&present); rc != 0) {
        m_ulLastError = rc;
        return;
    }
    for (const UsbDeviceInfo& info : present) {
        if (SlotOfProduct(info.vendorId, info.productId) == 0)
            continue;
        // Without this, DeviceAdded would skip these scanners as already known by session id.
        // Dropping the entries here also means that it finds no old entry at the location and
        // reports no removal first. Entries of absent scanners are kept.
        std::erase_if(m_arrWatch, [&](const WatchEntry& e) { return e.locationId == info.locationId; });
    }
    DeviceAdded(0, present);
}

} // namespace qv
