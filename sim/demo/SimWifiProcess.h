// The simulated Wi-Fi scanner of the run command: the program qv-sim-wifi (built beside
// the application, in "tools") started as a child on a loopback address of its own,
// driven through its panel (standard input) and ended with this object. Main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::sim {

// What the host needs to find the scanner and log in to it.
struct SimWifiIdentity {
    std::string product = "kT900";
    std::string name;     // as the scanner announces itself
    std::string address;  // IPv4, loopback
    std::string mac;      // "02:00:..." lower case
    std::string password; // made for this run
    uint64_t hostId = 0;  // the host the scanner was set up for
};

class SimWifiProcess {
public:
    // The program beside this one's folder ("../tools/qv-sim-wifi"); empty when it is missing.
    static std::string ProgramPath();
    // A scanner with a fresh identity for this process: its own loopback address and MAC,
    // a random password.
    static SimWifiIdentity NewIdentity(const std::string& product);

    ~SimWifiProcess();
    SimWifiProcess(const SimWifiProcess&) = delete;
    SimWifiProcess& operator=(const SimWifiProcess&) = delete;

    // Starts the scanner with sheets in its hopper and waits until it answers; null and a
    // message when it does not. keepWaiting, when given, is asked every few tens of
    // milliseconds meanwhile: false gives the start up at once (null, no message).
    static std::unique_ptr<SimWifiProcess> Start(const SimWifiIdentity& id, int sheets, std::string* error,
                                                 const std::function<bool()>& keepWaiting = {});

    const SimWifiIdentity& Identity() const { return m_id; }
    void PressButton();
    void LoadSheets(int count);
    // Sheets left in the hopper; -1 when the scanner does not say.
    int SheetsLeft();

private:
    SimWifiProcess() = default;
    bool Send(const std::string& line);
    // The next line the scanner prints, within timeoutMs; false without one, or as soon as
    // keepWaiting (asked between short waits) says false.
    bool ReadLine(std::string* line, int timeoutMs, const std::function<bool()>& keepWaiting = {});

    SimWifiIdentity m_id;
    pid_t m_pid = -1;
    int m_in = -1;  // its panel
    int m_out = -1; // its standard output
    std::string m_pending;
};

} // namespace qv::sim
