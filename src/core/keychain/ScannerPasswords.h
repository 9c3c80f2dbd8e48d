// The Wi-Fi scanners' passwords in the user's keychain (the Secret Service): one generic
// password item per scanner, labelled and accounted by the scanner's MAC address, with
// the description "Quorvane Manager Password". copyPassword's reads are cached for the life
// of the process so the keychain asks the user at most once per scanner; the cache holds one
// copy of each password and wipes it when it is replaced, deleted, forgotten or emptied. The
// Wi-Fi connects read with readPassword, which caches nothing. Any thread: every call
// is made on the keychain's own thread (KeychainThread.h); on the application's main thread
// (BoundKeychainWaitsOfThisThread) a call the keychain does not answer within the stall
// budget (it asks the user for a password) answers kKeychainPending and is made later, in
// order, and the answered handler follows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keychain/SecretStore.h"

namespace qv {

inline constexpr const char* kKeychainItemDescription = "Quorvane Manager Password";
// The item that keeps a scanner's derived key beside its password (same label and account).
inline constexpr const char* kKeychainKeyDescription = "Quorvane Manager Scanner Key";
inline constexpr int kKeychainNoItem = -19;     // copyPassword: no item for the scanner
inline constexpr int kKeychainNoMemory = -108;  // the password is no UTF-8 text
// Not answered yet: the keychain waits for the user. A read answers nothing; a write is made
// once the keychain answers.
inline constexpr int kKeychainPending = -25320;

// Stores or replaces the password; a success also replaces the cached password, if one is
// cached (a password not cached is not cached by its store).
// -50 for a null argument.
int savePassword(const std::string* password, const std::string* label, const std::string* account);
int savePassword10_7(const std::string* password, const std::string* label, const std::string* account);
// savePassword with no thread waiting for it: answer runs on the keychain's thread with its
// result once it is made. false when the keychain is shut (nothing is stored, answer does not
// run).
bool savePasswordLater(const std::string& password, const std::string& label, const std::string& account,
                       std::function<void(int)> answer);
// The cached password, else the keychain's (then cached). -19 when no item exists,
// -108 when its data is no UTF-8 text, -50 for a null argument.
int copyPassword(std::string* password, const std::string* label, const std::string* account);
// copyPassword's answer without caching a password read from the keychain: a password wanted
// only to prove the key at a handshake is read, used and wiped by its caller, and leaves no
// copy behind while no scanner is connected with it. A cached password is answered as well.
int readPassword(std::string* password, const std::string* label, const std::string* account);
// Wipes the cached password of the item, if any: its scanner is no longer connected.
void forgetCachedPassword(const std::string& label, const std::string& account);
// Whether the cache holds password for the item of label and account; the keychain is not
// asked and no copy of the cached password is made.
bool isCachedPassword(const std::string& label, const std::string& account, std::string_view password);
// The key kept for the scanner (the Wi-Fi layer's text), or kKeychainNoItem. Deleting the
// scanner's password deletes it, and so does saving another password than the one it came
// from: a key serves only that one. Kept in memory for the life of the process (wiped when
// replaced or emptied), and read with the scanner's password: on the main thread a key not
// known yet answers kKeychainPending at once, and is read meanwhile for a later look-up.
int copyScannerKey(std::string* key, const std::string& account);
// On the main thread the key is kept later, in order (kKeychainPending at once).
int saveScannerKey(const std::string& key, const std::string& account);
// Deletes the first matching item and its cache entry; -50 for a null argument or when no
// item matches; the keychain's error when the deletion fails (the cache is then kept).
int deletePassword(const std::string* label, const std::string* account);
// True when any item with the system's description exists.
bool IsManagerKeychainItemExist();
// Every item matching all given attributes; empty when none or the search fails.
std::vector<platform::SecretItemInfo> getKeychainItem(const platform::SecretAttributes& attributes);
// The same search with no thread waiting for it: answer runs on the keychain's thread once
// the keychain answered, with nothing when the search failed. false when the keychain is shut
// (answer does not run).
bool getKeychainItemLater(const platform::SecretAttributes& attributes,
                          std::function<void(std::optional<std::vector<platform::SecretItemInfo>>)> answer);

// Empties the password and key caches (the application delegate's start and end).
void ResetScannerPasswordCache();
// Runs on the keychain's thread each time a call answered kKeychainPending has been made:
// what waits for the keychain can ask again.
void SetKeychainAnsweredHandler(std::function<void()> handler);
// The application's end: a call waiting on the keychain (or its prompt) ends and the queued
// ones are dropped (answering kErrSecNotAvailable), and so is every later call until
// StartKeychain. Returns within a bounded while even when the keychain never lets its call end.
void StopKeychain();
// The application's start: calls are made again after a StopKeychain.
void StartKeychain();
// The calling thread (the main one) waits for the keychain within its stall budget only.
// false: it waits for the answer again.
void BoundKeychainWaitsOfThisThread(bool bound = true);

} // namespace qv
