// Encoders and the length-checked decoders of the Wi-Fi scanner protocol.
#include "platform/wifi/WifiWire.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/wifi/WifiRecords.h"

namespace qv::platform::wifiwire {

namespace {

// The three datagram kinds share their first three letters and differ only in the fourth, so a
// decoder handed another kind's datagram refuses it by its magic.
constexpr uint8_t kSearchMagic[4] = {'Q', 'V', 'W', 'S'};
constexpr uint8_t kAnswerMagic[4] = {'Q', 'V', 'W', 'A'};
constexpr uint8_t kAnnounceMagic[4] = {'Q', 'V', 'W', 'P'};
constexpr uint8_t kFrameMagic[2] = {'Q', 'W'};

// The size test asks for one byte more than the magic, so both the compare and the version byte at
// b[n] stay inside the span. The version here is the datagrams' own; frames have theirs checked in
// DecodeFrameHeader.
bool HasMagic(std::span<const uint8_t> b, const uint8_t* magic, size_t n)
{
    return b.size() >= n + 1 && std::memcmp(b.data(), magic, n) == 0 && b[n] == kVersion;
}

// Accepts 0x20 to 0x7E. The space has to pass, because EncodeSearchAnswer pads a short product id
// with spaces.
bool PrintableAscii(std::span<const uint8_t> b)
{
    for (uint8_t c : b)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

// Left-to-right and right-to-left marks, embeddings, overrides and isolates.
bool IsBidiControl(uint32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

// Rebuilds each code point from its UTF-8 sequence and judges the code point, not the bytes. An
// empty name passes.
bool IsValidScannerName(std::span<const uint8_t> b)
{
    size_t i = 0;
    while (i < b.size()) {
        const uint8_t lead = b[i];
        uint32_t c;
        size_t n;
        if (lead < 0x80) {
            c = lead, n = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1F, n = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F, n = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07, n = 4;
        } else {
            return false; // a continuation byte, an overlong lead or past U+10FFFF
        }
        // The loop keeps i below b.size(), so the subtraction cannot wrap; a sequence cut off by
        // the end is refused before its missing bytes are read.
        if (b.size() - i < n)
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 80 AE gives 0x02, then 0x80, then 0x202E, a
            // right-to-left override that IsBidiControl refuses below.
            c = (c << 6) | (b[i + k] & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. E0 9F BF
        // decodes to 0x7FF, below the 0x800 for three bytes, so it is refused.
        constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false; // overlong, out of range or a surrogate
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsBidiControl(c))
            return false;
        i += n;
    }
    return true;
}

// High byte first: 0x1234 becomes 12 34. The wider writers build on this one and so keep the same
// order.
void PutBe16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x)
{
    PutBe16(v, uint16_t(x >> 16));
    PutBe16(v, uint16_t(x));
}
void PutBe64(std::vector<uint8_t>& v, uint64_t x)
{
    PutBe32(v, uint32_t(x >> 32));
    PutBe32(v, uint32_t(x));
}
// The readers take a bare pointer and check no length; the caller must already know that 2, 4 or 8
// bytes are there.
uint16_t GetBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t GetBe32(const uint8_t* p) { return (uint32_t(GetBe16(p)) << 16) | GetBe16(p + 2); }
uint64_t GetBe64(const uint8_t* p) { return (uint64_t(GetBe32(p)) << 32) | GetBe32(p + 4); }

std::vector<uint8_t> EncodeSearchRequest(const SearchRequest& r)
{
    std::vector<uint8_t> v(kSearchMagic, kSearchMagic + 4);
    v.push_back(kVersion);
    v.push_back(r.kind);
    // Two filler bytes that bring the host id to offset 8, where DecodeSearchRequest reads it; the
    // decoder does not look at their value.
    PutBe16(v, 0);
    PutBe64(v, r.hostId);
    return v;
}

std::optional<SearchRequest> DecodeSearchRequest(std::span<const uint8_t> b)
{
    // The exact size is tested first, which keeps b[5] and the eight bytes from offset 8 in range.
    // Kinds above 2 are refused.
    if (b.size() != kSearchRequestSize || !HasMagic(b, kSearchMagic, 4) || b[5] > 2)
        return std::nullopt;
    return SearchRequest{b[5], GetBe64(b.data() + 8)};
}

// The fixed part puts the statuses at 5 and 6, the versions and port at 8 and 10, the host id at
// 12, the MAC at 20, the product id at 26 and the name length at 42. DecodeSearchAnswer reads by
// these offsets, so both must change together.
std::vector<uint8_t> EncodeSearchAnswer(const ScannerDescription& d)
{
    std::vector<uint8_t> v(kAnswerMagic, kAnswerMagic + 4);
    v.push_back(kVersion);
    v.push_back(d.deviceStatus);
    v.push_back(d.cloudStatus);
    v.push_back(0);
    PutBe16(v, d.useIFVersion);
    PutBe16(v, d.controlPort);
    PutBe64(v, d.hostId);
    v.insert(v.end(), d.mac, d.mac + 6);
    std::string product = d.productId;
    // Pads a short id and cuts a long one to exactly 16 bytes; any other length would move the
    // name length away from offset 42.
    product.resize(16, ' ');
    v.insert(v.end(), product.begin(), product.end());
    const size_t n = std::min(d.name.size(), kMaxNameLength);
    v.push_back(uint8_t(n));
    v.insert(v.end(), d.name.begin(), d.name.begin() + long(n));
    return v;
}

std::optional<ScannerDescription> DecodeSearchAnswer(std::span<const uint8_t> b)
{
    // The minimum of 43 bytes is what makes the name length at b[42] readable.
    if (b.size() < kSearchAnswerFixedSize || !HasMagic(b, kAnswerMagic, 4))
        return std::nullopt;
    const size_t nameLength = b[42];
    // The total must match exactly: a name of 5 bytes needs a datagram of 48, and a trailing byte
    // is refused just like a missing one.
    if (nameLength > kMaxNameLength || b.size() != kSearchAnswerFixedSize + nameLength)
        return std::nullopt;
    const auto product = b.subspan(26, 16);
    const auto name = b.subspan(43, nameLength);
    if (!PrintableAscii(product) || !IsValidScannerName(name))
        return std::nullopt;
    ScannerDescription d;
    d.deviceStatus = b[5];
    d.cloudStatus = b[6];
    d.useIFVersion = GetBe16(b.data() + 8);
    d.controlPort = GetBe16(b.data() + 10);
    // Without a control port there is nothing to connect to, so the whole answer is dropped.
    if (d.controlPort == 0)
        return std::nullopt;
    d.hostId = GetBe64(b.data() + 12);
    std::memcpy(d.mac, b.data() + 20, 6);
    // The padding spaces are kept, so a decoded product id has 16 characters.
    d.productId.assign(product.begin(), product.end());
    d.name.assign(name.begin(), name.end());
    return d;
}

std::string MacText(const uint8_t mac[6])
{
    // Six pairs of digits, five colons and the terminator make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Bytes are stored as they are parsed, so after a false return mac may be partly overwritten and
// must not be used.
bool ParseMacText(const std::string& text, uint8_t mac[6])
{
    if (text.size() != 17)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            // Group i starts at i * 3, past two digits and a colon for each group before it. The
            // cast matters because tolower is undefined for negative char values.
            const char c = char(std::tolower(static_cast<unsigned char>(text[i * 3 + k])));
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        if (i < 5 && text[i * 3 + 2] != ':')
            return false;
        mac[i] = uint8_t(value);
    }
    return true;
}

PlistValue DeviceDictionary(const ScannerDescription& d, const std::string& sourceIp)
{
    PlistValue v = PlistValue::MakeDictionary();
    v.set(kQvWifiKeyName, d.name);
    v.set(kQvWifiKeyProductID, d.productId);
    v.set(kQvWifiKeyMacAddress, MacText(d.mac));
    v.set(kQvWifiKeyUseIFVersion, int64_t(d.useIFVersion));
    v.set(kQvWifiKeyIp, sourceIp);
    // Host ids are 64-bit; the dictionary keeps the bit pattern.
    v.set(kQvWifiKeyHostID, int64_t(d.hostId));
    v.set(kQvWifiKeyDeviceStatus, int64_t(d.deviceStatus));
    v.set(kQvWifiKeyDeviceQvCloudStatus, int64_t(d.cloudStatus));
    v.set(kQvWifiKeyPort, int64_t(d.controlPort));
    return v;
}

std::vector<uint8_t> EncodeAnnouncement(const uint8_t mac[6])
{
    std::vector<uint8_t> v(kAnnounceMagic, kAnnounceMagic + 4);
    v.push_back(kVersion);
    v.push_back(0);
    v.insert(v.end(), mac, mac + 6);
    return v;
}

std::optional<std::string> DecodeAnnouncement(std::span<const uint8_t> b)
{
    // Unlike the filler of a search request, the byte after the version must be zero here.
    if (b.size() != kAnnouncementSize || !HasMagic(b, kAnnounceMagic, 4) || b[5] != 0)
        return std::nullopt;
    return MacText(b.data() + 6);
}

// Writes the magic at 0, version at 2, type at 3, sequence number at 4 and payload length at 8.
// Neither the type nor the size is checked against MaxPayload, so a wrong one is only refused by
// the receiver's DecodeFrameHeader.
std::vector<uint8_t> EncodeFrame(uint8_t type, uint32_t seq, std::span<const uint8_t> payload, uint8_t version)
{
    std::vector<uint8_t> v{kFrameMagic[0], kFrameMagic[1], version, type};
    v.reserve(kHeaderSize + payload.size());
    PutBe32(v, seq);
    PutBe32(v, uint32_t(payload.size()));
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

uint32_t MaxPayload(uint8_t type)
{
    if (type == kEvent)
        return 4;
    // Dropping the answer bit lets a request and its answer share one lookup: 0x97 is looked up as
    // 0x17.
    const uint8_t base = type & uint8_t(~kAnswerBit);
    const int request = RequestPayloadSize(base);
    // A keep-alive gets no answer, so that type counts as never sent although its base is a known
    // request.
    if (request < 0 || type == (kKeepAlive | kAnswerBit))
        return 0;
    if (!(type & kAnswerBit))
        return uint32_t(request);
    // An answer starts with 8 bytes of result and status; for kHello the limit is 8 + 66 = 74. A
    // negative size marks the image answers, which get the large limit.
    const int data = AnswerDataSize(base);
    return data < 0 ? kMaxImageAnswerPayload : 8 + uint32_t(data);
}

std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t> h)
{
    if (h.size() != kHeaderSize || std::memcmp(h.data(), kFrameMagic, 2) != 0 ||
        (h[2] != kFrameVersion && h[2] != kOldFrameVersion))
        return std::nullopt;
    FrameHeader f{h[2], h[3], GetBe32(h.data() + 4), GetBe32(h.data() + 8)};
    const uint8_t base = f.type & uint8_t(~kAnswerBit);
    // Needed beside the length test, because MaxPayload gives 0 both for an unknown type and for a
    // request without payload; an unknown type of length 0 would otherwise pass.
    const bool known = f.type == kEvent || (RequestPayloadSize(base) >= 0 && f.type != (kKeepAlive | kAnswerBit));
    // This is only an upper limit. A payload shorter than its type demands still passes here, and
    // DecodeAnswer checks the exact size of answers.
    if (!known || f.length > MaxPayload(f.type))
        return std::nullopt;
    return f;
}

// The -1 also serves MaxPayload, DecodeFrameHeader and DecodeAnswer as the test for a known type,
// so a new request must be listed here or its frames are refused. kEvent and types with the answer
// bit set end in the default.
int RequestPayloadSize(uint8_t type)
{
    switch (type) {
    case kHello: return int(kHelloSize);
    case kAuth: return int(kAuthSize);
    case kRelease:
    case kGetImage:
    case kGetImageInfo:
    case kCancelScan:
    case kHardwareStatus:
    case kInquiry:
    case kScannerInfo: return 1;
    case kSetPreRead: return int(kQvWifiPreReadSize);
    case kSetParams: return 5 + int(kQvWifiParamsSize + kQvWifiWindowDescriptorSize);
    case kSetPower:
    case kSetBatterySave: return int(kQvWifiPowerRecordSize);
    case kStartJob:
    case kEndJob:
    case kStartPaper:
    case kGetImageMutual:
    case kRequestSense:
    case kDeviceInfo:
    case kConsumables:
    case kResetConsumables:
    case kGetPower:
    case kGetBatterySave:
    case kWifiStatus:
    case kKeepAlive: return 0;
    default: return -1;
    }
}

// The default 0 covers commands answered without data but also unknown types, so a caller must ask
// RequestPayloadSize first. Here -1 means a variable size, not an unknown type.
int AnswerDataSize(uint8_t requestType)
{
    switch (requestType) {
    case kHello: return int(kHelloAnswerSize);
    case kAuth: return 0;
    case kGetImage:
    case kGetImageMutual: return -1;
    case kGetImageInfo: return int(kQvWifiImageInfoSize);
    case kHardwareStatus: return int(kQvWifiHardwareStatusSize);
    case kRequestSense: return int(kQvWifiSenseSize);
    case kInquiry: return int(kQvWifiInquirySize);
    case kScannerInfo: return int(kQvWifiScannerInfoSize);
    case kDeviceInfo: return int(kQvWifiDeviceInfoSize);
    case kConsumables: return int(kQvWifiConsumablesSize);
    case kGetPower:
    case kGetBatterySave: return int(kQvWifiPowerRecordSize);
    case kWifiStatus: return int(kQvWifiWifiStatusSize);
    default: return 0;
    }
}

std::vector<uint8_t> EncodeAnswer(uint32_t result, int32_t status, std::span<const uint8_t> data)
{
    std::vector<uint8_t> v;
    v.reserve(8 + data.size());
    PutBe32(v, result);
    // The cast keeps the bit pattern, so a status of -1 travels as FF FF FF FF and DecodeAnswer
    // turns it back into -1.
    PutBe32(v, uint32_t(status));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

std::optional<Answer> DecodeAnswer(uint8_t requestType, std::span<const uint8_t> payload)
{
    if (payload.size() < 8 || RequestPayloadSize(requestType) < 0)
        return std::nullopt;
    Answer a{GetBe32(payload.data()), int32_t(GetBe32(payload.data() + 4)), payload.subspan(8)};
    if (a.result != 0)
        return a.data.empty() ? std::optional<Answer>(a) : std::nullopt;
    const int want = AnswerDataSize(requestType);
    if (want >= 0)
        return a.data.size() == size_t(want) ? std::optional<Answer>(a) : std::nullopt;
    // The faces are decoded only to check their form and then dropped; the caller gets the raw
    // data and runs DecodeImageFaces again for the faces. Only the two image requests reach this
    // point.
    ImageFace faces[2];
    if (!DecodeImageFaces(a.data, requestType == kGetImage ? 1 : 2, faces))
        return std::nullopt;
    return a;
}

std::vector<uint8_t> EncodeImageFaces(const std::vector<const std::vector<uint8_t>*>& faces)
{
    std::vector<uint8_t> v;
    for (const auto* f : faces) {
        // A null pointer stands for an absent face. An empty vector is different: it is written as
        // length 0 and decodes as present without bytes.
        if (!f) {
            PutBe32(v, kNoImage);
            continue;
        }
        PutBe32(v, uint32_t(f->size()));
        v.insert(v.end(), f->begin(), f->end());
    }
    return v;
}

// On false, out may already hold the faces read before the bad one.
bool DecodeImageFaces(std::span<const uint8_t> data, size_t faces, ImageFace out[2])
{
    if (faces < 1 || faces > 2)
        return false;
    size_t at = 0;
    for (size_t i = 0; i < faces; ++i) {
        // at never passes data.size(), so the subtraction cannot wrap.
        if (data.size() - at < 4)
            return false;
        const uint32_t n = GetBe32(data.data() + at);
        at += 4;
        out[i] = {};
        // This test must come before the size limit, because kNoImage is itself larger than
        // kMaxImageBytes.
        if (n == kNoImage)
            continue;
        if (n > kMaxImageBytes || data.size() - at < n)
            return false;
        out[i] = {true, data.subspan(at, n)};
        at += n;
    }
    // Leftover bytes are refused. With 00 00 00 02 AA BB FF FF FF FF, two faces end at 10 of 10
    // bytes and pass, while one face ends at 6 and fails.
    return at == data.size();
}

} // namespace qv::platform::wifiwire
