// Property lists from outside that would crash the process or exhaust it inside libplist
// (deep nesting, shared binary objects, NUL in keys, huge files) are refused as
// malformed; what is sound, a NUL inside a binary string included, reads whole.
#include "platform/plist/PlistValue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "support/OwnTime.h"
#include "support/TempHome.h"

using namespace qv::platform;

namespace {

// Shifts out the highest byte first, so BigEndian(258, 4) gives 00 00 01 02. A value too large for
// the given width silently loses its high bytes; callers choose a width that holds it, at most 8.
std::string BigEndian(uint64_t v, size_t bytes)
{
    // Bytes may be zero, so results are joined as std::string and never pass through a C string,
    // which would end at the first one.
    std::string out;
    for (size_t k = bytes; k-- > 0;)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
    return out;
}

// A binary property list of the given objects (references of refSize bytes), object 0 on top.
std::string Binary(const std::vector<std::string>& objects, size_t refSize = 1)
{
    // Offsets count from the start of the file, magic included, so the first object sits at offset
    // 8.
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const uint64_t table = out.size();
    for (uint64_t off : offsets)
        out += BigEndian(off, 4);
    // The trailer is exactly 32 bytes: six zeros, the offset width (4, matching the table above),
    // the reference width, then three 8-byte numbers for the object count, the top object and the
    // table's position. A reader finds everything else from it, so widths and table must agree.
    out += std::string(6, '\0') + static_cast<char>(4) + static_cast<char>(refSize);
    return out + BigEndian(objects.size(), 8) + BigEndian(0, 8) + BigEndian(table, 8);
}

// depth - 1 arrays, each holding the next, around one string.
std::string BinaryNested(size_t depth)
{
    // Object indices run up to depth - 1, which one byte cannot hold for the 50,000-level case, so
    // larger depths use four-byte references.
    const size_t refSize = depth < 255 ? 1 : 4;
    // For depth 3 the objects are A1 01, A1 02 and 51 's': object 0 holds object 1, which holds
    // object 2, the string. The string counts as a level of its own.
    std::vector<std::string> objects;
    for (size_t i = 1; i < depth; ++i)
        objects.push_back("\xA1" + BigEndian(i, refSize));
    objects.push_back("\x51s");
    return Binary(objects, refSize);
}

// Counts levels as BinaryNested does, the innermost string included. The caller may replace the
// opening tag, but the closing one stays fixed, so the replacement must still open an array
// element.
std::string XmlNested(size_t depth, const std::string& open = "<array>")
{
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (size_t i = 1; i < depth; ++i)
        s += open;
    s += "<string>s</string>";
    for (size_t i = 1; i < depth; ++i)
        s += "</array>";
    return s + "</plist>";
}

// Key and value go in unescaped, so a raw NUL reaches the parser as it is; text with markup
// characters would change the document's structure.
std::string XmlDict(const std::string& key, const std::string& value)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key + "</key><string>" + value +
           "</string></dict></plist>";
}

using namespace std::string_literals;

} // namespace

