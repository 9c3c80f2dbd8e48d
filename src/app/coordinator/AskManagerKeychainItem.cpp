/*
 * Hands the blocking keychain query to the worker pool and passes its result to the caller's
 * answer function.
 */
#include "app/coordinator/AskManagerKeychainItem.h"

#include "app/coordinator/AnswerOffMainThread.h"
#include "core/keychain/ScannerPasswords.h"

namespace qv::app {

void AskManagerKeychainItem(QObject* context, std::function<void(bool exists)> answer)
{
    AnswerOffMainThread(context, [] { return IsManagerKeychainItemExist(); }, std::move(answer));
}

} // namespace qv::app
