// A simulated kT900 or kT300 on the network: the device's side of the Wi-Fi protocol
// (docs/wifi-protocol.md) on a loopback address. It answers search requests on its UDP
// port, serves reservations, control and event connections on its TCP port, and keeps its
// paper, status, sense, inquiry, counters and power settings in the same kT900/kT300 model
// as the USB simulator, which it drives with the command blocks a USB host would send.
//
// Faults by name: a call answered with a framework code and scanner status (0x20002 with
// status 2, 8 or -1), a connection dropped instead of an answer (the host sees 0x10002), a
// connection dropped half-way through a page, a slow answer, a reservation held by another
// host, a wrong password. Everything the host sends that the scanner would not accept is
// recorded as a protocol error.
//
// Threads: every public function may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wifi/WifiAuth.h"
#include "sim/cmdblock/SimJ3960Model.h"

namespace qv::sim {

struct SimWifiOptions {
    uint16_t productId = 0x132B; // 0x132B kT900, 0x13F4 kT300
    std::string name = "kT900-Office";
    uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    std::string password = "scanner-pass"; // empty: none asked
    // The scrypt cost of the key the scanner keeps (derived once, at construction). Low for
    // tests; a scanner in the field uses the highest the protocol allows.
    uint8_t keyCost = 14;
    uint16_t useIFVersion = 3;
    // The highest frame version spoken: 3 plays a scanner of the older version, which closes the
    // connection on a HELLO of a later one.
    uint8_t frameVersion = platform::wifiwire::kFrameVersion;
    uint64_t ownerHostId = 0; // the "HostID" the scanner announces
    uint8_t deviceStatus = 1;
    uint8_t cloudStatus = 0;
    std::string address = "127.0.0.1"; // never anything but loopback in the tests
    uint16_t discoveryPort = 0;        // 0: any free port
    uint32_t serialNumber = 1234567;
    bool deviceInfoFlag = true; // byte 69 of the device information
    int8_t signal = -48;
    uint8_t wifiMode = 1;

    // Gives the scanner a MAC of this process's own and answers it as text ("02:00:..."):
    // tests running side by side share lock files and the keyring, which are kept per MAC.
    std::string UseMacOfThisProcess();
};

class SimWifiScanner {
public:
    explicit SimWifiScanner(SimWifiOptions options = {});
    ~SimWifiScanner();
    SimWifiScanner(const SimWifiScanner&) = delete;
    SimWifiScanner& operator=(const SimWifiScanner&) = delete;

    // Binds the sockets and starts answering; false when a socket could not be made.
    bool Start();
    void Stop();
    uint16_t DiscoveryPort() const { return m_discoveryPort; }
    uint16_t ControlPort() const { return m_controlPort; }
    const SimWifiOptions& Options() const { return m_options; }
    SimJ3960Model& Model() { return *m_model; }

    // Sends a power-on announcement to the host's reception port.
    bool Announce(const std::string& hostAddress, uint16_t port);
    // Sends an event on the reserved host's event connection; false without one.
    bool SendEvent(int32_t event);

    // ---- scripted faults ----
    // The next request of this type (after `skip` of them) is answered with code and status.
    // Code 0x10002 drops the connection instead of answering. With status 2 the sense is kept
    // for the next REQUEST SENSE.
    void ScriptFailure(uint8_t requestType, uint32_t code, int32_t status, int skip = 0, SimSense sense = {});
    // While reading sheet `sheetIndex` (0-based), the scanner leaves the network half-way
    // through the page's answer: both connections drop and new ones are refused until SetOnline.
    void ScriptDropMidPage(int sheetIndex);
    void SetOnline(bool online);
    // The scanner drops its connections (the host's control and event connections) at once.
    void DropConnections() { DropAll(); }
    // The scanner switched off and on: its connections drop and it forgets the host that had
    // reserved it, so that its search answers tell it free again.
    void PowerCycle();
    // Requests of this type are answered after `delay` (real time).
    void ScriptSlowAnswer(uint8_t requestType, std::chrono::milliseconds delay);
    // Another host holds the scanner: reservations answer 0x20002 with status -1.
    void SetHeldByOtherHost(bool held);
    // The scanner answers every handshake with a wrong proof, as one whose password was
    // changed behind the host's back: the host finds it wrong and goes away.
    void SetWrongProof(bool wrong) { m_wrongProof = wrong; }

