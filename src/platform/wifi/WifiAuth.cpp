// scrypt through libcrypto's EVP_KDF, HMAC-SHA256 for proofs and session keys, AES-256-GCM for frames.
#include "platform/wifi/WifiAuth.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::platform::wifiauth {

namespace {

// Cost alone sets the work because r and p are fixed; changing either would give a different key
// for the same password, so kept keys would stop matching.
constexpr uint32_t kScryptR = 8;
constexpr uint32_t kScryptP = 1;

// HMAC writes the full 32 bytes of SHA-256 into out, so Mac must not be shorter than that.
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

// RAND_bytes returns 1 only on success, and after false the nonce must not be used.
bool MakeNonce(Nonce* out) { return RAND_bytes(out->data(), int(out->size())) == 1; }

bool DeriveKey(std::string_view password, const uint8_t mac[6], uint8_t cost, Key* out)
{
    // Checked before the shift below, because N and the memory used double with each step of cost:
    // 14 gives N = 16384, 18 gives 262144.
    if (cost < kMinCost || cost > kMaxCost)
        return false;
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference to the algorithm, so this one can go at once; freeing
    // null does nothing.
    EVP_KDF_free(kdf);
    if (!ctx)
        return false;
    // An empty password is valid (a scanner without one); libcrypto wants a pointer all the same.
    static const char kEmpty = 0;
    uint64_t n = uint64_t(1) << cost;
    uint32_t r = kScryptR, p = kScryptP;
    // scrypt's main table takes 128 * r * N bytes, and libcrypto refuses to run above this limit.
    // Using 129 and an extra 1 MiB leaves room for the smaller buffers: at cost 18 the table is
    // 256 MiB and the limit 259 MiB.
    uint64_t maxMemory = 129 * uint64_t(r) * n + (uint64_t(1) << 20);
    // The array stores pointers to n, r, p and maxMemory, so these locals must outlive the derive
    // call.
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
    // The fields after the label have fixed widths, so they need no separators. Both ends must
    // build the same bytes in the same order or the proofs differ.
    std::vector<uint8_t> m;
    Append(m, label);
    Append(m, first);
    Append(m, second);
    wifiwire::PutBe64(m, hostId);
    m.push_back(last);
    return Hmac(key, m);
}

} // namespace

// The result depends only on the key and the password, so it can be kept and compared later. Its
// own label keeps it distinct from the handshake proofs made under the same key.
Mac PasswordCheck(const Key& key, std::string_view password)
{
    std::vector<uint8_t> m;
    Append(m, "QVW2 password");
    Append(m, password);
    const Mac check = Hmac(key, m);
    Wipe(m.data(), m.size());
    return check;
}

// Each proof puts the other side's nonce first and has its own label, so a scanner's proof cannot
// be sent back as a host's.
Mac ScannerProof(const Key& key, const Nonce& hostNonce, const Nonce& scannerNonce, uint64_t hostId, uint8_t channel)
{
    return Proof(key, "QVW2 scanner", hostNonce, scannerNonce, hostId, channel);
}

Mac HostProof(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, uint64_t hostId, uint8_t op)
{
    return Proof(key, "QVW2 host", scannerNonce, hostNonce, hostId, op);
}

// Both ends pass the nonces in the same order and differ only in host. The fresh nonces give each
// connection new keys, which is why both frame counts can start at 0.
FrameAuth SessionAuth(const Key& key, const Nonce& scannerNonce, const Nonce& hostNonce, bool host, uint8_t version)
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
    // The host's send key is the scanner's receive key and the reverse; swapping one side alone
    // would make every frame fail to open.
    a.sendKey = host ? toScanner : toHost;
    a.receiveKey = host ? toHost : toScanner;
    a.version = version;
    a.on = true;
    return a;
}

namespace {

// A nonce is unique per key: the part and the frame's count; each direction has its own key.
bool Crypt(bool seal, const Key& key, uint64_t count, SealPart part, std::span<const uint8_t> extra,
           std::span<uint8_t> bytes, uint8_t tag[kSealTagSize])
{
    // Byte 0 is the part, bytes 1 to 3 stay zero and bytes 4 to 11 hold the count, big-endian.
    // Payload 258 gives 01 00 00 00 00 00 00 00 00 00 01 02.
    uint8_t iv[12] = {uint8_t(part)};
    for (int i = 0; i < 8; ++i)
        iv[4 + i] = uint8_t(count >> (56 - 8 * i));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int length = 0;
    bool ok = (seal ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv)
                    : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv)) == 1;
    // A null output makes the update authenticate extra without encrypting it; GCM needs this
    // before the first data byte.
    if (ok && !extra.empty())
        ok = (seal ? EVP_EncryptUpdate(ctx, nullptr, &length, extra.data(), int(extra.size()))
                   : EVP_DecryptUpdate(ctx, nullptr, &length, extra.data(), int(extra.size()))) == 1;
    // In slices: an image answer is larger than an int counts.
    constexpr size_t kSlice = size_t(1) << 30;
    // Works in place. With empty bytes the loop is skipped and the tag covers extra alone.
    for (size_t at = 0; ok && at < bytes.size(); at += kSlice) {
        const int n = int(std::min(kSlice, bytes.size() - at));
        ok = (seal ? EVP_EncryptUpdate(ctx, bytes.data() + at, &length, bytes.data() + at, n)
                   : EVP_DecryptUpdate(ctx, bytes.data() + at, &length, bytes.data() + at, n)) == 1;
    }
    // The tag exists only after the final call when sealing, but must be set before it when
    // opening, since that call does the comparison. Opening has by then already overwritten bytes
    // with unproven plaintext.
    if (seal) {
        ok = ok && EVP_EncryptFinal_ex(ctx, nullptr, &length) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kSealTagSize), tag) == 1;
    } else {
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kSealTagSize), tag) == 1 &&
             EVP_DecryptFinal_ex(ctx, nullptr, &length) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

} // namespace

bool Seal(const Key& key, uint64_t count, SealPart part, std::span<const uint8_t> extra, std::span<uint8_t> bytes,
          uint8_t tag[kSealTagSize])
{
    return Crypt(true, key, count, part, extra, bytes, tag);
}

bool Open(const Key& key, uint64_t count, SealPart part, std::span<const uint8_t> extra, std::span<uint8_t> bytes,
          const uint8_t tag[kSealTagSize])
{
    // Crypt takes a writable tag because sealing fills it, so opening hands it a copy of the
    // caller's const one.
    uint8_t copy[kSealTagSize];
    std::memcpy(copy, tag, sizeof copy);
    return Crypt(false, key, count, part, extra, bytes, copy);
}

// Both pointers must have kMacSize readable bytes.
bool SameMac(const uint8_t* a, const uint8_t* b) { return CRYPTO_memcmp(a, b, wifiwire::kMacSize) == 0; }

// Unlike a plain memset before a free, OPENSSL_cleanse is not optimised away.
void Wipe(void* bytes, size_t size) { OPENSSL_cleanse(bytes, size); }

} // namespace qv::platform::wifiauth
