// The rules of the Wi-Fi password and address sheets, apart from any widget: which password
// a scanner can take, which typed address is one, the address written from its four numbers,
// and which characters the address field lets in. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::ui {

// 1 to 16 printable ASCII characters once blanks and line ends at both ends are dropped.
bool IsValidWifiPassword(const std::optional<std::string>& text);

// An IPv4 address of a scanner: at most 15 characters, four parts split at "." read from
// their leading digits (an empty part reads 0), first 1..223, middle 0..255, last 1..255.
// The answer is the address written from the four numbers ("10..0.01" gives "10.0.0.1"),
// which is what the finder and the settings take; nullopt for any other text.
std::optional<std::string> CheckWifiAddress(const std::optional<std::string>& text);

// The characters an edit of the address field may insert: "." and digits, and for IPv6 ":"
// and hexadecimal letters too.
bool WifiAddressCharactersAllowed(std::u16string_view inserted, bool ipv6);

} // namespace qv::ui
