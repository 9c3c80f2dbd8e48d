/*
 * Turns text into three-character decimal groups and back by adding or subtracting a key character
 * and an offset at each position. ScrambleText and UnscrambleText size a buffer and call
 * Encription or Decryption, which work on zero-terminated strings. Decryption decodes the first
 * group itself and leaves the other groups and the terminator to CmnDecryption. Both directions
 * need the same key and offset, and a key at least as long as the clear text, since the key is not
 * repeated.
 */
#include "core/product/TextScrambler.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ResultCodes.h"
#include "core/product/ProductPlists.h"

namespace qv {
namespace {

// Built-in defaults, overridable by the product's Manager.plist so that a deployment
// can replace them; texts scrambled with other keys cannot be read back.
constexpr const char* kDefaultSerialKey = "QuorVaneKey QuorVaneKey QuorVaneKey";
constexpr const char* kDefaultWifiKey =
    "WifiSetupPassPhraseWifiSetupPassPhraseWifiSetupPassPhraseWifiSetupPassPhrase";

std::string KeyFromManagerPlist(const char* name, const char* fallback)
{
    platform::PlistValue plist;
    if (ReadManagerConfigPlist(plist)) {
        const platform::PlistValue* v = plist.find(name);
        // An empty configured key falls back too; with it, any non-empty text would be refused.
        if (v && v->string() && !v->string()->empty())
            return *v->string();
    }
    return fallback;
}

int GroupValue(const char* p)
{
    // "%03d" of a negative byte sum is "-89" or "-05": three characters either way.
    char group[4] = {p[0], p[1], p[2], 0};
    // Stays 0 when the group does not begin with a number.
    int v = 0;
    std::sscanf(group, "%d", &v);
    return v;
}

bool IsGroup(const char* p)
{
    // The tests stop at the first zero, so nothing behind the terminator is read.
    return p[0] && p[1] && p[2];
}

} // namespace

std::string SerialNumberScrambleKey()
{
    return KeyFromManagerPlist("SerialNumberScrambleKey", kDefaultSerialKey);
}

std::string WifiPasswordScrambleKey()
{
    return KeyFromManagerPlist("WifiPasswordScrambleKey", kDefaultWifiKey);
}

int Encription(const char* clear, char* out, size_t outSize, const char* key, int offset)
{
    if (!out || outSize == 0)
        return kParamErr;
    out[0] = 0;
    if (!clear || !key)
        return kParamErr;
    size_t n = std::strlen(clear);
    // Each clear character needs its own key character and three output digits.
    if (n > std::strlen(key) || outSize < 3 * n + 1)
        return kParamErr;
    for (size_t i = 0; i < n; ++i) {
        // With offset 7, 'A' (65) under key character 'k' (107) gives 179, stored as "179";
        // reading back, 179 - 107 - 7 is 65. Signed bytes let a character above 127 count as
        // negative: byte 0xE9 (-23) under 'k' gives 91, stored as "091".
        int v = static_cast<signed char>(clear[i]) + static_cast<signed char>(key[i]) + offset;
        char group[8];
        int len = std::snprintf(group, sizeof group, "%03d", v);
        if (len != 3) { // only a sum below -99 can, with a key of bytes above 127
            // Groups already written are dropped, so a refusal leaves an empty string.
            out[0] = 0;
            return kParamErr;
        }
        std::memcpy(out + 3 * i, group, 3);
    }
    out[3 * n] = 0;
    return 0;
}

int CmnDecryption(const char* scrambled, char* out, size_t outSize, const char* key, int offset)
{
    if (!scrambled || !out || !key || outSize == 0)
        return kParamErr;
    size_t keyLen = std::strlen(key);
    size_t groups = 0;
    while (IsGroup(scrambled + 3 * groups))
        ++groups;
    // With no group or one, the terminator goes to out[1], behind the character that Decryption
    // owns. Seven input characters make two groups, the seventh is ignored, and out needs three
    // bytes.
    size_t end = groups < 1 ? 1 : groups; // the first group is Decryption's
    if (groups > keyLen || outSize < end + 1) {
        out[0] = 0;
        return kParamErr;
    }
    for (size_t i = 1; i < groups; ++i)
        out[i] = static_cast<char>(GroupValue(scrambled + 3 * i) - static_cast<signed char>(key[i]) - offset);
    out[end] = 0;
    return 0;
}

int Decryption(const char* scrambled, char* out, size_t outSize, const char* key, int offset)
{
    if (!out || outSize == 0)
        return kParamErr;
    out[0] = 0;
    if (!scrambled || !key)
        return kParamErr;
    // Fewer than three characters decode to the empty text and count as success, even with an
    // empty key.
    if (!IsGroup(scrambled))
        return 0;
    if (!*key || outSize < 2)
        return kParamErr;
    // Set before the call, since CmnDecryption leaves out[0] alone on success but clears it when
    // it refuses for length.
    out[0] = static_cast<char>(GroupValue(scrambled) - static_cast<signed char>(key[0]) - offset);
    int rc = CmnDecryption(scrambled, out, outSize, key, offset);
    if (rc != 0)
        out[0] = 0;
    return rc;
}

bool ScrambleText(const std::string& clear, const std::string& key, std::string& out)
{
    std::vector<char> buf(3 * clear.size() + 1);
    if (Encription(clear.c_str(), buf.data(), buf.size(), key.c_str(), kScrambleOffset) != 0)
        return false;
    // Assigned only after success, so a refusal leaves the caller's string as it was.
    out.assign(buf.data());
    return true;
}

bool UnscrambleText(const std::string& scrambled, const std::string& key, std::string& out)
{
    // Nine characters need 3 + 1 bytes. Below three characters the buffer is a single byte, which
    // is enough because Decryption returns before its two-byte check.
    std::vector<char> buf(scrambled.size() / 3 + 1);
    if (Decryption(scrambled.c_str(), buf.data(), buf.size(), key.c_str(), kScrambleOffset) != 0)
        return false;
    out.assign(buf.data());
    return true;
}

} // namespace qv
