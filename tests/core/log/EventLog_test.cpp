/*
 * Drives WriteSysLog from end to end: an event number and insert selectors become a localized line
 * for the system log and a binary record in the trace ring, and a warning or error also dumps the
 * ring to a file or back into the event log. The fixture catches the lines through a sink and
 * registers the device names that the selectors refer to. Virtual time makes the time stamps and
 * dump file names exact. Device, strings and sink are process-wide, so TearDown resets them before
 * the base fixture stops the log.
 */
#include "core/log/EventLog.h"

#include <set>
#include <syslog.h>
#include <vector>

#include "core/log/LogFixture.h"
#include "core/log/LogPaths.h"
#include "core/log/TextLog.h"
#include "core/log/TraceDump.h"
#include "platform/syslog/SysLog.h"

using qv::test::U16At;
using qv::test::U32At;

namespace {

class EventLog : public qv::test::LogTest {
protected:
    void SetUp() override
    {
        const char* res = std::getenv("QV_RESOURCES_DIR");
        savedResources = res ? res : "";
        LogTest::SetUp();
        // The priority is LOG_ERR for events of every level tested here; the level shows only in
        // the text.
        qv::platform::SetSystemLogSink([this](int priority, std::string_view message) {
            EXPECT_EQ(priority, LOG_ERR);
            lines.emplace_back(message);
        });
        SetDeviceNameWithID(0x11ED);
        // The first argument is the slot that a selector in WriteSysLog names later: selector 2
        // inserts "0x14100000".
        DeviceRegistInfo(0, "J2460 #1");
        DeviceRegistInfo(1, "j2460_0100.nal");
        DeviceRegistInfo(2, "0x14100000");
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        qv::platform::SetSystemLogSink({});
        SetDeviceNameWithID(0);
        LANG_ID = 11;
        setenv("QV_RESOURCES_DIR", savedResources.c_str(), 1);
        qv::ReloadLocalizedStrings();
        LogTest::TearDown();
    }
    std::vector<std::string> DumpFiles(const std::string& prefix = "j2460")
    {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(ProductLogFolder())) {
            std::string n = e.path().filename().string();
            if (n.rfind(prefix + "_log_", 0) == 0)
                names.push_back(n);
        }
        // Directory order is unspecified. The stamps have a fixed width, so sorting by text is
        // also sorting by time.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A resources folder of our own: Info.plist and one strings table.
    void UseResources(const std::string& strings, bool withInfo = true)
    {
        auto dir = home.path() / "res";
        // Starting from an empty folder keeps the Info.plist of an earlier call from surviving
        // when withInfo is false.
        std::filesystem::remove_all(dir);
        qv::test::WriteFile(dir / "strings/Events.strings", strings);
        if (withInfo)
            qv::test::WriteFile(dir / "Info.plist",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
                                "<string>2.3.4</string></dict></plist>");
        setenv("QV_RESOURCES_DIR", dir.c_str(), 1);
        qv::ReloadLocalizedStrings();
    }

    std::vector<std::string> lines;
    std::string savedResources;
};

TEST_F(EventLog, InfoEventLogsLineAndRecordWithoutDump)
{
    const uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const uint8_t kind0[3] = {1, 2, 3}, kind1[1] = {4}, kind2[4] = {5, 6, 7, 8};
    SetLogEvtCommonInfo(0, kind0);
    SetLogEvtCommonInfo(1, kind1);
    SetLogEvtCommonInfo(2, kind2);
    // An unknown kind or a null pointer returns 1 and leaves the stored bytes alone, as the record
    // below shows.
    EXPECT_EQ(SetLogEvtCommonInfo(3, kind2), 1);
    EXPECT_EQ(SetLogEvtCommonInfo(0, nullptr), 1);

    // The selectors 0 and 2 pick the two names in the text, and -1 ends the list. The values 2 and
    // 7 before them go only into the record.
    ASSERT_EQ(WriteSysLog("ignored", 200, kEvtLevelInfo, 2, 7, sizeof data, data, 0, 2, -1), 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Quorvane Manager] 2027/01/15_08:00:00(UTC) J2460 00200 INFO: "
                        "The scanner J2460 #1 was opened (0x14100000).");

