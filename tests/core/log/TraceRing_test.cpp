/*
 * Drives the trace ring through its calls and checks the bytes they leave in the mapped file: a
 * 316-byte header, then a ring of 0x100000 bytes. Records go in from the end downward, so the
 * first-byte offset names the newest record and a walk from there leads to older ones. Writers
 * take turns through a named semaphore, and a record that can't be stored is dropped with a
 * non-zero result. Tests of the TraceRing class find the log already started; the mask and start
 * tests set a lock tag before InitLog and unlink the tagged semaphores at the end.
 */
#include "core/log/TraceRing.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/log/LogPaths.h"
#include "core/log/SysInfo.h"
#include "core/log/LogFixture.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "support/OtherUser.h"

using qv::test::U16At;
using qv::test::U32At;

namespace {

class TraceRing : public qv::test::LogTest {
protected:
    // Puts the ring in a chosen state without filling it first. Both values count from the start
    // of the file, header included, and the last one is inclusive.
    void SetOffsets(uint32_t first, uint32_t last)
    {
        std::memcpy(TraceRingBase() + kTrcHdrFirstByte, &first, 4);
        std::memcpy(TraceRingBase() + kTrcHdrLastByte, &last, 4);
    }
    uint32_t First() { return U32At(TraceRingBase(), kTrcHdrFirstByte); }
    uint32_t Last() { return U32At(TraceRingBase(), kTrcHdrLastByte); }
};

TEST_F(TraceRing, StartWritesHeaderReadFromDisk)
{
    std::string file = qv::test::ReadFile(qv::platform::LogsFolder() / ".qvlogbuf.sharemem0001");
    ASSERT_EQ(file.size(), 1048892u);
    EXPECT_EQ(U32At(file, 0), 0x100000u);
    EXPECT_EQ(U32At(file, 4), 0u);
    EXPECT_EQ(U32At(file, 8), 0u);

    time_t start = std::chrono::system_clock::to_time_t(clock->WallNow());
    struct tm t {};
    localtime_r(&start, &t);
    // The weekday stands between month and day, unlike in struct tm; the fixture's date gives
    // 2027, 1, 5, 15. The additions are needed because tm_year counts from 1900 and tm_mon from 0.
    const uint16_t date[7] = {static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                              static_cast<uint16_t>(t.tm_wday),        static_cast<uint16_t>(t.tm_mday),
                              static_cast<uint16_t>(t.tm_hour),        static_cast<uint16_t>(t.tm_min),
                              static_cast<uint16_t>(t.tm_sec)};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(U16At(file, 20 + 2 * i), date[i]) << "date field " << i;
    EXPECT_EQ(U32At(file, 300), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(file.substr(304, 4), std::string("\x0a\x09\x00\x00", 4)); // 10.9.0
    EXPECT_EQ(file.find_first_not_of('\0', 316), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat((qv::platform::LogsFolder() / ".qvlogbuf.sharemem0001").c_str(), &st), 0);
    // The ring file and the product's log folder give no access to the group or to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((qv::platform::LogsFolder() / "Quorvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TraceRing, RecordsRunDownwardWithPaddedDataAndText)
{
    const char data[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(WriteTraceLog(0x501, 5, data, "abcdefgh"), 0);
    // 24 + 8 (data) + 16 (text with its zero, rounded down to 8 after adding 8).
    const uint32_t L1 = 48;
    EXPECT_EQ(Last(), 1048891u);
    // With 48 bytes the record takes 1048844 to 1048891, the last byte of the file.
    EXPECT_EQ(First(), 1048892u - L1);
    const uint8_t* r = TraceRingBase() + First();
    EXPECT_EQ(r[0] | r[1] << 8, static_cast<int>(L1));
    EXPECT_EQ(r[2] | r[3] << 8, 0x501);
    EXPECT_EQ(U32At(r, 8), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(U32At(r, 12), static_cast<uint32_t>(gettid()));
    EXPECT_EQ(r[16] | r[17] << 8, 16);
    EXPECT_EQ(std::memcmp(r + 24, data, 5), 0);
    // Five data bytes take eight, and the three that pad them read as zero.
    EXPECT_EQ(r[29] | r[30] | r[31], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 32), "abcdefgh");

    ASSERT_EQ(WriteTraceLog(0x601, 0, nullptr, nullptr), 0);
    // A record without data and text is its 24-byte header alone. It ends one byte below the older
    // record, at 1048843, and starts at 1048820. The two offsets therefore bound the newest
    // record, not everything stored in the ring.
    EXPECT_EQ(Last(), 1048892u - L1 - 1);
    EXPECT_EQ(First(), 1048892u - L1 - 24);

    // The walk gives the newest first, then the older one, then ends.
    uint16_t contiguous = 0;
    // A null pointer starts the walk, and each returned pointer is handed back to reach the next
    // older record. The second argument receives how many bytes can be read from there before the
    // ring ends, which is the full length for a record that isn't split.
    const uint8_t* a = TraceLogDataPop(nullptr, &contiguous);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(contiguous, 24);
    const uint8_t* b = TraceLogDataPop(a, &contiguous);
    ASSERT_EQ(b, r);
    EXPECT_EQ(contiguous, L1);
    EXPECT_EQ(TraceLogDataPop(b, &contiguous), nullptr);
}

TEST_F(TraceRing, RecordAtTheRingStartFitsOrWraps)
{
    const uint32_t L = 32;
    std::vector<uint8_t> data(8, 0xAB);

    // Exactly 32 bytes are free below offset 348, so the record fills 316 to 347. The 400 is a
    // filler: the expected last offset is the old first offset minus one.
    SetOffsets(316 + L, 400);
    ASSERT_EQ(WriteTraceLog(0x201, 8, data.data(), nullptr), 0);
    EXPECT_EQ(First(), 316u);
    EXPECT_EQ(Last(), 316u + L - 1);
    EXPECT_FALSE(TraceRingHasWrapped());

    // One step lower the record no longer fits: 24 bytes of its tail go to 316..339, its
    // 8-byte head to the end of the ring.
    SetOffsets(316 + 24, 400);
    ASSERT_EQ(WriteTraceLog(0x201, 8, data.data(), nullptr), 0);
    EXPECT_EQ(First(), 1048892u - 8);
    EXPECT_EQ(Last(), 339u);
    // The newest record is now split, which shows in the first offset, 1048884, standing above the
    // last, 339.
    EXPECT_TRUE(TraceRingHasWrapped());
    uint16_t contiguous = 0;
    const uint8_t* r = TraceLogDataPop(nullptr, &contiguous);
    ASSERT_EQ(r, TraceRingBase() + 1048892 - 8);
    // A reader has to go on at 316 after these 8 bytes. Record lengths and the ring size are
    // multiples of 8, so a split leaves at least the first 8 bytes together, and the length can be
    // read before the pieces are joined.
    EXPECT_EQ(contiguous, 8);
    EXPECT_EQ(r[0] | r[1] << 8, static_cast<int>(L));
    // The head took 8 bytes of the record, so byte 16 of the tail is byte 24 of the record.
    EXPECT_EQ(TraceRingBase()[316 + 16], 0xAB); // data begins 24 bytes into the record

    // At exactly the ring start the whole record goes to the end.
    SetOffsets(316, 400);
    ASSERT_EQ(WriteTraceLog(0x201, 8, data.data(), nullptr), 0);
    EXPECT_EQ(First(), 1048892u - L);
    EXPECT_EQ(Last(), 1048891u);

    // Offsets that another process left outside the ring restart it at its end.
    for (uint32_t bad : {0u, 100u, 1048892u, 0x7FFFFFFFu}) {
        SetOffsets(bad, 400);
        ASSERT_EQ(WriteTraceLog(0x201, 8, data.data(), nullptr), 0);
        EXPECT_EQ(First(), 1048892u - L) << bad;
        EXPECT_EQ(Last(), 1048891u);
    }
}

TEST_F(TraceRing, FillingTheRingWrapsAndTheWalkStopsAtOneRingOfRecords)
{
    std::vector<uint8_t> data(992, 7);
    const uint32_t L = 24 + 992; // does not divide the ring, so records split at its end
    // 1048576 / 1016 gives 1032 whole records, and ten more make sure that the oldest are
    // overwritten.
    const int n = 0x100000 / L + 10;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(WriteTraceLog(0x301, 992, data.data(), nullptr), 0);
    EXPECT_TRUE(TraceRingHasWrapped());
    uint32_t total = 0;
    int seen = 0;
    uint16_t contiguous = 0;
    for (const uint8_t* r = TraceLogDataPop(nullptr, &contiguous); r; r = TraceLogDataPop(r, &contiguous)) {
        uint16_t len = static_cast<uint16_t>(r[0] | r[1] << 8);
        ASSERT_EQ(len, L);
        // The 1032 newest records take 1048512 bytes. The 64 bytes left hold only the start of the
        // next older record, whose tail has been overwritten, so the walk has to stop by this sum
        // and not by what it finds there.
        if (total + len > 0x100000)
            break;
        total += len;
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(0x100000 / L));
}

TEST_F(TraceRing, OversizedRecordAndLogOffAreDropped)
{
    // The length field has 16 bits. With its header this record would be 65536 bytes, one more
    // than fits; 8 bytes less gives 65528, which is accepted.
    std::vector<uint8_t> big(65536 - 24, 1);
    EXPECT_NE(WriteTraceLog(0x301, static_cast<uint32_t>(big.size()), big.data(), nullptr), 0);
    // The last offset stays 0 until a first record is stored, so 0 means that nothing was written.
    EXPECT_EQ(Last(), 0u);
    EXPECT_EQ(WriteTraceLog(0x301, static_cast<uint32_t>(big.size() - 8), big.data(), nullptr), 0);

    TerminateLog();
    EXPECT_FALSE(std::filesystem::exists(TraceRingFilePath()));
    testing::internal::CaptureStdout();
    EXPECT_NE(WriteTraceLog(0x601, 0, nullptr, "x"), 0);
    uint8_t image[256] = {};
    // The two calls report in opposite ways: WriteTraceLog returns 0 when it stored the record,
    // LogEvtSetEeprom returns 0 when it stored nothing.
    EXPECT_EQ(LogEvtSetEeprom(image), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("dbg_buf.buf_ptr is null, can't write log."),
              std::string::npos);
}

TEST_F(TraceRing, WriteIsDroppedWhileAnotherHoldsTheLock)
{
    std::string name = "/qvlogbuf.semlock0001." + std::to_string(getuid()) + ".t" + std::to_string(getpid());
    // Without O_CREAT this opens only a semaphore that exists, so a name that differs from the one
    // the log uses fails here instead of locking something else.
    sem_t* other = sem_open(name.c_str(), 0);
    ASSERT_NE(other, SEM_FAILED);
    ASSERT_EQ(sem_wait(other), 0);
    auto slept = clock->Slept();
    EXPECT_NE(WriteTraceLog(0x601, 0, nullptr, "lost"), 0);
    // The writer sleeps 6 ms in all and then gives up: a stuck holder costs a caller that delay
    // and the record, but can't block it. The clock adds up the sleeps, which makes the exact
    // comparison possible.
    EXPECT_EQ(clock->Slept() - slept, std::chrono::milliseconds(6));
    EXPECT_EQ(Last(), 0u);
    sem_post(other);
    sem_close(other);
    EXPECT_EQ(WriteTraceLog(0x601, 0, nullptr, "kept"), 0);
}

TEST_F(TraceRing, EndWhileAnotherHoldsTheLockLeavesTheMappingToItsHolder)
{
    std::string name = "/qvlogbuf.semlock0001." + std::to_string(getuid()) + ".t" + std::to_string(getpid());
    sem_t* other = sem_open(name.c_str(), 0);
    ASSERT_NE(other, SEM_FAILED);
    ASSERT_EQ(sem_wait(other), 0);
    // The address has to be taken before the end of the log, which clears TraceRingBase. Volatile
    // makes sure that the later reads really touch the page.
    const volatile uint8_t* base = TraceRingBase();
    ASSERT_NE(base, nullptr);
    TerminateLog();
    EXPECT_EQ(TraceRingBase(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(TraceRingFilePath()));
    // The holder can still finish what it copies: the ring size is readable.
    EXPECT_EQ(base[0] | base[1] << 8 | base[2] << 16, 0x100000 & 0xFFFFFF);
    sem_post(other);
    sem_close(other);
}

TEST_F(TraceRing, ConcurrentWritersNeverInterleaveRecords)
{
    constexpr int kThreads = 4, kEach = 300;
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &written] {
            // Each thread has its own length and fill value: the first writes 8 bytes of 1, the
            // fourth 32 bytes of 4. A record mixed from two writers would therefore show a wrong
            // length or a foreign byte.
            std::vector<uint8_t> data(8 * (t + 1), static_cast<uint8_t>(t + 1));
            for (int i = 0; i < kEach; ++i)
                if (WriteTraceLog(0x301, static_cast<uint32_t>(data.size()), data.data(), nullptr) == 0)
                    ++written;
        });
    for (auto& th : threads)
        th.join();
    int walked = 0;
    // All 1200 records together need at most 52800 bytes, so nothing wraps and the data can be
    // read straight on without asking for the contiguous length.
    for (const uint8_t* r = TraceLogDataPop(nullptr, nullptr); r; r = TraceLogDataPop(r, nullptr)) {
        int t = r[24];
        ASSERT_TRUE(t >= 1 && t <= kThreads);
        ASSERT_EQ(r[0] | r[1] << 8, 24 + 8 * t);
        for (int i = 0; i < 8 * t; ++i)
            ASSERT_EQ(r[24 + i], t);
        ++walked;
    }
    // Under contention a write may be dropped, so the walk is compared with the writes that
    // reported success and not with 1200.
    EXPECT_EQ(walked, written.load());
    EXPECT_GT(written.load(), 0);
}

// A start beside a ring that another process still maps under the same name (a run that has
// not ended yet) writes its own header without ever cutting the file under the other's pages.
TEST_F(TraceRing, AStartOverAMappedRingLeavesItsPagesInPlace)
{
    const std::filesystem::path ring = TraceRingFilePath(), kept = ring.string() + ".kept";
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Twenty starts over the very file this test maps: each ends its ring (which removes
        // the name), gives the name back to the mapped file and starts on it.
        const std::string childTag = "c" + std::to_string(getpid());
        // A tag of its own gives the child other semaphores, so its starts and ends don't disturb
        // the locks of this test.
        SetTraceRingLockTagForTest(childTag);
        for (int i = 0; i < 20; ++i) {
            // The second name keeps the file alive when TerminateLog removes the first, and the
            // rename then puts the same file back for InitLog to open. Each step has its own exit
            // code, which the status printed below reveals.
            if (link(ring.c_str(), kept.c_str()) != 0)
                _exit(2);
            TerminateLog();
            if (rename(kept.c_str(), ring.c_str()) != 0)
                _exit(3);
            InitLog();
            if (!TraceRingIsMapped())
                _exit(4);
        }
        qv::test::UnlinkTestSemaphores(childTag);
        // Leaving by _exit skips the destructors and exit handlers copied from the parent, which
        // would otherwise clean up things the parent still uses.
        _exit(0);
    }
    // Meanwhile every page of this process's mapping is touched over and over.
    uint8_t* base = TraceRingBase();
    int status = 0;
    volatile uint32_t sum = 0;
    // WNOHANG returns 0 for as long as the child runs. Reading a mapped page beyond the end of a
    // shortened file raises SIGBUS, so a cut made even for a moment could kill this test; the
    // volatile sum keeps the reads from being dropped.
    while (waitpid(other, &status, WNOHANG) == 0)
        for (uint32_t off = 0; off < kTrcRingFileSize; off += 4096)
            sum = sum + base[off];
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::filesystem::file_size(ring), kTrcRingFileSize);
}

TEST_F(TraceRing, EepromImageGoesToTheHeader)
{
    uint8_t image[256];
    for (int i = 0; i < 256; ++i)
        image[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(LogEvtSetEeprom(nullptr), 0);
    EXPECT_EQ(LogEvtSetEeprom(image), 1);
    std::string file = qv::test::ReadFile(TraceRingFilePath());
    // The image takes bytes 36 to 291, between the date fields and the processor count at 300.
    EXPECT_EQ(file.substr(36, 256), std::string(reinterpret_cast<char*>(image), 256));
}

TEST(TraceRingMask, SupportToolLevelSetsTheMask)
{
    struct Case {
        const char* plist; // body of the dictionary
        // The level moved up by 16 bits: 32768 is 0x8000 and becomes 0x80000000. A missing key or
        // a string leaves the mask as it was.
        uint32_t mask;
    } cases[] = {
        {"<key>QVLogLevel</key><integer>32768</integer>", 0x80000000u},
        {"<key>QVLogLevel</key><integer>0</integer>", 0u},
        {"<key>QVLogLevel</key><string>1</string>", 0xFFFF0000u},
        {"", 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        qv::test::TempHome home;
        qv::platform::ScopedVirtualClock clock;
        qv::test::WriteFile(qv::platform::LocalApplicationSupportFolder() / "KYR/Quorvane/Manager/SupportToolInfo.plist",
                            std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + c.plist +
                                "</dict></plist>");
        SetTraceRingLockTagForTest("m" + std::to_string(getpid()));
        // The mask is shared by the whole process and survives TerminateLog, so each case sets it
        // again, and the end of the test restores it for others.
        dwTrcOnOffFlg = 0xFFFF0000u;
        InitLog();
        EXPECT_EQ(dwTrcOnOffFlg.load(), c.mask) << c.plist;
        TerminateLog();
    }
    qv::test::UnlinkTestSemaphores("m" + std::to_string(getpid()));
    dwTrcOnOffFlg = 0xFFFF0000u;
}

TEST(TraceRingStart, UnwritableLogsFolderLeavesLoggingOff)
{
    qv::test::TempHome home;
    // A plain file in the folder's place makes its creation fail even for root, whom missing
    // permissions wouldn't stop.
    qv::test::WriteFile(qv::platform::LogsFolder(), "a file where the folder belongs");
    SetTraceRingLockTagForTest("f" + std::to_string(getpid()));
    testing::internal::CaptureStderr();
    InitLog();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(TraceRingIsMapped());
    EXPECT_NE(err.find("Failed to create folder for shared memory. errno = "), std::string::npos);
    qv::test::UnlinkTestSemaphores("f" + std::to_string(getpid()));
}

TEST(SysInfo, Str2IntParsesDottedVersions)
{
    struct Case {
        const char* text;
        // Missing parts become 0, a fifth part is ignored, and text after the digits, such as
        // -18-amd64, ends the parsing. A part keeps its low byte only: 300 - 256 = 44.
        uint8_t out[4];
    } cases[] = {
        {"10.6.8", {10, 6, 8, 0}}, {"10.8", {10, 8, 0, 0}}, {"6.1.0-18-amd64", {6, 1, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}}, {"300.1", {44, 1, 0, 0}}, {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The nines show that parts absent from the text are really set to 0 and not left alone.
        uint8_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(Str2Int(c.text, out), 0);
        EXPECT_EQ(std::memcmp(out, c.out, 4), 0) << c.text;
    }
    uint8_t out[4];
    EXPECT_EQ(Str2Int(nullptr, out), 1);
}

TEST(SysInfo, HomeFolderFallsBackToTheAccount)
{
    qv::test::TempHome home;
    std::string path;
    ASSERT_EQ(CreateUserHomeFolderPath(&path), 0);
    EXPECT_EQ(path, home.path().string());
    unsetenv("HOME");
    ASSERT_EQ(CreateUserHomeFolderPath(&path), 0);
    EXPECT_FALSE(path.empty());
    EXPECT_NE(path, home.path().string());
    // Logging then never lands in the working folder.
    EXPECT_EQ(TraceRingFilePath(), std::filesystem::path(home.path()) / ".local/state/quorvane/Logs/.qvlogbuf.sharemem0001");
    // The state folder came from XDG_STATE_HOME until now. With HOME gone too, the path has to
    // start from the account's home.
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(TraceRingFilePath(), std::filesystem::path(path) / ".local/state/quorvane/Logs/.qvlogbuf.sharemem0001");
}

// Another user creates the ring's lock names first, open to all and taken: the log still
// starts, on names of its own, and takes its records.
TEST_F(TraceRing, LockNamesSquattedByAnotherUserDoNotStopTheLog)
{
    if (!qv::test::CanChangeUser())
        GTEST_SKIP() << "needs a second uid";
    // The log has to end first, as its files are about to change owner and its start is to be
    // tried by another user.
    TerminateLog();
    std::filesystem::path root = home.path();
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(e.path().c_str(), qv::test::kVictimUid, qv::test::kVictimUid), 0);
    // The iterator doesn't visit the root folder itself, so it needs a call of its own.
    ASSERT_EQ(chown(root.c_str(), qv::test::kVictimUid, qv::test::kVictimUid), 0);
    // Lock names carry the uid of the user who runs the log, so the neighbour has to use the
    // victim's uid and not its own.
    const std::string suffix = "." + std::to_string(qv::test::kVictimUid) + "." + tag;
    const std::string names[] = {"/qvlogbuf.semlock0001" + suffix, "/qvlogbuf.Fulllock0001" + suffix};
    ASSERT_EQ(0, qv::test::RunAsUser(qv::test::kNeighbourUid, [&] {
                  for (const std::string& name : names) {
                      // An initial value of 0 makes the semaphore taken from the start: a wait on
                      // it would not succeed.
                      sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0666, 0);
                      if (s == SEM_FAILED)
                          return 1;
                      sem_close(s);
                  }
                  return 0;
              }));
    const int victim = qv::test::RunAsUser(qv::test::kVictimUid, [] {
        InitLog();
        if (!TraceRingIsMapped())
            return 2;
        if (WriteTraceLog(0x601, 0, nullptr, "kept") != 0)
            return 3;
        TerminateLog();
        return 0;
    });
    // Semaphore names outlive the processes that made them, so they are removed here before the
    // result is judged.
    for (const std::string& name : names)
        sem_unlink(name.c_str());
    EXPECT_EQ(0, victim);
}

TEST_F(TraceRing, WithoutItsRingTheLogSaysSoOnce)
{
    TerminateLog();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(WriteTraceLog(0x601, 0, nullptr, "lost"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "dbg_buf.buf_ptr is null, can't write log.\n";
    // Found at position 0 and as long as the whole output, the line was printed exactly once for
    // the 50 failed writes.
    EXPECT_EQ(out.find(line), 0u);
    EXPECT_EQ(out.size(), line.size());
    InitLog();
    EXPECT_EQ(WriteTraceLog(0x601, 0, nullptr, "kept"), 0);
}

} // namespace
