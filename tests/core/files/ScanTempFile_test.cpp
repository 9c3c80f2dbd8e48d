/*
 * Checks that scan pages are written under the temp folder with unique, predictable names, and
 * that they read back at the right size. The fixture holds time still through a virtual clock, so
 * names can be compared as literals. Failures come from two sources: replacement write functions
 * that return chosen errors, and small or read-only tmpfs mounts. After a failed write, the tests
 * look for both the right result code and an empty folder.
 */
#include "core/files/ScanTempFile.h"

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/ResultCodes.h"
#include "core/files/TempFolders.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace {

class ScanTempFile : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The expected names contain literal times, so the zone is fixed; tzset makes the C
        // library pick up the change.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Runs even after a failed ASSERT, so a failing write function does not carry over into the
    // next test.
    void TearDown() override { qv::SetScanTempWriteForTest(nullptr); }
    std::filesystem::path Folder() { return qv::platform::TempFolder() / "ScanFiles"; }
    size_t FileCount()
    {
        size_t n = 0;
        // With an error code, a missing folder ends the loop at once and counts as 0 files instead
        // of throwing.
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(Folder(), ec); !ec && it != std::filesystem::directory_iterator();
             ++it)
            ++n;
        return n;
    }

    qv::platform::ScopedVirtualClock clock;
};

TEST_F(ScanTempFile, PagesOfOneSecondGetDistinctCounters)
{
    const std::string a = "front page", b = "back page";
    std::filesystem::path first, second, pdf;
    ASSERT_EQ(qv::WriteScanTempFile(a.data(), static_cast<uint32_t>(a.size()), &first, "ScanFiles", ".stemp", 2), 0);
    ASSERT_EQ(qv::WriteScanTempFile(b.data(), static_cast<uint32_t>(b.size()), &second, "ScanFiles", ".stemp", 2), 0);
    // Type 1 gives .pdf and type 2 .jpg; the .pdf counter starts at 000 although two .jpg files
    // share its second.
    ASSERT_EQ(qv::WriteScanTempFile(b.data(), static_cast<uint32_t>(b.size()), &pdf, "ScanFiles", ".stemp", 1), 0);
    EXPECT_EQ(first, Folder() / ".stemp20270115080000000.jpg");
    EXPECT_EQ(second, Folder() / ".stemp20270115080000001.jpg");
    EXPECT_EQ(pdf, Folder() / ".stemp20270115080000000.pdf");
    EXPECT_EQ(qv::test::ReadFile(first), a);
    EXPECT_EQ(qv::test::ReadFile(second), b);
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    clock->Advance(std::chrono::seconds(1));
    std::filesystem::path next;
    ASSERT_EQ(qv::WriteScanTempFile(a.data(), static_cast<uint32_t>(a.size()), &next, "ScanFiles", ".stemp", 2), 0);
    // The digits are the time 080001 followed by counter 000: a new second starts the count again.
    EXPECT_EQ(next.filename(), ".stemp20270115080001000.jpg");
}

TEST_F(ScanTempFile, MissingArgumentsAndEscapingNames)
{
    const char data[4] = {1, 2, 3, 4};
    std::filesystem::path url;
    EXPECT_EQ(qv::WriteScanTempFile(data, 4, nullptr, "ScanFiles", ".stemp", 2), kParamErr);
    EXPECT_EQ(qv::WriteScanTempFile(nullptr, 4, &url, "ScanFiles", ".stemp", 2), kParamErr);
    EXPECT_EQ(qv::WriteScanTempFile(data, 4, &url, "ScanFiles", nullptr, 2), kParamErr);
    EXPECT_EQ(qv::WriteScanTempFile(data, 4, &url, "../../outside", ".stemp", 2), kParamErr);
    EXPECT_EQ(qv::WriteScanTempFile(data, 4, &url, "ScanFiles", "../x", 2), kParamErr);
    EXPECT_FALSE(std::filesystem::exists(qv::platform::TempFolder().parent_path() / "outside"));
}

