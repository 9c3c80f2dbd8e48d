// The Wi-Fi protocol's decoders, each from the input: the first byte picks the decoder
// (and for answers the request type), the rest is what arrived from the network.
//
// Input: a selector byte (bits 0-2: search request, search answer, announcement, frame
// header, answer payload, image faces, a sealed frame header, a scanner name; bits 3-7 with the
// answer decoder: the request type index), then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/wifi/WifiAuth.h"
#include "platform/wifi/WifiWire.h"

namespace {

using namespace qv::platform::wifiwire;

// A broken expectation ends in abort, which libFuzzer reports as a crash and saves the input for;
// the message tells which check it was.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The order matters: a selector byte picks its type by position here, so moving or adding an entry
// changes what saved inputs exercise.
constexpr uint8_t kTypes[] = {kHello, kAuth, kRelease, kStartJob, kEndJob, kSetPreRead, kSetParams, kStartPaper,
                              kGetImage, kGetImageMutual, kGetImageInfo, kCancelScan, kHardwareStatus, kRequestSense,
                              kInquiry, kScannerInfo, kDeviceInfo, kConsumables, kResetConsumables, kGetPower,
                              kSetPower, kGetBatterySave, kSetBatterySave, kWifiStatus, kKeepAlive};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a selector byte there is nothing to choose, and size - 1 below would wrap round to a
    // huge length.
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (selector & 7) {
    case 0:
        if (const auto r = DecodeSearchRequest(bytes))
            Check(EncodeSearchRequest(*r).size() == kSearchRequestSize, "search request round trip");
        break;
    case 1:
        if (const auto d = DecodeSearchAnswer(bytes)) {
            Check(d->name.size() <= kMaxNameLength && d->productId.size() == 16, "answer text lengths");
            // The re-encoded length must equal the whole input, so a decoder that ignored trailing
            // bytes or shortened a name would be caught here.
            Check(EncodeSearchAnswer(*d).size() == bytes.size(), "answer round trip");
            Check(DeviceDictionary(*d, "127.0.0.1").isDictionary(), "device dictionary");
        }
        break;
    case 2:
        if (const auto mac = DecodeAnnouncement(bytes))
            Check(mac->size() == 17, "MAC text");
        break;
    case 3:
        // The decoder gets at most one header's worth of bytes; the min is needed because first()
        // with a count beyond the span is undefined.
        if (const auto h = DecodeFrameHeader(bytes.first(std::min(bytes.size(), kHeaderSize))))
            Check(h->length <= MaxPayload(h->type), "frame length limit");
        break;
    case 4: {
        // The upper five bits reach 32 values for 25 types, so the modulo wraps: selector 0xD4 has
        // low bits 4 and index 26, which becomes 1, kAuth.
        const uint8_t type = kTypes[(selector >> 3) % sizeof kTypes];
        if (const auto a = DecodeAnswer(type, bytes)) {
            const int want = AnswerDataSize(type);
            // An answer with a non-zero result must carry no data. With result zero, a negative
            // AnswerDataSize accepts whatever length came, and otherwise the length must match
            // exactly.
            Check(a->result != 0 ? a->data.empty() : want < 0 || a->data.size() == size_t(want), "answer data size");
            // The data is a view into the input, so its end is compared with the input's end.
            Check(a->data.data() + a->data.size() <= bytes.data() + bytes.size(), "answer data inside payload");
        }
        break;
    }
    case 6: {
        // A frame after the handshake: its sealed header, opened under a fixed key.
        if (bytes.size() < kSealedHeaderSize)
            break;
        qv::platform::wifiauth::Key key{};
        key.fill(0x5A);
        // libFuzzer forbids changing its input, so Open gets a copy of the header, and that copy
        // is decoded only after Open has succeeded.
        std::vector<uint8_t> header(bytes.begin(), bytes.begin() + kHeaderSize);
        if (qv::platform::wifiauth::Open(key, 0, qv::platform::wifiauth::kSealHeader, {}, header,
                                         bytes.data() + kHeaderSize))
            if (const auto h = DecodeFrameHeader(header))
                Check(h->length <= MaxPayload(h->type), "sealed frame length limit");
        break;
    }
    case 7:
        if (IsValidScannerName(bytes))
            for (size_t i = 0; i < bytes.size(); ++i) {
                Check(bytes[i] >= 0x20 && bytes[i] != 0x7F, "no C0 control or DEL");
                // In UTF-8 the pairs C2 80 to C2 9F are the control characters U+0080 to U+009F.
                // The index test comes first so that a name ending in C2 is not read past its end.
                Check(!(bytes[i] == 0xC2 && i + 1 < bytes.size() && bytes[i + 1] < 0xA0), "no C1 control");
                // E2 80 AA to E2 80 AE encode U+202A to U+202E, which can make a name display in
                // another order than it is stored.
                Check(!(bytes[i] == 0xE2 && i + 2 < bytes.size() && bytes[i + 1] == 0x80 && bytes[i + 2] >= 0xAA &&
                        bytes[i + 2] <= 0xAE),
                      "no bidirectional override");
            }
        break;
    default: {
        ImageFace faces[2];
        // Only low bits 5 arrive here, and bit 3 sets the face count: selector 5 decodes one face,
        // selector 13 two.
        const size_t n = (selector & 8) ? 2 : 1;
        if (DecodeImageFaces(bytes, n, faces))
            for (size_t i = 0; i < n; ++i)
                Check(!faces[i].present || faces[i].bytes.data() + faces[i].bytes.size() <= bytes.data() + bytes.size(),
                      "face inside data");
        break;
    }
    }
    return 0;
}
