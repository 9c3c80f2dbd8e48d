// Keyed archives from outside: a string holding a NUL (which libplist's copying getter
// aborts on) refuses the archive wherever it sits; the same archive without it reads.
#include "platform/plist/KeyedArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qv::platform;
using namespace std::string_literals;

namespace {

// The archive's bytes with the first occurrence of `from` replaced by `to` (same length).
PlistData Patched(PlistData bytes, const std::string& from, const std::string& to)
{
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << from;
    if (at != bytes.end())
        std::copy(to.begin(), to.end(), at);
    return bytes;
}

} // namespace

TEST(KeyedArchive, AStringHoldingANulRefusesTheArchive)
{
    KeyedObject object;
    object.classChain = {"ImageParam", "NSObject"};
    object.fields["_uiResoMode"] = PlistValue(int64_t(2));
    object.fields["strPath"] = PlistValue("/tmp/aXb.jpg"s);
    object.fields["strName"] = PlistValue("n\u00e9Yo"s); // not ASCII: stored as UTF-16
    const PlistData bytes = ArchiveKeyedObject(object);
    ASSERT_FALSE(bytes.empty());
    const auto whole = UnarchiveKeyedObject(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->classChain, object.classChain);
    EXPECT_EQ(*whole->fields.at("strPath").string(), "/tmp/aXb.jpg");
    EXPECT_EQ(*whole->fields.at("strName").string(), "n\u00e9Yo");

    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"a field's string", "aXb", "a\0b"s},
        {"a UTF-16 field's string", "\0Y"s, "\0\0"s},
        {"the class chain", "NSObject", "NS\0bject"s},
        {"the archiver's name", "NSKeyedArchiver", "NSKeyed\0rchiver"s},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(UnarchiveKeyedObject(Patched(bytes, c.from, c.to))) << c.what;
}