long FailNoSpace(int, const void*, unsigned long)
{
    errno = ENOSPC;
    return -1;
}
long FailAccess(int, const void*, unsigned long)
{
    errno = EACCES;
    return -1;
}
long FailIo(int, const void*, unsigned long)
{
    errno = EIO;
    return -1;
}
// Writes part of the data, then the disk is full.
long HalfThenFull(int fd, const void* buf, unsigned long count)
{
    // Keeps its value between calls: of 4096 bytes the first call writes 2048 and the second
    // fails, so a partly written file has to be removed.
    static thread_local bool wrote = false;
    if (!wrote) {
        wrote = true;
        return write(fd, buf, count / 2);
    }
    // Reset so that a later write starts with the half that succeeds.
    wrote = false;
    errno = ENOSPC;
    return -1;
}
// No progress and no errno: a caller that simply retried would loop forever.
long ZeroWrite(int, const void*, unsigned long) { return 0; }

TEST_F(ScanTempFile, FailedWriteGivesTheUserErrorAndLeavesNoFile)
{
    struct Case {
        qv::ScanTempWriteFn fn;
        int16_t result;
    } cases[] = {
        {FailNoSpace, kUIErrDiskFull}, {HalfThenFull, kUIErrDiskFull}, {FailIo, kUIErrDiskFull},
        {FailAccess, kUIErrFolderRefused}, {ZeroWrite, kCFObjectErr},
    };
    std::string page(4096, 'p');
    for (const Case& c : cases) {
        qv::SetScanTempWriteForTest(c.fn);
        std::filesystem::path url;
        EXPECT_EQ(qv::WriteScanTempFile(page.data(), 4096, &url, "ScanFiles", ".stemp", 2), c.result);
        EXPECT_FALSE(url.empty()); // the caller still learns the name
        EXPECT_EQ(FileCount(), 0u);
    }
}

TEST_F(ScanTempFile, FullOrReadOnlyTmpfsGivesTheUserErrorAndLeavesNoFile)
{
    std::filesystem::path base = qv::platform::TempFolder();
    std::filesystem::create_directories(base);
    // Mounting needs privileges, so an ordinary user's run skips here.
    if (mount("tmpfs", base.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // 256 KiB cannot fit into the 64 KiB mount.
    std::string page(256 * 1024, 'p');
    std::filesystem::path url;
    int16_t rc = qv::WriteScanTempFile(page.data(), static_cast<uint32_t>(page.size()), &url, "ScanFiles", ".stemp", 2);
    // Counted before the unmount, which would take any leftover file with it and hide the fault.
    size_t left = FileCount();
    umount(base.c_str());
    EXPECT_EQ(rc, kUIErrDiskFull);
    EXPECT_EQ(left, 0u);

    // A folder that refuses the working folder (even to root).
    ASSERT_EQ(mount("tmpfs", base.c_str(), "tmpfs", MS_RDONLY, "size=64k,mode=0700"), 0);
    // Sixteen bytes would fit, so only the read-only mount can cause the refusal.
    rc = qv::WriteScanTempFile(page.data(), 16, &url, "ScanFiles", ".stemp", 2);
    umount(base.c_str());
    EXPECT_EQ(rc, kUIErrFolderRefused);
}

TEST_F(ScanTempFile, ReadBackChecksTheSize)
{
    std::string bytes(999, 'x');
    std::filesystem::path url;
    ASSERT_EQ(qv::WriteScanTempFile(bytes.data(), 999, &url, "ScanFiles", ".stemp", 2), 0);

    // Starts with one byte, so the check below proves that a failed read empties it.
    std::vector<uint8_t> data{1};
    int size = 1000;
    EXPECT_EQ(qv::ReadScanTempFile(url, &data, &size), kCFObjectErr);
    EXPECT_TRUE(data.empty());

    // Zero means no expected size: the read succeeds and reports 999, whereas 1000 was refused
    // above.
    size = 0;
    ASSERT_EQ(qv::ReadScanTempFile(url, &data, &size), 0);
    EXPECT_EQ(size, 999);
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    size = 999;
    EXPECT_EQ(qv::ReadScanTempFile(url, &data, &size), 0);

    EXPECT_EQ(qv::ReadScanTempFile({}, &data, &size), kParamErr);
    EXPECT_EQ(qv::ReadScanTempFile(url, nullptr, &size), kParamErr);
    size = 0;
    EXPECT_EQ(qv::ReadScanTempFile(Folder() / "missing.jpg", &data, &size), kFnfErr);
    EXPECT_TRUE(data.empty());
}

} // namespace
