// The handshake keys of the Wi-Fi protocol. Both sides stretch the scanner's password into a
// key with scrypt, salted by the scanner's MAC address, so an exchange someone recorded (or
// provoked, by posing as a host) costs a slow derivation for every guess. The scanner proves
// first; the host answers only a valid proof, so a scanner that merely claims a stored
// scanner's address learns nothing. After the handshake every frame is sealed (AES-256-GCM)
// under a session key of its direction and a count of the frames before it, so a peer on the
// path can neither read a frame nor inject, replay or reorder one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/wifi/WifiWire.h"

namespace qv::platform::wifiauth {

using Nonce = std::array<uint8_t, wifiwire::kNonceSize>;
using Mac = std::array<uint8_t, wifiwire::kMacSize>;
using Key = std::array<uint8_t, 32>;

// The scrypt cost (log2 of N, with r = 8 and p = 1) a scanner may ask for. The ceiling keeps a
// derivation to about a second and 256 MiB on a two-core machine.
inline constexpr uint8_t kMinCost = 14;
inline constexpr uint8_t kMaxCost = 18;

// Cryptographically random bytes; false when the generator fails.
bool MakeNonce(Nonce* out);
// scrypt of the password salted by the scanner's MAC address; false for a cost out of range
// or when libcrypto fails.
bool DeriveKey(std::string_view password, const uint8_t mac[6], uint8_t cost, Key* out);
// Whether a password is the one a kept key was derived from: HMAC("QVW2 password" ‖ password)
// under the key; learns nothing that the key does not give already.
Mac PasswordCheck(const Key& key, std::string_view password);
// The scanner's proof, sent first: it binds both nonces, the host and the channel.
Mac ScannerProof(const Key& key, const Nonce& hostNonce, const Nonce& scannerNonce, uint64_t hostId, uint8_t channel);
// The host's proof, sent only after the scanner's checked out.
Mac HostProof(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, uint64_t hostId, uint8_t op);

// The sealing of one connection after its handshake: a key and a frame count per direction,
// and the frame version the connection speaks (its handshake's frames too, unsealed).
struct FrameAuth {
    uint8_t version = wifiwire::kFrameVersion;
    Key sendKey{};
    Key receiveKey{};
    uint64_t sent = 0;
    uint64_t received = 0;
    bool on = false;
};
// The session keys of a connection; host true for the host's side.
FrameAuth SessionAuth(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, bool host,
                      uint8_t version = wifiwire::kFrameVersion);

// A frame is sealed in two parts, each with a tag of its own: the header first, so its
// length is proven before anything is set aside for the payload, then the payload.
inline constexpr size_t kSealTagSize = 16;
enum SealPart : uint8_t { kSealHeader = 0, kSealPayload = 1 };
// Encrypts bytes in place as the count-th frame's part, binding extra (not sent); false when
// libcrypto fails.
bool Seal(const Key& key, uint64_t count, SealPart part, std::span<const uint8_t> extra, std::span<uint8_t> bytes,
          uint8_t tag[kSealTagSize]);
// Decrypts in place; false when the tag does not match (the bytes are then not to be used).
bool Open(const Key& key, uint64_t count, SealPart part, std::span<const uint8_t> extra, std::span<uint8_t> bytes,
          const uint8_t tag[kSealTagSize]);

// Constant-time comparison.
bool SameMac(const uint8_t* a, const uint8_t* b);
// Wipes a key or a password copy.
void Wipe(void* bytes, size_t size);

} // namespace qv::platform::wifiauth
