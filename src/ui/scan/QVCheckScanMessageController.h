// The bridge to the check-scan helper (quorvane-check-scan-message): when the scanner's
// button is pressed while the manager cannot scan, the helper's small window says why. The
// bridge starts the helper as our child and, one second after it is asked, hands it the
// status as 'qvcs'/'opcs' with the status under "ManagerStatus". The helper reports the
// window's close as 'qvcs'/'cscl', taken from that child only. Main thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "app/windows/MessageNotifierPort.h"
#include "ui/scan/ClockTimer.h"
#include "ui/scan/NotifierHelperProcess.h"

namespace qv::ui {

class QVCheckScanMessageController final : public app::MessageNotifierPort {
public:
    QVCheckScanMessageController();
    ~QVCheckScanMessageController() override;

    // launchCheckScanMessageApplication.
    void launch() override;
    // openCheckScanMessageWithRecievedData: always 0; the status goes out a second later.
    int openWithRecievedData(const UserInfo& status) override;
    // closeCheckScanMessageWindow.
    void close() override;
    pid_t helperProcess() override { return m_helper.pid(); }

    void sendAppleEventToCheckScanMessage(const UserInfo& status);
    // Brings the helper's window to the front when it runs.
    void setCheckScanMessageActive();
    NotifierHelperProcess& helper() { return m_helper; }

private:
    NotifierHelperProcess m_helper;
    std::vector<std::unique_ptr<ClockTimer>> m_delayed; // one per status on its way
};

} // namespace qv::ui
