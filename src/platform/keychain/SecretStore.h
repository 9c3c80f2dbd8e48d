// Generic password items in the user's Secret Service (libsecret): each item has a label,
// an account and a description as searchable attributes, the label also as its display
// label, and the password as its secret. Without a reachable Secret Service every call
// answers kErrSecNotAvailable; nothing is ever kept anywhere else. A call can wait for as
// long as the desktop's keyring prompts the user: the application makes them on the keychain's
// own thread (core/keychain/KeychainThread.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

inline constexpr int kErrSecNotAvailable = -25291;       // no Secret Service
inline constexpr int kErrSecItemNotFound = -25300;
inline constexpr int kErrSecInteractionNotAllowed = -25308; // the collection is locked
inline constexpr int kErrSecUserCanceled = -128;
inline constexpr int kErrSecParam = -50;

// Attributes to match; an unset one matches anything.
struct SecretAttributes {
    std::optional<std::string> label;
    std::optional<std::string> account;
    std::optional<std::string> description;
};

struct SecretItemInfo {
    std::string label;
    std::string account;
    std::string description;
};

// Every item matching all set attributes; 0 (possibly none) or an error.
int SecretFindItems(const SecretAttributes& match, std::vector<SecretItemInfo>& out);
// The password of the first matching item; kErrSecItemNotFound when none.
int SecretReadPassword(const SecretAttributes& match, std::string& password);
// Sets the password of the first matching item; kErrSecItemNotFound when none.
int SecretUpdatePassword(const SecretAttributes& match, const std::string& password);
// Adds an item to the default collection.
int SecretAddItem(const SecretItemInfo& item, const std::string& password);
// Deletes the first matching item; kErrSecItemNotFound when none.
int SecretDeleteItem(const SecretAttributes& match);
// true: the call that waits now ends (kErrSecUserCanceled) and every later one fails at once;
// a call at the keyring's unlock prompt stops waiting for the user's answer, and the prompt
// is left up for the user (never dismissed). false: calls are made again.
void SecretCancelCalls(bool cancel);
// True when a Secret Service answers on the session bus.
bool SecretServiceAvailable();

} // namespace qv::platform