    uint16_t contiguous = 0;
    const uint8_t* r = TraceLogDataPop(nullptr, &contiguous);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2] | r[3] << 8, 0x701);
    const uint8_t expected[16] = {1, 2, 3, 4, 0, 1, 0, 0, 5, 6, 7, 8, 2, 0, 7, 0}; // version 0.1.0
    // The record has a 24-byte header, then a 24-byte event part, then the event's data. That puts
    // the process id at 24 + 16 = 40 and the data at 48.
    EXPECT_EQ(std::memcmp(r + 24, expected, 16), 0);
    EXPECT_EQ(U32At(r + 24, 16), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(std::memcmp(r + 48, data, 4), 0);
    EXPECT_TRUE(DumpFiles().empty());
}

TEST_F(EventLog, InsertSelectorsAndUnknownIds)
{
    // Event 10000 has two inserts, so a third selector is ignored, and slot 7, which holds no
    // name, inserts nothing. Event 20000 prints its second selector first. An id without a text
    // gives an error and no line.
    struct Case {
        uint32_t id;
        std::vector<int> selectors;
        uint32_t result;
        std::string text; // after the level word
    } cases[] = {
        {300, {0, -1}, 0, "A scan was started on J2460 #1."},
        {10000, {0, 1, 2, -1}, 0, "A communication error occurred with J2460 #1 (j2460_0100.nal)."},
        {10000, {2, 0, -1}, 0, "A communication error occurred with J2460 #1 (0x14100000)."},
        {10000, {7, -1}, 0, "A communication error occurred with  ()."},
        {20000, {0, 1, -1}, 0, "The firmware file j2460_0100.nal for J2460 #1 was not found."},
        {12345, {-1}, kEvtErrNoText, ""},
    };
    for (const Case& c : cases) {
        lines.clear();
        int s[4] = {-1, -1, -1, -1};
        for (size_t i = 0; i < c.selectors.size(); ++i)
            s[i] = c.selectors[i];
        EXPECT_EQ(WriteSysLog(nullptr, c.id, kEvtLevelInfo, 0, 0, 0, nullptr, s[0], s[1], s[2], s[3]), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The time has colons too, but none followed by a space, so the first ": " is the one
        // after the level word.
        EXPECT_EQ(lines[0].substr(lines[0].find(": ") + 2), c.text) << c.id;
    }
}

TEST_F(EventLog, ErrorEventDumpsTheRing)
{
    // Gate off and an empty ring: the ring section holds no record.
    dwTrcOnOffFlg = 0x80000000u;
    const uint8_t data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(WriteSysLog(nullptr, 20200, kEvtLevelErr, 1, 2, sizeof data, data, -1), 0u);
    auto files = DumpFiles();
    ASSERT_EQ(files, std::vector<std::string>{"j2460_log_20270115_080000_000.bin"});
    std::string f = qv::test::ReadFile(ProductLogFolder() / files[0]);
    // The event part is 24 fixed bytes plus 8 of data, 32 in all. The file is then 332 + 32 + 24 =
    // 388 bytes, where the last 24 are a ring section without records.
    const uint32_t E = 24 + 8;
    ASSERT_EQ(f.size(), 332 + E + 24);
    EXPECT_EQ(f.substr(0, 3), "J6M");
    EXPECT_EQ(static_cast<uint8_t>(f[3]), 0x80);
    EXPECT_EQ(U32At(f, 4), 1u);
    EXPECT_EQ(U32At(f, 8), 64u);
    EXPECT_EQ(U32At(f, 12), 264u);
    // The sizes 64, 264 and 36 add up to 364, which is 332 + E, where the ring section starts. The
    // 36 covers the 4 cause bytes and the event part.
    EXPECT_EQ(U32At(f, 16), E + 4);
    EXPECT_EQ(U16At(f, 32), 2027);
    EXPECT_EQ(U16At(f, 34), 1);
    EXPECT_EQ(U16At(f, 36), 5); // Friday
    EXPECT_EQ(U16At(f, 38), 15);
    EXPECT_EQ(U16At(f, 40), 8);
    EXPECT_EQ(U32At(f, 48), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(f.substr(52, 4), std::string("\x0a\x09\x00\x00", 4));
    EXPECT_EQ(f.substr(328, 4), std::string("\x01\x02\xe8\x4e", 4)); // cause 1, ERR, 20200
    EXPECT_EQ(f.substr(332 + 12, 4), std::string("\x01\x00\x02\x00", 4));
    EXPECT_EQ(f.substr(332 + 24, 8), std::string(8, '\x09'));
    // The length counts its own 4 bytes; the other 20 are copied from offset 16 of the ring file.
    EXPECT_EQ(U32At(f, 332 + E), 24u);
    EXPECT_EQ(f.substr(336 + E, 20), qv::test::ReadFile(TraceRingFilePath()).substr(16, 20));

    // Gate on: the event's own record is the newest one of the ring section, then older lines.
    dwTrcOnOffFlg = 0xFFFF0000u;
    // A new second gives the next dump its own file name; with the same time it would be appended
    // to the first file.
    clock->Advance(std::chrono::seconds(1));
    WriteLog(0, "Older", 0, 0, "line");
    ASSERT_EQ(WriteSysLog(nullptr, 20200, kEvtLevelWarn, 1, 2, sizeof data, data, -1), 0u);
    files = DumpFiles();
    ASSERT_EQ(files.size(), 2u);
    f = qv::test::ReadFile(ProductLogFolder() / files[1]);
    uint32_t ringLen = U32At(f, 332 + E);
    ASSERT_EQ(f.size(), 332 + E + ringLen);
    size_t rec = 356 + E;
    // A record's length includes its 24-byte header, so this one is 24 + 32 = 56 bytes.
    EXPECT_EQ(U16At(f, rec), 24 + E);
    EXPECT_EQ(U16At(f, rec + 2), 0x701);
    // Records lie end to end, so adding a record's length to its offset leads to the next older
    // one.
    size_t older = rec + U16At(f, rec);
    EXPECT_EQ(U16At(f, older + 2), 0x601);
    EXPECT_EQ(ringLen, 24 + U16At(f, rec) + U16At(f, older));
    // The dump emptied the ring.
    EXPECT_EQ(TraceLogDataPop(nullptr, nullptr), nullptr);
}

TEST_F(EventLog, DumpToTheEventLogCarriesTheFirstRecords)
{
    // With 2 the dump goes to the event log and no file is written.
    strTrcOutTo = 2;
    // Forty lines of about a hundred bytes make some 4,000 bytes, well over the 2,048 that the
    // copy may carry.
    for (int i = 0; i < 40; ++i)
        WriteLog(0, "Busy", 0, 0, "a line of about a hundred bytes in the ring");
    ASSERT_EQ(WriteSysLog(nullptr, 20200, kEvtLevelErr, 0, 0, 0, nullptr, -1), 0u);
    strTrcOutTo = 1;
    EXPECT_TRUE(DumpFiles().empty());
    // The first line is the event itself; the second, numbered 65535, stands for the dump.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" 65535 WARN: "), std::string::npos) << lines[1];

    // The copy went into the emptied ring as an event record: dump header with no cause,
    // and at most 2,048 bytes of records.
    const uint8_t* r = TraceLogDataPop(nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2] | r[3] << 8, 0x701);
    // The copy is the data of that event record, so it follows the 24-byte header and the 24-byte
    // event part.
    const uint8_t* copy = r + 24 + 24;
    EXPECT_EQ(std::memcmp(copy, "J6M", 3), 0);
    EXPECT_EQ(U32At(copy, 328), 0u);
    const uint32_t E = 24;
    uint32_t ringLen = U32At(copy, 332 + E);
    // The lower bound shows that many of the busy lines were carried along, not just the event's
    // own record.
    EXPECT_GT(ringLen, 24u + 1024);
    EXPECT_LE(ringLen, 24u + 2048);
    EXPECT_EQ(U16At(std::string(reinterpret_cast<const char*>(copy + 356 + E), 4), 2), 0x701); // the event's own record
}

TEST_F(EventLog, FolderKeepsTenDumpsOfAPrefix)
{
    SetDeviceNameWithID(0x1200);
    // These two files are older than every dump made below, yet must survive, because the limit
    // counts each prefix by itself: "j2180" does not take in "j2180i".
    qv::test::WriteFile(ProductLogFolder() / "j2180i_log_20000101_000000_000.bin", "x");
    qv::test::WriteFile(ProductLogFolder() / "w730_log_20000101_000000_000.bin", "x");
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(WriteSysLog(nullptr, 30000, kEvtLevelErr, 0, 0, 0, nullptr, -1), 0u);
        clock->Advance(std::chrono::seconds(1));
    }
    auto files = DumpFiles("j2180");
    ASSERT_EQ(files.size(), 10u);
    // The eleven dumps are stamped 08:00:00 to 08:00:10, and the eleventh pushes out the oldest.
    EXPECT_EQ(files.front(), "j2180_log_20270115_080001_000.bin");
    EXPECT_EQ(files.back(), "j2180_log_20270115_080010_000.bin");
    EXPECT_EQ(DumpFiles("j2180i").size(), 1u);
    EXPECT_EQ(DumpFiles("w730").size(), 1u);

    // Two dumps of the same millisecond append to one file.
    auto size = std::filesystem::file_size(ProductLogFolder() / files.back());
    // The loop left the clock at 08:00:11; one second back gives the stamp of the last dump again.
    clock->Advance(std::chrono::seconds(-1));
    ASSERT_EQ(WriteSysLog(nullptr, 30000, kEvtLevelErr, 0, 0, 0, nullptr, -1), 0u);
    EXPECT_EQ(std::filesystem::file_size(ProductLogFolder() / files.back()), 2 * size);
}

