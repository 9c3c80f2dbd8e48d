// The reversible text scrambler with which device serial numbers are stored and the
// set-up wizard's Wi-Fi password is read: three decimal digits per clear character, each
// the character plus the key character at its position plus an offset (signed bytes).
// The keys are secrets: they come from the product's Manager.plist when set there and are
// never logged. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// The offset both keys are used with.
inline constexpr int kScrambleOffset = 7;

// The key for device serial numbers (35 characters by default).
std::string SerialNumberScrambleKey();
// The key for the set-up wizard's Wi-Fi password (76 characters by default).
std::string WifiPasswordScrambleKey();

// Writes the scrambled form of clear into out (three bytes per character and a zero).
// -50, with out emptied when it has room, for a null argument, a clear text longer than
// the key or an output of fewer than 3 × length + 1 bytes; else 0.
int Encription(const char* clear, char* out, size_t outSize, const char* key, int offset);
// Writes the clear text of scrambled into out, stopping at the first incomplete group.
// -50 (out emptied) for a null argument, more groups than key characters or an output of
// fewer than groups + 1 bytes; else 0.
int Decryption(const char* scrambled, char* out, size_t outSize, const char* key, int offset);
// The groups from the second on (index 1 onward) of Decryption: writes out[1..] and the
// terminating zero; 0, or -50 as Decryption.
int CmnDecryption(const char* scrambled, char* out, size_t outSize, const char* key, int offset);

// String forms over the same functions; false when the call above refuses.
bool ScrambleText(const std::string& clear, const std::string& key, std::string& out);
bool UnscrambleText(const std::string& scrambled, const std::string& key, std::string& out);

} // namespace qv
