/*
 * Owns one reading thread at a time: Start joins the previous one first, because assigning over a
 * joinable std::thread terminates the program.
 */
#include "devicectl/scanjob/QVScanJobThread.h"

#include <system_error>


namespace qv {

QVResult QVScanJobThread::Start(QVScanThreadEntry entry, QVDevCtl* device)
{
    if (!entry || !device)
        return kQVErrGeneral;
    Join();
    try {
        m_thread = std::thread(entry, device);
    } catch (const std::system_error&) {
        return kQVErrThreadSetup;
    }
    return kQVSuccess;
}

void QVScanJobThread::Join()
{
    // A thread cannot join itself, so a call made on the reading thread returns at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

} // namespace qv
