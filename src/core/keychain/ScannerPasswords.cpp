#include "core/keychain/ScannerPasswords.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <string.h>

#include "core/ResultCodes.h"
#include "core/keychain/KeychainThread.h"
#include "core/keychain/SecretBuffer.h"
#include "core/log/ConsoleLog.h"
#include "platform/wifi/KeptScannerKey.h"

namespace qv {
namespace {

// A kept key's text; wiped whenever it is let go.
class KeyText {
public:
    KeyText() = default;
    explicit KeyText(const std::string& text) : m_text(text) {}
    KeyText(const KeyText& other) : m_text(other.m_text) {}
    KeyText& operator=(const KeyText& other)
    {
        if (this != &other) {
            Wipe();
            m_text = other.m_text;
        }
        return *this;
    }
    ~KeyText() { Wipe(); }
    const std::string& text() const { return m_text; }

private:
    void Wipe() { ::explicit_bzero(m_text.data(), m_text.size()); }
    std::string m_text;
};

struct PasswordCache {
    std::mutex mutex;
    // g_dictScannerPasswords; guarded by mutex. Entries wipe themselves when replaced, erased
    // or destroyed with the map.
    std::map<std::string, SecretBuffer> passwords;
    // The scanners' kept keys by account as the keychain last told (empty: none kept); no
    // entry: not known. Guarded by mutex; entries wipe themselves as the passwords do.
    std::map<std::string, KeyText> keys;
};

// Never destroyed: a keychain call left behind at the end (StopKeychain) may still come back
// to it while the process exits.
PasswordCache& Cache()
{
    static PasswordCache* c = new PasswordCache;
    return *c;
}

std::string CacheKey(const std::string& label, const std::string& account)
{
    return label + "&" + account;
}

platform::SecretAttributes ItemAttributes(const std::string& label, const std::string& account)
{
    return {label, account, std::string(kKeychainItemDescription)};
}

bool IsUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        if (n == 99 || i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n + 1;
    }
    return true;
}

// A password too long for any scanner is not kept: the next read asks the keychain again.
void Remember(const std::string& key, const std::string& password)
{
    auto& cache = Cache().passwords;
    if (password.size() > SecretBuffer::kCapacity) {
        cache.erase(key);
        return;
    }
    cache[key].assign(password);
}

// What the keychain told of account's kept key: text (empty for none), or nothing known.
void RememberKey(const std::string& account, const std::string* text)
{
    std::lock_guard lock(Cache().mutex);
    if (text)
        Cache().keys[account] = KeyText(*text);
    else
        Cache().keys.erase(account);
}

// The kept key goes with a new password; the one it came from keeps it, so a password stored
// right after the connection that proved it leaves the key just kept.
void DropKeyUnlessItServes(const std::string& label, const std::string& account, const std::string& password)
{
    const platform::SecretAttributes attrs{label, account, kKeychainKeyDescription};
    std::string text;
    platform::QvWifiScannerKey kept;
    const bool serves = platform::SecretReadPassword(attrs, text) == 0 && platform::ParseKeptKey(text, &kept) &&
                        platform::KeyServesPassword(kept, password);
    ::explicit_bzero(kept.key.data(), kept.key.size());
    if (label == account) {
        if (serves) {
            RememberKey(account, &text);
        } else {
            const int rc = platform::SecretDeleteItem(attrs);
            const std::string none;
            RememberKey(account, rc == 0 || rc == platform::kErrSecItemNotFound ? &none : nullptr);
        }
    } else if (!serves) {
        platform::SecretDeleteItem(attrs);
    }
    ::explicit_bzero(text.data(), text.size());
}

// The kept key from memory: 0, kKeychainNoItem, or kKeychainPending when not known.
int CachedScannerKey(std::string* key, const std::string& account)
{
    std::lock_guard lock(Cache().mutex);
    auto it = Cache().keys.find(account);
    if (it == Cache().keys.end())
        return kKeychainPending;
    if (it->second.text().empty())
        return kKeychainNoItem;
    key->assign(it->second.text());
    return 0;
}

int CopyScannerKeyNow(std::string* key, const std::string& account)
{
    const int rc = platform::SecretReadPassword({account, account, kKeychainKeyDescription}, *key);
    if (rc == 0 || rc == platform::kErrSecItemNotFound) {
        const std::string none;
        RememberKey(account, rc == 0 ? key : &none);
    }
    return rc == platform::kErrSecItemNotFound ? kKeychainNoItem : rc;
}

// What a call on the keychain's thread answers; the code before the call is made.
struct Answer {
    int rc = kKeychainPending;
};

// Runs call on the keychain's thread and answers its code, or kKeychainPending when the
// keychain has not answered within the caller's wait (the call then runs later), or
// kErrSecNotAvailable when the keychain is shut.
int OnKeychain(std::function<int()> call, bool canWaitInLine, bool waitOnMainThread = true)
{
    auto answer = std::make_shared<Answer>();
    switch (KeychainThread::Instance().Run([answer, call = std::move(call)] { answer->rc = call(); }, canWaitInLine,
                                           waitOnMainThread)) {
    case KeychainThread::Outcome::Done:
        return answer->rc;
    case KeychainThread::Outcome::Pending:
        return kKeychainPending;
    case KeychainThread::Outcome::Stopped:
        break;
    }
    return platform::kErrSecNotAvailable;
}

// A copy of a secret for a call that may run later; wiped when the call is done with it.
std::shared_ptr<std::string> SecretCopy(const std::string& secret)
{
    return std::shared_ptr<std::string>(new std::string(secret), [](std::string* s) {
        ::explicit_bzero(s->data(), s->size());
        delete s;
    });
}

int SavePasswordNow(const std::string* password, const std::string* label, const std::string* account)
{
    int rc = 0;
    if (!password || !label || !account) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "savePassword_keychain username or password is nil");
        rc = kParamErr;
    } else {
        auto attrs = ItemAttributes(*label, *account);
        std::vector<platform::SecretItemInfo> found;
        rc = platform::SecretFindItems(attrs, found);
        if (rc == 0 && !found.empty()) {
            rc = platform::SecretUpdatePassword(attrs, *password);
        } else {
            ConsoleLogPrint(__LINE__, __FILE__, __func__, 0,
                ("savePassword_err = " + std::to_string(rc == 0 ? platform::kErrSecItemNotFound : rc)).c_str());
            if (rc == 0 || rc == platform::kErrSecItemNotFound)
                rc = platform::SecretAddItem({*label, *account, kKeychainItemDescription}, *password);
        }
        if (rc == 0) {
            DropKeyUnlessItServes(*label, *account, *password);
            // A later copyPassword must see the new password, not the one read before; a
            // password not cached yet is not cached by its store (no copy stays for a scanner
            // that never connects with it).
            std::lock_guard lock(Cache().mutex);
            if (Cache().passwords.count(CacheKey(*label, *account)))
                Remember(CacheKey(*label, *account), *password);
        }
    }
    ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, ("savePassword_return_err = " + std::to_string(rc)).c_str());
    return rc;
}

// The cached password; false when there is none.
bool CachedPassword(std::string* password, const std::string& key)
{
    std::lock_guard lock(Cache().mutex);
    auto it = Cache().passwords.find(key);
    if (it == Cache().passwords.end())
        return false;
    password->assign(it->second.view());
    return true;
}

int CopyPasswordNow(std::string* password, const std::string* label, const std::string* account, bool remember)
{
    std::string key = CacheKey(*label, *account);
    if (CachedPassword(password, key))
        return 0;
    std::string data;
    int rc = platform::SecretReadPassword(ItemAttributes(*label, *account), data);
    if (rc == platform::kErrSecItemNotFound)
        return kKeychainNoItem;
    if (rc != 0) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, ("QVPCWifiKeyChain, SecKeychainItemCopyContent failed. errCode = [" + std::to_string(rc) + "].").c_str());
        return rc;
    }
    if (!IsUtf8(data)) {
        ::explicit_bzero(data.data(), data.size());
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, ("QVPCWifiKeyChain, create string failed. errCode:[" + std::to_string(kKeychainNoMemory) + "].").c_str());
        return kKeychainNoMemory;
    }
    if (remember) {
        std::lock_guard lock(Cache().mutex);
        Remember(key, data);
    }
    *password = std::move(data);
    // The scanner's connect looks its kept key up next, on the main thread, which does not
    // wait for the keychain: the key comes with its password, for the connect to find it in
    // memory.
    if (*label == *account) {
        std::string kept;
        if (CachedScannerKey(&kept, *account) == kKeychainPending)
            CopyScannerKeyNow(&kept, *account);
        ::explicit_bzero(kept.data(), kept.size());
    }
    return 0;
}

int DeletePasswordNow(const std::string* label, const std::string* account)
{
    int rc = platform::SecretDeleteItem(ItemAttributes(*label, *account));
    if (rc == platform::kErrSecItemNotFound)
        return kParamErr;
    if (rc != 0)
        return rc;
    const int keyRc = platform::SecretDeleteItem({*label, *account, kKeychainKeyDescription});
    if (*label == *account) {
        const std::string none;
        RememberKey(*account, keyRc == 0 || keyRc == platform::kErrSecItemNotFound ? &none : nullptr);
    }
    std::lock_guard lock(Cache().mutex);
    Cache().passwords.erase(CacheKey(*label, *account));
    return 0;
}

int SaveScannerKeyNow(const std::string& key, const std::string& account)
{
    const platform::SecretAttributes attrs{account, account, kKeychainKeyDescription};
    std::vector<platform::SecretItemInfo> found;
    int rc;
    if (platform::SecretFindItems(attrs, found) == 0 && !found.empty())
        rc = platform::SecretUpdatePassword(attrs, key);
    else
        rc = platform::SecretAddItem({account, account, kKeychainKeyDescription}, key);
    // Not kept: what the keychain holds now is not known.
    RememberKey(account, rc == 0 ? &key : nullptr);
    return rc;
}

} // namespace

