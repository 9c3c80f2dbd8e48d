/*
 * Turns calls from any thread into work for the main thread. The three command senders go through
 * Post, which checks the code against its bridge and queues the matching notification. Device
 * errors skip that check and are queued under their own names. Command events travel separately,
 * as Qt events to the Receiver, and previews go straight to the scan controller service.
 */
#include "app/bridge/MainThreadBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "core/ResultCodes.h"
#include "core/services/ScanControllerServices.h"

namespace qv::app {
namespace {

// The process-command event: its command record carries the code.
class CommandEvent : public QEvent {
public:
    explicit CommandEvent(uint32_t code) : QEvent(Type()), m_code(code) {}
    static QEvent::Type Type()
    {
        // Registered once, on first use; initialising a local static is thread-safe, so posters
        // and receiver agree on the number.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    uint32_t code() const { return m_code; }

private:
    uint32_t m_code;
};

} // namespace

class MainThreadBridge::Receiver : public QObject {
public:
    std::function<void(uint32_t)> handler;

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == CommandEvent::Type() && handler)
            handler(static_cast<CommandEvent*>(e)->code());
    }
};

MainThreadBridge::MainThreadBridge(MainThreadQueue& queue, const void* sender)
    : m_queue(queue), m_sender(sender), m_receiver(std::make_unique<Receiver>())
{
}

MainThreadBridge::~MainThreadBridge() = default;

void MainThreadBridge::SetCommandEventHandler(std::function<void(uint32_t)> handler)
{
    m_receiver->handler = std::move(handler);
}

int MainThreadBridge::Post(uint32_t code, CommandBridge bridge, std::optional<UserInfo> info)
{
    // The lookup below dereferences its result unchecked, so it relies on this refusal of codes
    // outside the table.
    if (!BridgeAccepts(code, bridge))
        return kParamErr;
    QVNotification n{std::string(FindCommandCode(code)->name), m_sender, std::move(info)};
    // With coalescing, a post whose name and sender match a waiting one is absorbed and its user
    // information lost; the other call keeps each post.
    if (bridge == kBridgeNoCoalescing)
        m_queue.EnqueueNotificationOnMainThreadNoCoalescing(std::move(n), PostingStyle::ASAP);
    else
        m_queue.EnqueueNotificationOnMainThread(std::move(n), PostingStyle::ASAP);
    return 0;
}

int MainThreadBridge::SendNotificationQueueToMonitor(uint32_t code, int)
{
    return Post(code, kBridgePlain, std::nullopt);
}

int MainThreadBridge::SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int, const UserInfo& info)
{
    return Post(code, kBridgeUserInfo, info);
}

int MainThreadBridge::SendNotificationQueueToMonitorNoCoalescing(uint32_t code, int, const UserInfo& info)
{
    return Post(code, kBridgeNoCoalescing, info);
}

int MainThreadBridge::SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify)
{
    if (notify == 0)
        return 0;
    if (auto name = DeviceErrorNotificationName(errorCode)) {
        UserInfo info;
        // Widened to a signed 64-bit integer, so a code such as 0xD0010002 stays positive.
        info.emplace(std::string(kErrorCodeKey), platform::PlistValue(int64_t(errorCode)));
        m_queue.EnqueueNotificationOnMainThread(QVNotification{std::string(*name), m_sender, std::move(info)},
                                                PostingStyle::ASAP);
    }
    return 0;
}

int MainThreadBridge::SendCommondToMonitor(uint32_t code, int priority)
{
    if (!QCoreApplication::instance())
        return kParamErr;
    // Qt owns the event from here and deletes it after delivery.
    QCoreApplication::postEvent(m_receiver.get(), new CommandEvent(code), priority);
    return 0;
}

int MainThreadBridge::SetPreview2Monitor(const void* data, long size, int type)
{
    // The job frees its buffer once this returns, so the preview travels as a copy it owns.
    auto preview = std::make_unique<QVScanPreview>();
    preview->size = data ? size : 0;
    preview->type = type;
    if (data && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        preview->data.assign(bytes, bytes + size);
    }
    // With no scan service set, the preview is freed on return and the answer is still 0.
    if (QVScanControllerServices* scan = g_pScanControllerServices)
        scan->addScanPreviewImage(std::move(preview));
    return 0;
}

} // namespace qv::app