// Each input meets both the check alone and the full parse, and the two must agree. Cases at the
// depth limit and one past it pin the boundary from both sides.
TEST(PlistInputCheck, RefusesWhatLibplistCannotTakeAndReadsTheRest)
{
    // Each object i > 0 of the chain is an array holding object i + 1 twice.
    std::vector<std::string> shared;
    // Object i - 1 names object i twice, so the copies double at every level: 40 arrays of three
    // bytes each stand for 2^40 strings once expanded.
    for (int i = 1; i <= 40; ++i)
        shared.push_back("\xA2"s + static_cast<char>(i) + static_cast<char>(i));
    // This is object 40, the target of the last array, so the chain ends in a valid reference and
    // only the expansion is at fault.
    shared.push_back("\x51s");
    struct Case {
        // Printed with a failed expectation, since the bytes themselves are unreadable.
        const char* what;
        // Literals with an inner NUL need the s suffix, or they would end there. "\x53" stands
        // apart from "a\0b" because a hex escape would otherwise take the a as another digit. In
        // the case of a count past the end, AF 10 7F announces 127 references in a file of 53
        // bytes.
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"XML at the deepest nesting", XmlNested(kMaxPlistDepth), true},
        {"XML one level deeper", XmlNested(kMaxPlistDepth + 1), false},
        {"XML 50,000 levels deep", XmlNested(50'000), false},
        {"XML levels hidden in quoted attributes", XmlNested(kMaxPlistDepth + 1, "<array a=\"/>\">"), false},
        {"XML levels in a comment do not count", "<plist><array><!--" + XmlNested(300) + "--></array></plist>", true},
        {"NUL in an XML key", XmlDict("a\0b"s, "v"), false},
        {"NUL in an XML string", XmlDict("k", "a\0b"s), false},
        {"binary at the deepest nesting", BinaryNested(kMaxPlistDepth), true},
        {"binary one level deeper", BinaryNested(kMaxPlistDepth + 1), false},
        {"binary 50,000 levels deep", BinaryNested(50'000), false},
        {"NUL in a binary key", Binary({"\xD1\x01\x02", "\x53" "a\0b"s, "\x51v"}), false},
        {"U+0000 in a UTF-16 binary key", Binary({"\xD1\x01\x02", "\x63\0a\0\0\0b"s, "\x51v"}), false},
        {"NUL in a binary string", Binary({"\xD1\x01\x02", "\x51k", "\x53" "a\0b"s}), true},
        {"U+0000 in a UTF-16 binary string", Binary({"\xD1\x01\x02", "\x51k", "\x63\0a\0\0\0b"s}), true},
        {"one string shared by many references", Binary({"\xA4\x01\x01\x01\x01", "\x51s"}), true},
        {"objects shared into 2^40 copies", Binary(shared), false},
        {"a cycle", Binary({"\xA1\x01", "\xA1\x00"}), false},
        {"a reference past the objects", Binary({"\xA1\x05", "\x51s"}), false},
        {"a count past the end", Binary({"\xAF\x10\x7F", "\x51s"}), false},
        {"a trailer only", "bplist00" + std::string(32, '\xFF'), false},
    };
    // The timer is made anew for each case, so one slow input cannot use up the allowance of the
    // next.
    for (const Case& c : cases) {
        const qv::test::OwnTime start; // a busy machine's wait for a free core left out
        EXPECT_EQ(PlistInputAcceptable(c.bytes), c.accepted) << c.what;
        // Despite its name, fromXml must take the binary form as well, as the accepted binary
        // cases require.
        EXPECT_EQ(PlistValue::fromXml(c.bytes).has_value(), c.accepted) << c.what;
        // A right answer reached by walking a huge expansion would still fail here; refusal has to
        // come cheaply.
        EXPECT_LT(start.elapsed(), std::chrono::seconds(2)) << c.what;
    }
    auto v = PlistValue::fromXml(Binary({"\xD1\x01\x02", "\x51k", "\x63\0a\0\0\0b"s}));
    ASSERT_TRUE(v);
    // Acceptance alone would not show a string cut at its NUL. The three UTF-16 units must come
    // back as three characters, not as "a".
    EXPECT_EQ(*v->find("k")->string(), "a\0b"s);
}

class PlistLimitsTest : public qv::test::TempHomeTest {};

TEST_F(PlistLimitsTest, FilesPastTheCapAreNeitherReadNorWritten)
{
    const auto file = home.path() / "big.plist";
    // The value alone fills the cap, so the markup around it takes the otherwise well-formed file
    // past the limit.
    const std::string name(kMaxPlistFileSize, 'n');
    qv::test::WriteFile(file, XmlDict("k", name));
    PlistValue v;
    EXPECT_EQ(ReadPlistFile(file, v), PlistFileError::Malformed);

    const auto out = home.path() / "out.plist";
    int error = 0;
    // The limit holds for writing too, so a file is not saved that could not be read back.
    EXPECT_EQ(WritePlistFileAtomic(out, PlistValue(PlistDictionary{{"k", PlistValue(name)}}), &error),
              PlistFileError::WriteFailed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(std::filesystem::exists(out));
    // The same path and the same error variable are used again: EFBIG is still in it, so the zero
    // below shows that success clears it.
    EXPECT_EQ(WritePlistFileAtomic(out, PlistValue(PlistDictionary{{"k", PlistValue("v")}}), &error),
              PlistFileError::None);
    EXPECT_EQ(error, 0);
}

// Something other than a file in a property list's place (reached through a link, as a
// user's synced folder may hold) is refused at once: never waited on, never read to its end.
TEST_F(PlistLimitsTest, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const auto fifo = home.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(home.path() / "folder");
    // Each target fails a plain read differently: the FIFO has no writer, the device has no end,
    // and the folder opens but holds no bytes to read.
    const struct {
        const char* what;
        std::filesystem::path target;
    } cases[] = {{"a FIFO", fifo}, {"an endless device", "/dev/zero"}, {"a folder", home.path() / "folder"}};
    for (const auto& c : cases) {
        const auto link = home.path() / (std::string(c.what) + ".plist");
        std::filesystem::create_symlink(c.target, link);
        // The read runs on its own thread so that a blocked one is noticed by the timeout. The
        // link is captured by value, as the lambda runs outside this thread.
        auto read = std::async(std::launch::async, [link] {
            PlistValue v;
            return ReadPlistFile(link, v);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": the read waits";
            // Let a read blocked on the FIFO go, so the test can end.
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            read.wait();
            ::close(w);
            continue;
        }
        // The answer is Unreadable rather than Malformed: the kind of the target decides, not its
        // content.
        EXPECT_EQ(read.get(), PlistFileError::Unreadable) << c.what;
    }
}

TEST_F(PlistLimitsTest, StaleTemporariesOfTheFileAloneAreRemoved)
{
    // A temporary is named by a dot, the file's name, another dot and six characters. The names
    // that stay each break one part: a suffix of five, another file's name, no leading dot.
    const auto file = home.path() / "d.plist";
    for (const char* name : {".d.plist.Ab12Cd", ".d.plist.zzzzzz", ".d.plist.short", ".e.plist.Ab12Cd", "d.plist.bak"})
        qv::test::WriteFile(home.path() / name, "x");
    EXPECT_EQ(RemoveStaleTemporaries(file), 2);
    std::set<std::string> left;
    // Only regular files are compared, so folders in the temporary home do not matter.
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        if (e.is_regular_file())
            left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".d.plist.short", ".e.plist.Ab12Cd", "d.plist.bak"}));
}
