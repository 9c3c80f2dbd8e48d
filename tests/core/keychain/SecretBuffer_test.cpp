/*
 * Checks that SecretBuffer wipes a password from its own bytes and keeps to its length limit. The
 * object is built in a raw byte array, so the test can search that memory after each kind of
 * release.
 */
#include "core/keychain/SecretBuffer.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using qv::SecretBuffer;

// The password's bytes are gone from the object's storage once it lets go of them: on
// destruction (a cache entry erased, the cache destroyed), clear and reassignment.
TEST(SecretBuffer, LeavesNoCopyOfThePasswordBehind)
{
    const std::string password = "correct horse battery staple";
    struct Case {
        const char* what;
        void (*release)(SecretBuffer*);
    };
    for (const Case c : {Case{"destroyed", [](SecretBuffer* b) { b->~SecretBuffer(); }},
                         Case{"cleared", [](SecretBuffer* b) { b->clear(); }},
                         Case{"given a shorter one", [](SecretBuffer* b) { b->assign("x"); }},
                         Case{"given one too long", [](SecretBuffer* b) { b->assign(std::string(64, 'y')); }}}) {
        SCOPED_TRACE(c.what);
        alignas(SecretBuffer) unsigned char storage[sizeof(SecretBuffer)];
        auto* buffer = new (storage) SecretBuffer();
        ASSERT_TRUE(buffer->assign(password));
        EXPECT_EQ(buffer->view(), password);
        c.release(buffer);
        const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
        // "horse" starts at byte 8, so overwriting the front with "x" would not remove it; the
        // whole old content has to be wiped.
        EXPECT_EQ(left.find("horse"), std::string::npos);
        if (std::string(c.what) != "destroyed")
            buffer->~SecretBuffer();
    }
}

TEST(SecretBuffer, HoldsAScannerPasswordOfUpTo63Bytes)
{
    SecretBuffer b;
    EXPECT_TRUE(b.assign(std::string(63, 'a')));
    EXPECT_EQ(b.size(), 63u);
    // A refused 64-byte password also drops the 63 bytes held before, so a failed assign leaves
    // the buffer empty.
    EXPECT_FALSE(b.assign(std::string(64, 'a')));
    EXPECT_EQ(b.size(), 0u);
    SecretBuffer copy;
    b.assign("pass");
    copy = b;
    EXPECT_EQ(copy.view(), "pass");
}

} // namespace
