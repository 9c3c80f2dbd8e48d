#include "core/keychain/ScannerPasswords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "support/OwnTime.h"
#include "support/PromptingSecretService.h"
#include "support/RunQueueWaits.h"
#include "support/SilentSecretService.h"

namespace {

using qv::platform::SecretAttributes;

// Runs against the session's Secret Service (the test command starts a private one).
// Every test uses MAC addresses of its own, as the tests run in parallel on one service.
class ScannerPasswords : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::platform::SecretServiceAvailable()) {
            // The test command starts a keyring of its own: there a missing service is a
            // fault, not a reason to skip the checks silently.
            if (const char* required = std::getenv("QV_REQUIRE_SECRET_SERVICE"); required && *required == '1')
                FAIL() << "no Secret Service on the session bus";
            GTEST_SKIP() << "no Secret Service on the session bus";
        }
        qv::ResetScannerPasswordCache();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        unique = std::to_string(::getpid()) + "-" + info->name();
    }
    void TearDown() override
    {
        for (const auto& mac : made)
            while (qv::deletePassword(&mac, &mac) == 0) {
            }
        qv::ResetScannerPasswordCache();
    }
    std::string Mac(const std::string& tail)
    {
        made.push_back("02:00:00:" + unique + ":" + tail);
        return made.back();
    }
    static std::string SecretTool(const std::string& args)
    {
        std::string out;
        FILE* p = ::popen(("secret-tool " + args + " 2>&1").c_str(), "r");
        if (!p)
            return out;
        std::array<char, 256> buf;
        while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
            out.append(buf.data(), n);
        ::pclose(p);
        return out;
    }
    size_t ItemCount(const std::string& mac)
    {
        return qv::getKeychainItem({mac, mac, std::string(qv::kKeychainItemDescription)}).size();
    }
    std::string unique;
    std::vector<std::string> made;
};

TEST_F(ScannerPasswords, SavedItemIsVisibleToOtherToolsAndReadBack)
{
    std::string mac = Mac("aa"), password = "pässword 1";
    ASSERT_EQ(qv::savePassword(&password, &mac, &mac), 0);

    std::string found = SecretTool("search --all account '" + mac + "' description 'Quorvane Manager Password'");
    EXPECT_NE(found.find("label = " + mac), std::string::npos) << found;
    EXPECT_NE(found.find("attribute.label = " + mac), std::string::npos) << found;
    EXPECT_NE(found.find("secret = " + password), std::string::npos) << found;

    qv::ResetScannerPasswordCache();
    std::string read;
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, password);
    EXPECT_TRUE(qv::IsManagerKeychainItemExist());
}

TEST_F(ScannerPasswords, ReplacingKeepsOneItemAndAnswersTheNewPasswordAtOnce)
{
    std::string mac = Mac("bb"), first = "first", second = "second";
    ASSERT_EQ(qv::savePassword(&first, &mac, &mac), 0);
    std::string read;
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, "first");

    ASSERT_EQ(qv::savePassword(&second, &mac, &mac), 0);
    EXPECT_EQ(ItemCount(mac), 1u);
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, "second"); // not the cached "first"
    qv::ResetScannerPasswordCache();
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, "second");
}

TEST_F(ScannerPasswords, ReadsAreCachedPerScanner)
{
    std::string a = Mac("a1"), b = Mac("b1"), pa = "alpha", pb = "beta";
    ASSERT_EQ(qv::savePassword(&pa, &a, &a), 0);
    ASSERT_EQ(qv::savePassword(&pb, &b, &b), 0);
    qv::ResetScannerPasswordCache();
    std::string read;
    ASSERT_EQ(qv::copyPassword(&read, &a, &a), 0);
    // Changed behind the cache's back: the second read does not ask the keychain again.
    ASSERT_EQ(qv::platform::SecretUpdatePassword({a, a, std::string(qv::kKeychainItemDescription)}, "changed"), 0);
    ASSERT_EQ(qv::copyPassword(&read, &a, &a), 0);
    EXPECT_EQ(read, "alpha");
    ASSERT_EQ(qv::copyPassword(&read, &b, &b), 0);
    EXPECT_EQ(read, "beta");
    EXPECT_EQ(ItemCount(a), 1u);
    EXPECT_EQ(ItemCount(b), 1u);
}

