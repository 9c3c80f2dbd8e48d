// The challenge and response of the Wi-Fi protocol: HMAC-SHA256 keyed with the scanner's
// password over both nonces, the host id and the operation, so the password never crosses
// the network and a recorded exchange cannot be replayed against a new challenge. The
// scanner proves it knows the password too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/wifi/WifiWire.h"

namespace qv::platform::wifiauth {

using Nonce = std::array<uint8_t, wifiwire::kNonceSize>;
using Mac = std::array<uint8_t, wifiwire::kMacSize>;

// Cryptographically random bytes; false when the generator fails.
bool MakeNonce(Nonce* out);
// The host's proof for the scanner's challenge.
Mac HostProof(std::string_view password, const Nonce& scannerNonce, const Nonce& hostNonce, uint64_t hostId,
              uint8_t op);
// The scanner's proof for the host's nonce.
Mac ScannerProof(std::string_view password, const Nonce& scannerNonce, const Nonce& hostNonce);
// Constant-time comparison.
bool SameMac(const uint8_t* a, const uint8_t* b);

} // namespace qv::platform::wifiauth
