// The wire form of the Wi-Fi scanner protocol (docs/wifi-protocol.md): the UDP search
// request, search answer and power-on announcement, and the frames of the TCP control and
// event connections with their request and answer payloads. Plain functions over bytes,
// shared by the framework and the simulated scanner. Every decoder checks each length
// before it reads, and refuses rather than guesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv::platform::wifiwire {

inline constexpr uint8_t kVersion = 1;      // of the UDP datagrams
// Of the TCP frames. Version 4 seals the AUTH answer too, so only the scanner can say how the
// handshake ended; a version 3 scanner (its AUTH answer in clear) is still spoken to.
inline constexpr uint8_t kFrameVersion = 4;
inline constexpr uint8_t kOldFrameVersion = 3;

// ---- UDP ----
inline constexpr size_t kSearchRequestSize = 16;
inline constexpr size_t kSearchAnswerFixedSize = 43;
inline constexpr size_t kMaxNameLength = 63;
inline constexpr size_t kAnnouncementSize = 12;

struct SearchRequest {
    uint8_t kind = 0;
    uint64_t hostId = 0;
};

// What a scanner tells about itself; "Ip" comes from the datagram's source.
struct ScannerDescription {
    std::string name;
    std::string productId; // 16 characters
    uint8_t mac[6] = {};
    uint16_t useIFVersion = 0;
    uint16_t controlPort = 0;
    uint64_t hostId = 0;
    uint8_t deviceStatus = 0;
    uint8_t cloudStatus = 0;
};

std::vector<uint8_t> EncodeSearchRequest(const SearchRequest& r);
std::optional<SearchRequest> DecodeSearchRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeSearchAnswer(const ScannerDescription& d);
std::optional<ScannerDescription> DecodeSearchAnswer(std::span<const uint8_t> bytes);
// The device dictionary of an answer from sourceIp.
PlistValue DeviceDictionary(const ScannerDescription& d, const std::string& sourceIp);
std::vector<uint8_t> EncodeAnnouncement(const uint8_t mac[6]);
std::optional<std::string> DecodeAnnouncement(std::span<const uint8_t> bytes); // the MAC text
std::string MacText(const uint8_t mac[6]);
// "02:00:5e:10:20:30" (either case) back to bytes; false for any other form.
bool ParseMacText(const std::string& text, uint8_t mac[6]);

// A scanner's name: UTF-8 without control characters (C0, DEL, C1) or bidirectional
// formatting characters, which could make one scanner's name pass for another's.
bool IsValidScannerName(std::span<const uint8_t> name);

// ---- TCP frames ----
inline constexpr size_t kHeaderSize = 12;
// After the handshake a frame is its sealed header and its sealed payload, each followed by a tag.
inline constexpr size_t kSealedHeaderSize = kHeaderSize + 16;
inline constexpr size_t kFrameOverhead = 2 * 16;
inline constexpr uint8_t kAnswerBit = 0x80;
// Only image answers are large; every other frame has its size fixed by its type.
inline constexpr uint32_t kMaxImageBytes = 64u << 20;
inline constexpr uint32_t kMaxImageAnswerPayload = 8 + 2 * (4 + kMaxImageBytes);
inline constexpr uint32_t kNoImage = 0xFFFFFFFF; // a face without data

enum Type : uint8_t {
    kHello = 0x01,
    kAuth = 0x02,
    kRelease = 0x03,
    kStartJob = 0x10,
    kEndJob = 0x11,
    kSetPreRead = 0x12,
    kSetParams = 0x13,
    kStartPaper = 0x14,
    kGetImage = 0x15,
    kGetImageMutual = 0x16,
    kGetImageInfo = 0x17,
    kCancelScan = 0x18,
    kHardwareStatus = 0x19,
    kRequestSense = 0x1A,
    kInquiry = 0x1B,
    kScannerInfo = 0x1C,
    kDeviceInfo = 0x1D,
    kConsumables = 0x1E,
    kResetConsumables = 0x1F,
    kGetPower = 0x20,
    kSetPower = 0x21,
    kGetBatterySave = 0x22,
    kSetBatterySave = 0x23,
    kWifiStatus = 0x24,
    kKeepAlive = 0x30,
    kEvent = 0x31,
};

// Channels and operations of the handshake.
enum Channel : uint8_t { kChannelControl = 0, kChannelEvents = 1 };
enum AuthOp : uint8_t { kOpReserve = 1, kOpResume = 2, kOpSubscribe = 3 };
inline constexpr size_t kNonceSize = 32;
inline constexpr size_t kMacSize = 32;

struct FrameHeader {
    uint8_t version = kFrameVersion;
    uint8_t type = 0;
    uint32_t seq = 0;
    uint32_t length = 0;
};

// The handshake's payloads: HELLO channel, host id, host nonce; its answer's data password
// required, scrypt cost, scanner nonce, scanner proof; AUTH operation, keep-alive, host proof.
inline constexpr size_t kHelloSize = 1 + 8 + kNonceSize;
inline constexpr size_t kHelloAnswerSize = 2 + kNonceSize + kMacSize;
inline constexpr size_t kAuthSize = 2 + kMacSize;

std::vector<uint8_t> EncodeFrame(uint8_t type, uint32_t seq, std::span<const uint8_t> payload,
                                 uint8_t version = kFrameVersion);
// Checks magic, version (3 or 4), that the type is one of the protocol's and the type's length limit
// (requests from a host, answers and events from a scanner).
std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t> header);
// The most a frame of the type may carry: a request's fixed size, an answer's result, status
// and data, an event's number; 0 for a type never sent.
uint32_t MaxPayload(uint8_t type);

// The request payload size each type must carry; -1 for a type a host never sends.
int RequestPayloadSize(uint8_t type);
// The data size a successful answer must carry; -1 variable (images).
int AnswerDataSize(uint8_t requestType);

struct Answer {
    uint32_t result = 0;
    int32_t status = 0;
    std::span<const uint8_t> data; // into the payload
};
std::vector<uint8_t> EncodeAnswer(uint32_t result, int32_t status, std::span<const uint8_t> data);
// Checks the payload against its request type: a failed answer carries no data, a
// successful one exactly AnswerDataSize bytes, or well-formed image faces.
std::optional<Answer> DecodeAnswer(uint8_t requestType, std::span<const uint8_t> payload);

// Image answers: one or two faces, each a length (kNoImage: none) and its bytes.
struct ImageFace {
    bool present = false;
    std::span<const uint8_t> bytes;
};
std::vector<uint8_t> EncodeImageFaces(const std::vector<const std::vector<uint8_t>*>& faces);
// faces must be 1 (getImage) or 2 (mutual transfer).
bool DecodeImageFaces(std::span<const uint8_t> data, size_t faces, ImageFace out[2]);

// Big-endian helpers.
void PutBe16(std::vector<uint8_t>& v, uint16_t x);
void PutBe32(std::vector<uint8_t>& v, uint32_t x);
void PutBe64(std::vector<uint8_t>& v, uint64_t x);
uint16_t GetBe16(const uint8_t* p);
uint32_t GetBe32(const uint8_t* p);
uint64_t GetBe64(const uint8_t* p);

} // namespace qv::platform::wifiwire
