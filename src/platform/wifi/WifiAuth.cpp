// HMAC-SHA256 from libcrypto.
#include "platform/wifi/WifiAuth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vector>

namespace qv::platform::wifiauth {

namespace {

Mac Hmac(std::string_view key, const std::vector<uint8_t>& message)
{
    Mac out{};
    unsigned int length = 0;
    // An empty key is a valid HMAC key (a scanner without password); give libcrypto a non-null pointer.
    static const uint8_t kEmpty = 0;
    const void* k = key.empty() ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(key.data());
    HMAC(EVP_sha256(), k, int(key.size()), message.data(), message.size(), out.data(), &length);
    return out;
}

void Append(std::vector<uint8_t>& m, std::string_view label)
{
    m.insert(m.end(), label.begin(), label.end());
}

} // namespace

bool MakeNonce(Nonce* out) { return RAND_bytes(out->data(), int(out->size())) == 1; }

Mac HostProof(std::string_view password, const Nonce& scannerNonce, const Nonce& hostNonce, uint64_t hostId,
              uint8_t op)
{
    std::vector<uint8_t> m;
    Append(m, "QVW1 host");
    m.insert(m.end(), scannerNonce.begin(), scannerNonce.end());
    m.insert(m.end(), hostNonce.begin(), hostNonce.end());
    wifiwire::PutBe64(m, hostId);
    m.push_back(op);
    return Hmac(password, m);
}

Mac ScannerProof(std::string_view password, const Nonce& scannerNonce, const Nonce& hostNonce)
{
    std::vector<uint8_t> m;
    Append(m, "QVW1 scanner");
    m.insert(m.end(), hostNonce.begin(), hostNonce.end());
    m.insert(m.end(), scannerNonce.begin(), scannerNonce.end());
    return Hmac(password, m);
}

bool SameMac(const uint8_t* a, const uint8_t* b) { return CRYPTO_memcmp(a, b, wifiwire::kMacSize) == 0; }

} // namespace qv::platform::wifiauth
