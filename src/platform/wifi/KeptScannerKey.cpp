/*
 * Converts a scanner key record to fixed-length lower-case hex and back, and checks a password
 * against a record without deriving the key again. Writer and parser share one layout, cost byte,
 * key, password check, so both must change together.
 */
#include "platform/wifi/KeptScannerKey.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/wifi/WifiAuth.h"

namespace qv::platform {

std::string KeptKeyText(const QvWifiScannerKey& k)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * (1 + k.key.size() + k.passwordCheck.size()));
    auto put = [&](uint8_t b) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    };
    put(k.cost);
    for (uint8_t b : k.key)
        put(b);
    for (uint8_t b : k.passwordCheck)
        put(b);
    return text;
}

bool ParseKeptKey(const std::string& text, QvWifiScannerKey* k)
{
    if (text.size() != 2 * (1 + k->key.size() + k->passwordCheck.size()))
        return false;
    // Upper-case digits give -1 and fail the parse; KeptKeyText writes lower case.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::vector<uint8_t> bytes;
    // Reserved in full so that growth never reallocates and leaves key bytes in freed memory, out
    // of the wipes' reach.
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            ::explicit_bzero(bytes.data(), bytes.size());
            return false;
        }
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    // The cost's range is not checked here; reserveScanner takes 0 as no kept key.
    k->cost = bytes[0];
    std::copy(bytes.begin() + 1, bytes.begin() + 1 + long(k->key.size()), k->key.begin());
    std::copy(bytes.begin() + 1 + long(k->key.size()), bytes.end(), k->passwordCheck.begin());
    ::explicit_bzero(bytes.data(), bytes.size());
    return true;
}

bool KeyServesPassword(const QvWifiScannerKey& k, std::string_view password)
{
    // Recomputed from the kept key, so a match lets reserveScanner skip the derivation.
    const wifiauth::Mac check = wifiauth::PasswordCheck(k.key, password);
    return wifiauth::SameMac(check.data(), k.passwordCheck.data());
}

} // namespace qv::platform
