// A scanner's kept key as the keychain holds it: text of the cost, the key and the password
// check, in hex. Plain functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/wifi/WifiRecords.h"

namespace qv::platform {

std::string KeptKeyText(const QvWifiScannerKey& key);
// False, with *key untouched, for text of another length or with other than hex digits.
bool ParseKeptKey(const std::string& text, QvWifiScannerKey* key);
// Whether the kept key came from this password.
bool KeyServesPassword(const QvWifiScannerKey& key, std::string_view password);

} // namespace qv::platform