int savePassword(const std::string* password, const std::string* label, const std::string* account)
{
    // The keychain of every supported platform version takes the modern path.
    return savePassword10_7(password, label, account);
}

int savePassword10_7(const std::string* password, const std::string* label, const std::string* account)
{
    if (!password || !label || !account)
        return SavePasswordNow(password, label, account);
    return OnKeychain([secret = SecretCopy(*password), label = *label, account = *account] {
        return SavePasswordNow(secret.get(), &label, &account);
    }, true);
}

bool savePasswordLater(const std::string& password, const std::string& label, const std::string& account,
                       std::function<void(int)> answer)
{
    return KeychainThread::Instance().Post(
        [secret = SecretCopy(password), label, account, answer = std::move(answer)] {
            const int rc = SavePasswordNow(secret.get(), &label, &account);
            if (answer)
                answer(rc);
        });
}

bool isCachedPassword(const std::string& label, const std::string& account, std::string_view password)
{
    std::lock_guard lock(Cache().mutex);
    auto it = Cache().passwords.find(CacheKey(label, account));
    return it != Cache().passwords.end() && it->second.view() == password;
}

namespace {

int CopyPassword(std::string* password, const std::string* label, const std::string* account, bool remember)
{
    if (!password || !label || !account)
        return kParamErr;
    if (CachedPassword(password, CacheKey(*label, *account)))
        return 0;
    auto read = SecretCopy(std::string());
    const int rc = OnKeychain([read, label = *label, account = *account, remember] {
        return CopyPasswordNow(read.get(), &label, &account, remember);
    }, false);
    if (rc == 0)
        *password = *read;
    return rc;
}

} // namespace

int copyPassword(std::string* password, const std::string* label, const std::string* account)
{
    return CopyPassword(password, label, account, true);
}

int readPassword(std::string* password, const std::string* label, const std::string* account)
{
    return CopyPassword(password, label, account, false);
}

void forgetCachedPassword(const std::string& label, const std::string& account)
{
    std::lock_guard lock(Cache().mutex);
    Cache().passwords.erase(CacheKey(label, account));
}

int deletePassword(const std::string* label, const std::string* account)
{
    if (!label || !account)
        return kParamErr;
    return OnKeychain([label = *label, account = *account] { return DeletePasswordNow(&label, &account); }, true);
}

int copyScannerKey(std::string* key, const std::string& account)
{
    if (!key)
        return kParamErr;
    if (const int rc = CachedScannerKey(key, account); rc != kKeychainPending)
        return rc;
    // The main thread does not wait for the read: it is made meanwhile, and a later look-up
    // finds the key in memory.
    auto read = SecretCopy(std::string());
    const int rc = OnKeychain([read, account] { return CopyScannerKeyNow(read.get(), account); }, false, false);
    if (rc == 0)
        *key = *read;
    return rc;
}

int saveScannerKey(const std::string& key, const std::string& account)
{
    // Nothing waits for the key to be kept: the main thread (a connect) does not wait for it.
    return OnKeychain([secret = SecretCopy(key), account] { return SaveScannerKeyNow(*secret, account); }, true,
                      false);
}

bool IsManagerKeychainItemExist()
{
    platform::SecretAttributes match;
    match.description = kKeychainItemDescription;
    return !getKeychainItem(match).empty();
}

std::vector<platform::SecretItemInfo> getKeychainItem(const platform::SecretAttributes& attributes)
{
    auto items = std::make_shared<std::vector<platform::SecretItemInfo>>();
    const int rc = OnKeychain([items, attributes] { return platform::SecretFindItems(attributes, *items); }, false);
    if (rc == kKeychainPending)
        return {};
    if (rc != 0) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, ("getAllKeychainName, SecKeychainSearchCreateFromAttributes failed. code = [" +
                         std::to_string(rc) + "].").c_str());
        return {};
    }
    return std::move(*items);
}

bool getKeychainItemLater(const platform::SecretAttributes& attributes,
                          std::function<void(std::optional<std::vector<platform::SecretItemInfo>>)> answer)
{
    return KeychainThread::Instance().Post([attributes, answer = std::move(answer)] {
        std::vector<platform::SecretItemInfo> items;
        const int rc = platform::SecretFindItems(attributes, items);
        if (answer)
            answer(rc == 0 ? std::optional(std::move(items)) : std::nullopt);
    });
}

void ResetScannerPasswordCache()
{
    std::lock_guard lock(Cache().mutex);
    Cache().passwords.clear();
    Cache().keys.clear();
}

void SetKeychainAnsweredHandler(std::function<void()> handler)
{
    KeychainThread::Instance().SetAnsweredHandler(std::move(handler));
}

void BoundKeychainWaitsOfThisThread(bool bound)
{
    if (bound)
        KeychainThread::Instance().BoundWaitsOfThisThread(KeychainThread::kMainThreadWait);
    else
        KeychainThread::Instance().UnboundWaits();
}

void StopKeychain()
{
    KeychainThread::Instance().Stop();
}

void StartKeychain()
{
    KeychainThread::Instance().Start();
}


} // namespace qv