TEST_F(EventLog, DumpFileFailureIsReportedAsEvent20102)
{
    // A folder that already has the dump's name makes opening the file fail.
    std::filesystem::create_directories(ProductLogFolder() / "j2460_log_20270115_080000_000.bin");
    EXPECT_EQ(WriteSysLog(nullptr, 20200, kEvtLevelErr, 0, 0, 0, nullptr, -1), kDumpErrOpen);
    // Exactly two lines: the event, then the report. The report is an ERR event too but must not
    // start another dump, which would fail in the same way.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" 20102 ERR: The trace log could not be saved to " +
                            (ProductLogFolder() / "j2460_log_20270115_080000_000.bin").string()),
              std::string::npos)
        << lines[1];
}

TEST_F(EventLog, NonLatinTextsAreLoggedAsUtf8)
{
    // This header text has no program name and ends in a full-width colon, so the expected line
    // shows that both come from the table.
    UseResources("\"SYS_LOG_INFO\" = \"%@ %@ %@ %@：\";\n\"AppLanguage\" = \"11\";\n"
                 "\"00200\" = \"スキャナー%@を開きました（%@）\";\n\"00300\" = \"%@\";\n");
    ASSERT_EQ(WriteSysLog(nullptr, 200, kEvtLevelInfo, 0, 0, 0, nullptr, 0, 2, -1), 0u);
    EXPECT_EQ(LANG_ID.load(), 11);
    ASSERT_EQ(lines.size(), 1u);
    // Japanese texts take the two inserts of event 200 the other way round.
    EXPECT_EQ(lines[0], "2027/01/15_08:00:00(UTC) J2460 00200 INFO：スキャナー0x14100000を開きました（J2460 #1）");

    // Stored names keep at most 259 bytes and never split a character.
    DeviceRegistInfo(0, (std::string(255, 'n') + "ーーー").c_str());
    lines.clear();
    EXPECT_EQ(WriteSysLog(nullptr, 300, kEvtLevelInfo, 0, 0, 0, nullptr, 0, -1), 0u);
    ASSERT_EQ(lines.size(), 1u);
    // "ー" takes 3 bytes in UTF-8: 255 + 3 = 258 fits, a second one would reach 261, so just one is
    // kept.
    EXPECT_TRUE(lines[0].ends_with(std::string(255, 'n') + "ー")) << lines[0];

    lines.clear();
    UseResources("\"SYS_LOG_INFO\" = \"%@ %@ %@ %@\";\n\"00300\" = \"" + std::string(1000, 'x') + "%@\";\n");
    // A text that grows too long is refused as a whole, with no shortened line logged.
    EXPECT_EQ(WriteSysLog(nullptr, 300, kEvtLevelInfo, 0, 0, 0, nullptr, 0, -1), kEvtErrString);
    EXPECT_TRUE(lines.empty());

    UseResources("\"SYS_LOG_INFO\" = \"%@\";\n\"00300\" = \"%@\";\n", false);
    // Without Info.plist there is no version for the record, and the event fails with its own
    // error code.
    EXPECT_EQ(WriteSysLog(nullptr, 300, kEvtLevelInfo, 0, 0, 0, nullptr, -1), kEvtErrVersion);
}

// "a_9" sorts before "a_10", although as text "9" is greater than "1". Leading zeros do not count,
// so "a_010" equals "a_10", and a name that is the beginning of another sorts first. The result is
// exactly -1, 0 or 1.
TEST(TraceDumpNames, DigitRunsCompareAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"j620m_log_20270115_080000_000.bin", "j620m_log_20270115_080001_000.bin", -1},
        {"j620m_log_2027115_1_5.bin", "j620m_log_2027115_1_40.bin", -1},
        {"a_9", "a_10", -1},
        {"a_010", "a_10", 0},
        {"b", "a", 1},
        {"a", "a1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareNumerically(c.a, c.b), c.sign) << c.a << " " << c.b;
}

} // namespace
