// The Wi-Fi framework's scanner-control object: one reserved scanner, reached over one TCP
// control connection (opened on demand, closed by closeScannerCtrlConnection) and one event
// connection held from the reservation to the release. Each call is one length-framed
// request and its answer, bounded by the settings' time-outs; see docs/wifi-protocol.md.
// The password is kept in memory only for the handshakes of later connections; it never
// crosses the network. The scanner proves that it knows the password first, and after the
// handshake every frame is sealed, so a scanner posing as a stored one learns nothing and a
// peer on the path can neither read the pages nor slip in an event or a command. A frame that
// does not open ends the reservation: the lost scanner is reported once and later calls fail
// with 0x10002 without reconnecting.
//
// Results: 0, or a code of WifiResults.h. Calls that take `scannerStatus` set it from the
// answer (0 on success; the scanner's status on QVSVCPCWIFI_ERR_SCANNER_STATUS).
//
// Threads: calls are serialised by the caller (the device class's semaphore); the event
// callback runs on the object's event thread and may call into this object only through
// the caller's own serialisation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/plist/PlistValue.h"
#include "platform/wifi/QvSvcPCWIFIDeviceFinder.h"
#include "platform/wifi/WifiRecords.h"
#include "platform/wifi/WifiResults.h"

namespace qv::platform {

// The device dictionary given at reservation, and an event number (QvWifiEvent).
using QvWifiEventCallback = std::function<void(const PlistValue& device, int32_t event)>;

class QvSvcPCWIFIFrmwk {
public:
    // A usable object, or null without a finder.
    static std::unique_ptr<QvSvcPCWIFIFrmwk> initWithDeviceFinder(QvSvcPCWIFIDeviceFinder* finder);
    ~QvSvcPCWIFIFrmwk();
    QvSvcPCWIFIFrmwk(const QvSvcPCWIFIFrmwk&) = delete;
    QvSvcPCWIFIFrmwk& operator=(const QvSvcPCWIFIFrmwk&) = delete;

    // Reserves the scanner that `device` describes ("Ip" and "Port" locate it, "MacAddress"
    // salts its key) for hostId, proving the password by challenge and response. 0 when
    // reserved; 0x20005 wrong password (or a scanner that cannot prove it knows it); 0x20004 a
    // password is needed; 0x20002 with status -1 held by another host.
    // With `paired` (the key kept from the scanner's first pairing) a scanner that asks
    // another cost than the kept one is refused (0x10003), and nothing is derived when the
    // password is the one the key came from. Without it the
    // key is derived once at the scanner's cost, which then holds for the reservation. After
    // failed derivations for one scanner, the next waits (1 s, doubling, at most a minute):
    // until then the call answers 0x10002 without connecting.
    //
    // With `deriveElsewhere` a key to derive is not derived here: the call ends after the
    // scanner's first answer with 0x30007 and neededKeyCost() tells the cost, for the caller to
    // derive with deriveScannerKey off its own thread and give as `paired` with `fresh`. A fresh
    // key counts as a derivation: a wrong proof after it delays the next as above.
    uint32_t reserveScanner(const PlistValue& device, const std::string& password, uint8_t keepAliveSeconds,
                            QvWifiEventCallback callback, uint64_t hostId, const QvWifiScannerKey* paired = nullptr,
                            bool deriveElsewhere = false, bool fresh = false);
    // The cost the scanner asked in the last reservation that ended with 0x30007; 0 otherwise.
    uint8_t neededKeyCost() const;
    // Any thread: the key of password for the scanner with this MAC address ("MacAddress" of
    // its dictionary) at cost, with its password check; false for a bad address or cost.
    // Slow by design (about a second at the highest cost).
    static bool deriveScannerKey(const std::string& password, const std::string& macAddress, uint8_t cost,
                                 QvWifiScannerKey* out);
    // The key of the current reservation, to keep with the password; false without one.
    bool scannerKey(QvWifiScannerKey* out) const;
    // Ends the reservation (flag: the scanner may go back to its idle state) and both connections.
    uint32_t releaseScanner(bool flag);

    uint32_t startJob(int32_t* scannerStatus);
    uint32_t endJob(int32_t* scannerStatus);
    uint32_t setPreReadMode(const QvWifiPreReadRecord& record, int32_t* scannerStatus);
    // totalSize is kQvWifiParamsTotalSize; descriptor may be null (no window).
    uint32_t setParams(uint32_t totalSize, const QvWifiParamsBlock& params,
                       const _QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor* descriptor, int32_t* scannerStatus);
    uint32_t startPaper(int32_t* scannerStatus);
    // The face's whole image of the current sheet; *imageData null when the face has none.
    // A returned buffer is the framework's: give it back with deleteImageData.
    uint32_t getImageData(uint8_t side, uint8_t** imageData, uint32_t* imageDataSize, int32_t* scannerStatus);
    uint32_t getImageDataForMutualTransfer(uint8_t** frontImageData, uint32_t* frontImageDataSize,
                                           uint8_t** backImageData, uint32_t* backImageDataSize,
                                           int32_t* scannerStatus);
    // Releases *imageData and sets it to null.
    void deleteImageData(uint8_t** imageData);
    // code kQvWifiImageInfoCode fills 32 bytes, kQvWifiPaperLengthCode 12; outSize must be that size.
    uint32_t getImageInfo(uint8_t code, uint8_t* outData, size_t outSize, int32_t* scannerStatus);
    uint32_t cancelScan(uint8_t mode, int32_t* scannerStatus);
    // Closes the control connection; the reservation stays and the next call reopens it.
    void closeScannerCtrlConnection();
    // normalTimeout false: the short time-out of the settings.
    uint32_t getHardwareStatus(QvWifiHardwareStatusReply* reply, int32_t* scannerStatus, bool normalTimeout);
    uint32_t requestSense(QvWifiSenseData* sense);
    uint32_t inquiry(uint8_t page, QvWifiInquiryReply* reply, int32_t* scannerStatus);
    uint32_t getScannerInfo(uint8_t number, QvWifiScannerInfo* record, int32_t* scannerStatus);
    uint32_t getDeviceInfomation(_QvSvcPCWIFI_RecvDataInGetDeviceInfomation* record);
    uint32_t getConsumablesInfo(QvWifiConsumables* record, int32_t* scannerStatus);
    uint32_t resetConsumablesInfo(int32_t* scannerStatus);
    uint32_t getPowerInfo(QvWifiPowerRecord* record, int32_t* scannerStatus);
    uint32_t setPowerInfo(const QvWifiPowerRecord& record, int32_t* scannerStatus);
    uint32_t getBatterySaveMode(QvWifiPowerRecord* record, int32_t* scannerStatus);
    uint32_t setBatterySaveMode(const QvWifiPowerRecord& record, int32_t* scannerStatus);
    uint32_t getWifiStatus(_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo* record);

    QvSvcPCWIFIDeviceFinder* deviceFinder() const;

private:
    explicit QvSvcPCWIFIFrmwk(QvSvcPCWIFIDeviceFinder* finder);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform
