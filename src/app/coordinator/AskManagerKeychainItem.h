// Whether a scanner password is stored in the keychain (IsManagerKeychainItemExist), asked
// on a worker thread: the keychain may wait for the user (a locked keyring, a slow service),
// and the main thread waits for it only briefly, so an answer that comes late would read as
// "none" there.
#pragma once

#include <functional>

class QObject;

namespace qv::app {

// answer(exists) runs on the main thread once the keychain has answered; not at all when
// context is gone by then.
void AskManagerKeychainItem(QObject* context, std::function<void(bool exists)> answer);

} // namespace qv::app