// A password read for one connect, or stored, leaves no copy in the cache; one cached is
// replaced by a store, and forgotten once its scanner is no longer connected.
TEST_F(ScannerPasswords, ReadsForAConnectAndStoresLeaveTheCacheAlone)
{
    std::string mac = Mac("e1"), first = "first", second = "second";
    ASSERT_EQ(qv::savePassword(&first, &mac, &mac), 0);
    EXPECT_FALSE(qv::isCachedPassword(mac, mac, first)) << "a store cached the password";
    std::string read;
    ASSERT_EQ(qv::readPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, first);
    EXPECT_FALSE(qv::isCachedPassword(mac, mac, first)) << "a read for a connect cached the password";
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    EXPECT_TRUE(qv::isCachedPassword(mac, mac, first));
    ASSERT_EQ(qv::savePassword(&second, &mac, &mac), 0);
    EXPECT_TRUE(qv::isCachedPassword(mac, mac, second)) << "the cached password was not replaced";
    qv::forgetCachedPassword(mac, mac);
    EXPECT_FALSE(qv::isCachedPassword(mac, mac, second));
    ASSERT_EQ(qv::readPassword(&read, &mac, &mac), 0);
    EXPECT_EQ(read, second);
}

TEST_F(ScannerPasswords, DeleteAndMissingItems)
{
    std::string mac = Mac("cc"), other = Mac("dd"), password = "pw";
    std::string read = "unchanged";
    EXPECT_EQ(qv::copyPassword(&read, &mac, &mac), -19);
    EXPECT_EQ(read, "unchanged");
    EXPECT_EQ(qv::deletePassword(&mac, &mac), -50);

    ASSERT_EQ(qv::savePassword(&password, &mac, &mac), 0);
    ASSERT_EQ(qv::savePassword(&password, &other, &other), 0);
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0);
    ASSERT_EQ(qv::deletePassword(&mac, &mac), 0);
    EXPECT_EQ(qv::copyPassword(&read, &mac, &mac), -19); // the cache entry went with it
    EXPECT_EQ(ItemCount(mac), 0u);
    EXPECT_EQ(ItemCount(other), 1u);

    EXPECT_EQ(qv::savePassword(nullptr, &mac, &mac), -50);
    EXPECT_EQ(qv::copyPassword(&read, nullptr, &mac), -50);
    EXPECT_EQ(qv::deletePassword(&mac, nullptr), -50);
}

// The Wi-Fi connect looks the scanner's kept key up on the main thread, which never waits for
// it: a key read with its password comes from memory even once the keyring stops answering
// (it asks the user for its password), and one not read yet answers kKeychainPending at once
// and is read meanwhile, for the next look-up.
TEST_F(ScannerPasswords, TheMainThreadLooksTheKeptKeyUpWithoutWaitingForTheKeychain)
{
    using std::chrono::milliseconds;
    const std::string mac = Mac("k1"), other = Mac("k2"), password = "pw", key = "kept key";
    // Stored by an earlier run's connect; this run starts afresh.
    ASSERT_EQ(qv::savePassword(&password, &mac, &mac), 0);
    ASSERT_EQ(qv::saveScannerKey(key, mac), 0);
    ASSERT_EQ(qv::savePassword(&password, &other, &other), 0);
    ASSERT_EQ(qv::saveScannerKey(key, other), 0);
    qv::ResetScannerPasswordCache();
    std::string read;
    ASSERT_EQ(qv::copyPassword(&read, &mac, &mac), 0); // the auto-connect's look-up
    qv::BoundKeychainWaitsOfThisThread();
    struct Unbind {
        ~Unbind() { qv::BoundKeychainWaitsOfThisThread(false); }
    } unbind;
    {
        qv::test::SilentSecretService silent;
        ASSERT_TRUE(silent.ok());
        // The calling thread's own times: a busy machine's wait for a free core left out.
        auto start = qv::test::OwnTime();
        read.clear();
        EXPECT_EQ(qv::copyScannerKey(&read, mac), 0);
        EXPECT_EQ(read, key);
        EXPECT_LT(start.elapsed(), milliseconds(10));
        start = qv::test::OwnTime();
        EXPECT_EQ(qv::copyScannerKey(&read, other), qv::kKeychainPending);
        EXPECT_LT(start.elapsed(), milliseconds(10));
        qv::StopKeychain(); // the read the silent keyring holds ends
        qv::StartKeychain();
    }
    read.clear();
    EXPECT_EQ(qv::copyScannerKey(&read, other), qv::kKeychainPending) << "read meanwhile, not waited for";
    std::async(std::launch::async, [] { return qv::getKeychainItem({"none", "none", std::nullopt}); }).get();
    EXPECT_EQ(qv::copyScannerKey(&read, other), 0);
    EXPECT_EQ(read, key);
    // Deleting the password forgets its key, in memory too.
    qv::BoundKeychainWaitsOfThisThread(false);
    ASSERT_EQ(qv::deletePassword(&other, &other), 0);
    EXPECT_EQ(qv::copyScannerKey(&read, other), qv::kKeychainNoItem);
}

