// scrypt through libcrypto's EVP_KDF, HMAC-SHA256 for proofs and tags.
#include "platform/wifi/WifiAuth.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <vector>

namespace qv::platform::wifiauth {

namespace {

constexpr uint32_t kScryptR = 8;
constexpr uint32_t kScryptP = 1;

Mac Hmac(std::span<const uint8_t> key, std::span<const uint8_t> message)
{
    Mac out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), message.data(), message.size(), out.data(), &length);
    return out;
}

void Append(std::vector<uint8_t>& m, std::string_view label) { m.insert(m.end(), label.begin(), label.end()); }
void Append(std::vector<uint8_t>& m, std::span<const uint8_t> bytes) { m.insert(m.end(), bytes.begin(), bytes.end()); }

} // namespace

bool MakeNonce(Nonce* out) { return RAND_bytes(out->data(), int(out->size())) == 1; }

bool DeriveKey(std::string_view password, const uint8_t mac[6], uint8_t cost, Key* out)
{
    if (cost < kMinCost || cost > kMaxCost)
        return false;
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    EVP_KDF_free(kdf);
    if (!ctx)
        return false;
    // An empty password is valid (a scanner without one); libcrypto wants a pointer all the same.
    static const char kEmpty = 0;
    uint64_t n = uint64_t(1) << cost;
    uint32_t r = kScryptR, p = kScryptP;
    uint64_t maxMemory = 129 * uint64_t(r) * n + (uint64_t(1) << 20);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          const_cast<char*>(password.empty() ? &kEmpty : password.data()),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(mac), 6),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, out->data(), out->size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

namespace {

// label ‖ first nonce ‖ second nonce ‖ host id ‖ one byte, under the key.
Mac Proof(const Key& key, std::string_view label, const Nonce& first, const Nonce& second, uint64_t hostId,
          uint8_t last)
{
    std::vector<uint8_t> m;
    Append(m, label);
    Append(m, first);
    Append(m, second);
    wifiwire::PutBe64(m, hostId);
    m.push_back(last);
    return Hmac(key, m);
}

} // namespace

Mac ScannerProof(const Key& key, const Nonce& hostNonce, const Nonce& scannerNonce, uint64_t hostId, uint8_t channel)
{
    return Proof(key, "QVW2 scanner", hostNonce, scannerNonce, hostId, channel);
}

Mac HostProof(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, uint64_t hostId, uint8_t op)
{
    return Proof(key, "QVW2 host", scannerNonce, hostNonce, hostId, op);
}

FrameAuth SessionAuth(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, bool host)
{
    auto direction = [&](std::string_view label) {
        std::vector<uint8_t> m;
        Append(m, label);
        Append(m, scannerNonce);
        Append(m, hostNonce);
        return Hmac(key, m);
    };
    const Mac toScanner = direction("QVW2 host to scanner");
    const Mac toHost = direction("QVW2 scanner to host");
    FrameAuth a;
    a.sendKey = host ? toScanner : toHost;
    a.receiveKey = host ? toHost : toScanner;
    a.on = true;
    return a;
}

Mac FrameTag(const Key& key, uint64_t count, std::span<const uint8_t> header, std::span<const uint8_t> payload)
{
    // Streamed: an image answer is tagged where it lies, never copied.
    Mac out{};
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac);
    if (!ctx)
        return out; // all zero: never equal to a real tag
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    std::vector<uint8_t> counter;
    wifiwire::PutBe64(counter, count);
    size_t length = 0;
    if (EVP_MAC_init(ctx, key.data(), key.size(), params) != 1 || EVP_MAC_update(ctx, counter.data(), 8) != 1 ||
        EVP_MAC_update(ctx, header.data(), header.size()) != 1 ||
        (!payload.empty() && EVP_MAC_update(ctx, payload.data(), payload.size()) != 1) ||
        EVP_MAC_final(ctx, out.data(), &length, out.size()) != 1)
        out.fill(0);
    EVP_MAC_CTX_free(ctx);
    return out;
}

bool SameMac(const uint8_t* a, const uint8_t* b) { return CRYPTO_memcmp(a, b, wifiwire::kMacSize) == 0; }

void Wipe(void* bytes, size_t size) { OPENSSL_cleanse(bytes, size); }

} // namespace qv::platform::wifiauth