    // ---- what the host did ----
    size_t ConnectionsAccepted() const { return m_accepted; }
    size_t SearchRequestsAnswered() const { return m_searches; }
    // The types of the control requests received after the handshake, in order.
    std::vector<uint8_t> RequestTypes() const;
    std::vector<std::string> ProtocolErrors() const;
    std::optional<uint64_t> ReservedBy() const;
    std::vector<uint8_t> LastPreRead() const;
    std::vector<uint8_t> LastParams() const;     // the 32-byte block
    std::vector<uint8_t> LastDescriptor() const; // the 48-byte window descriptor
    // The last successful authentication's host proof (tests check it holds no password).
    std::vector<uint8_t> LastProof() const;

private:
    struct Connection {
        int fd = -1;
        std::mutex sendMutex; // events are sent from the test's thread
        uint64_t hostId = 0;
        uint8_t channel = 0;
        // Tags after the handshake: the sending count under sendMutex, the receiving one the
        // connection's thread's.
        platform::wifiauth::FrameAuth auth;
    };
    struct Script {
        uint8_t type;
        uint32_t code;
        int32_t status;
        int skip;
        SimSense sense;
    };

    void ServeUdp();
    void ServeTcp();
    void Serve(std::shared_ptr<Connection> c);
    bool Handshake(Connection& c);
    // One control request; false ends the connection.
    bool Handle(Connection& c, uint8_t type, uint32_t seq, const std::vector<uint8_t>& payload);
    bool Answer(Connection& c, uint8_t type, uint32_t seq, uint32_t result, int32_t status,
                const std::vector<uint8_t>& data);
    // The same with c.sendMutex held.
    bool AnswerLocked(Connection& c, uint8_t type, uint32_t seq, uint32_t result, int32_t status,
                      const std::vector<uint8_t>& data);
    void DropAll();
    // The model's answer to one command block: data and the status byte.
    std::vector<uint8_t> ModelCommand(std::vector<uint8_t> cdb, uint8_t* status);
    // The sheet in the transport as the window of the last scan parameters reads it.
    SimSheet ReadSheet();
    std::vector<uint8_t> HardwareStatus();
    bool ValidRecord(uint8_t type, const std::vector<uint8_t>& payload, std::string* why);
    void ProtocolError(const std::string& what);

    SimWifiOptions m_options;
    platform::wifiauth::Key m_key{}; // the password stretched; the password itself is not used again
    bool m_keyValid = false;
    std::unique_ptr<SimJ3960Model> m_model;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_online{true};
    std::atomic<bool> m_wrongProof{false};
    int m_udpFd = -1;
    int m_listenFd = -1;
    uint16_t m_discoveryPort = 0;
    uint16_t m_controlPort = 0;
    std::atomic<size_t> m_accepted{0};
    std::atomic<size_t> m_searches{0};
    std::thread m_udpThread;
    std::thread m_tcpThread;

    mutable std::mutex m_mutex; // guards everything below
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::thread> m_threads;
    std::optional<uint64_t> m_reservedBy;
    bool m_heldByOther = false;
    std::shared_ptr<Connection> m_events;
    std::vector<Script> m_scripts;
    std::vector<std::pair<uint8_t, std::chrono::milliseconds>> m_slow;
    int m_dropSheet = -1;
    int m_sheetsRead = -1; // the 0-based index of the sheet in the transport
    bool m_sheetLoaded = false;
    bool m_ownSense = false;
    SimSense m_sense;
    std::vector<uint8_t> m_requestTypes;
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_preRead, m_params, m_descriptor, m_lastProof;
};

} // namespace qv::sim