// A keyring that waits for the user's password and never gets it: the bound (main) thread
// waits for no call longer than its budget, whatever the call; a caller on another thread
// waits until the shutdown, which ends the call under way at once.
TEST(SilentKeyring, HoldsTheMainThreadWithinItsBudgetAndNeverTheShutdown)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    qv::test::SilentSecretService silent;
    ASSERT_TRUE(silent.ok());
    qv::ResetScannerPasswordCache();
    qv::BoundKeychainWaitsOfThisThread();
    const std::string mac = "02:00:00:00:51:1e", password = "secret";
    std::string read;
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"saveScannerKey", [&] { return qv::saveScannerKey("kept key", mac); }},
        {"copyScannerKey", [&] { return qv::copyScannerKey(&read, mac); }},
        {"copyPassword", [&] { return qv::copyPassword(&read, &mac, &mac); }},
        {"savePassword", [&] { return qv::savePassword(&password, &mac, &mac); }},
        {"deletePassword", [&] { return qv::deletePassword(&mac, &mac); }},
        {"getKeychainItem", [&] { return qv::getKeychainItem({mac, mac, std::nullopt}).empty() ? qv::kKeychainPending : 0; }},
    };
    for (const auto& [name, call] : calls) {
        const qv::test::OwnTime start;
        EXPECT_EQ(call(), qv::kKeychainPending) << name;
        EXPECT_LT(start.elapsed(), milliseconds(100)) << name;
    }
    EXPECT_TRUE(read.empty());
    // This thread's waits for a core are left out.
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start0 = Clock::now();

    qv::StopKeychain(); // the calls above wait still: another thread's call waits behind none
    EXPECT_LT(waits.less(Clock::now() - start0), std::chrono::seconds(2));
    qv::StartKeychain();
    auto other = std::async(std::launch::async, [&] {
        std::string key;
        return qv::copyScannerKey(&key, mac);
    });
    EXPECT_EQ(other.wait_for(milliseconds(200)), std::future_status::timeout) << "the keychain answered";
    waits.restart();
    const auto start = Clock::now();
    qv::StopKeychain();
    EXPECT_LT(waits.less(Clock::now() - start), std::chrono::seconds(2));
    EXPECT_EQ(other.get(), qv::platform::kErrSecUserCanceled) << "the call under way ends as a dismissed prompt";

    qv::StartKeychain();
    qv::BoundKeychainWaitsOfThisThread(false);
}

// A locked keyring's prompt for its password is the user's: the end of our calls stops the
// store that waits at it at once and never dismisses the prompt (a keyring daemon told to
// dismiss an unlock under way may abort).
TEST(LockedKeyring, TheEndLeavesItsPromptToTheUser)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    qv::test::PromptingSecretService locked(qv::test::PromptingSecretService::Prompt::Never);
    ASSERT_TRUE(locked.ok());
    qv::ResetScannerPasswordCache();
    const std::string mac = "02:00:00:00:51:1f", password = "secret";
    auto store = std::async(std::launch::async, [&] { return qv::savePassword(&password, &mac, &mac); });
    const auto asked = Clock::now() + std::chrono::seconds(20);
    while (locked.Prompts() == 0 && Clock::now() < asked)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GT(locked.Prompts(), 0) << "the keyring was never asked";
    qv::StopKeychain();
    ASSERT_EQ(store.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(store.get(), qv::platform::kErrSecUserCanceled) << "the store did not end as a dismissed prompt";
    // A dismissal would be on its way by now.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(locked.Dismissals(), 0) << "the prompt was dismissed";
    qv::StartKeychain();
}

} // namespace
