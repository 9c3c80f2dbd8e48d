/*
 * Receives a status event, turns its dictionary into a title, a message and a pixmap, and hands
 * these to the window. The constructor ties the window's onClosed to Closed, and Register installs
 * the event handler, so Register has to run before a status can arrive here. The close of a shown
 * window goes back as an event over the receiver's own connection.
 */
#include "checkscanmessage/CheckScanMessageHelper.h"

#include <syslog.h>

#include <QIcon>
#include <QPixmap>

#include "platform/events/EventSend.h"
#include "platform/syslog/SysLog.h"

namespace qv::checkscanmessage {
namespace {

using platform::PlistDictionary;

constexpr size_t kMaxText = 4096;
// An icon larger than this is not drawn.
constexpr size_t kMaxIconBytes = 4 << 20;

QString Text(const PlistDictionary& d, const char* key)
{
    // A missing key or a value that is no string gives a null QString, so a partial status can
    // still be shown.
    auto it = d.find(key);
    const std::string* s = it != d.end() ? it->second.string() : nullptr;
    return s ? QString::fromStdString(s->substr(0, kMaxText)) : QString();
}

// "Icon": image bytes (PNG, JPEG ...) or the name of a themed icon.
QPixmap IconOf(const PlistDictionary& d)
{
    auto it = d.find("Icon");
    if (it == d.end())
        return {};
    QPixmap pixmap;
    // Bytes over the limit or that do not decode leave the pixmap null, and ShowMessage then draws
    // the application's icon.
    if (const platform::PlistData* bytes = it->second.data(); bytes && bytes->size() <= kMaxIconBytes)
        pixmap.loadFromData(bytes->data(), uint(bytes->size()));
    else if (const std::string* name = it->second.string())
        pixmap = QIcon::fromTheme(QString::fromStdString(*name)).pixmap(48);
    return pixmap;
}

} // namespace

CheckScanMessageHelper::CheckScanMessageHelper(platform::EventReceiver& receiver, pid_t launcher)
    : m_receiver(receiver), m_launcher(launcher)
{
    m_window.onClosed = [this] { Closed(); };
}

void CheckScanMessageHelper::Register()
{
    m_receiver.SetHandler("qvcs", "opcs", [this](const platform::ReceivedEvent& e, PlistDictionary&) {
        // Tested before the payload is looked at: a status from another process is logged and
        // leaves the window as it is.
        if (pid_t(e.sender.pid) != m_launcher) {
            platform::WriteSystemLog(LOG_WARNING, "check-scan message: refused a status from pid " +
                                                      std::to_string(e.sender.pid));
            return;
        }
        auto cspk = e.event.params.find("cspk");
        const PlistDictionary* archive = cspk != e.event.params.end() ? cspk->second.dictionary() : nullptr;
        // With no dictionary under "cspk" this is a singular iterator that must not be compared or
        // dereferenced, so the next condition has to test archive first.
        auto status = archive ? archive->find("ManagerStatus") : PlistDictionary::const_iterator();
        if (archive && status != archive->end() && status->second.dictionary())
            Show(*status->second.dictionary());
    });
}

void CheckScanMessageHelper::Show(const PlistDictionary& status)
{
    m_window.ShowMessage(Text(status, "Title"), Text(status, "Message"), IconOf(status));
}

void CheckScanMessageHelper::Closed()
{
    // From the helper's own name, so that the manager sees the process it started.
    platform::AppEvent event{"qvcs", "cscl", {}};
    if (int rc = platform::SendEventOn(m_receiver.connection(), platform::EventTargetForName(platform::kApplicationBusName),
                                       event))
        platform::WriteSystemLog(LOG_WARNING, "check-scan message: its close could not be reported (" +
                                                  std::to_string(rc) + ")");
}

} // namespace qv::checkscanmessage
