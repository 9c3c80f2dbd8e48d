// The device command log: record formats and rotation above 10 MiB.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/log/LogPaths.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "platform/clock/VirtualClock.h"
#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Log = QVDevCtlCommandLog;

// The virtual clock moves only when a test advances it or code sleeps on it, which makes tick
// times and the time in a rotated file's name predictable.
class CommandLogTest : public test::TempHomeTest {
protected:
    fs::path File() { return ProductLogFolder() / "DeviceLog.log"; }
    platform::ScopedVirtualClock clock;
};

TEST_F(CommandLogTest, OneExchangeInTheTextFormat)
{
    // Twenty bytes, four more than fit on one line of the dump: the expected text breaks after 16
    // and continues on a line with an empty label.
    const uint8_t cdb[20] = {0x28, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00,
                             0x10, 0x11, 0x12, 0x13, 0x14, 0xAB, 0xCD, 0xEF, 0x01, 0x02};
    const uint8_t data[2] = {0xFF, 0x00};
    // Nothing advances the clock after this, so both tick records show 1234ms.
    clock->Advance(std::chrono::milliseconds(1234));
    Log::WriteToDeviceLog({0, "Get Image Data Info", nullptr}, Log::kCommand);
    Log::WriteToDeviceLog({}, Log::kTickTime1);
    Log::WriteToDeviceLog({20, nullptr, cdb}, Log::kCDB);
    Log::WriteToDeviceLog({2, nullptr, data}, Log::kDataReceive);
    // The length decides what is dumped: with 0 the bytes are ignored, but the heading and an
    // empty data line are still written.
    Log::WriteToDeviceLog({0, nullptr, data}, Log::kDataSend);
    Log::WriteToDeviceLog({-7}, Log::kStatus);
    Log::WriteToDeviceLog({}, Log::kTickTime2);
    Log::WriteToDeviceLog({5}, Log::kError);
    Log::WriteToDeviceLog({0, "IOAllowPowerChange begin"}, Log::kText);
    EXPECT_EQ(test::ReadFile(File()),
              "[Command] :  Get Image Data Info\n"
              "        TickTime1 :  1234ms\n"
              "        CDB       :  28 00 80 00 00 01 00 00 18 00 10 11 12 13 14 AB \n"
              "                  :  CD EF 01 02 \n"
              "        Data [Receive]\n"
              "                  :  FF 00 \n"
              "        Data [Send]\n"
              "                  :  \n"
              "        Status    :  -7\n"
              "        TickTime2 :  1234ms\n"
              "        Err       :  5\n"
              "IOAllowPowerChange begin\n");
}

TEST_F(CommandLogTest, RecordsWithoutTheirValueOrOfAnotherKindWriteNothing)
{
    // A length without bytes must not lead to a read through the null pointer.
    Log::WriteToDeviceLog({3, nullptr, nullptr}, Log::kCDB);
    Log::WriteToDeviceLog({0, nullptr}, Log::kCommand);
    Log::WriteToDeviceLog({0, nullptr}, Log::kText);
    // Kind 9 has no format, so the text is dropped although it is present.
    Log::WriteToDeviceLog({1, "text"}, 9);
    ASSERT_TRUE(fs::exists(File())); // the folder and file are made all the same
    EXPECT_EQ(fs::file_size(File()), 0u);
    // The folder is open to its owner alone, with no group or other bits.
    EXPECT_EQ(fs::status(ProductLogFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Log::GetLogFormatString(9), nullptr);
}

TEST_F(CommandLogTest, RotatesOnlyAboveTenMebibytes)
{
    Log::WriteToDeviceLog({0, "first"}, Log::kText);
    // Growing the file by its size alone avoids writing ten mebibytes of records.
    fs::resize_file(File(), Log::kRotateAbove); // exactly the limit stays in use
    Log::WriteToDeviceLog({0, "second"}, Log::kText);
    // The size is checked before a record is written: at exactly the limit "second" plus its
    // newline still goes in, which adds 7 bytes. Only the next record finds the file too large.
    EXPECT_EQ(fs::file_size(File()), Log::kRotateAbove + 7);
    int rotated = 0;
    // The underscore in the prefix keeps DeviceLog.log itself out of the count.
    for (const auto& e : fs::directory_iterator(ProductLogFolder()))
        rotated += e.path().filename().string().starts_with("DeviceLog_");
    EXPECT_EQ(rotated, 0);

    Log::WriteToDeviceLog({0, "third"}, Log::kText);
    EXPECT_EQ(test::ReadFile(File()), "third\n");
    // The moved file is named by the local time of that moment.
    std::time_t t = std::chrono::system_clock::to_time_t(clock->WallNow());
    std::tm local{};
    localtime_r(&t, &local);
    // The clock has not moved since the rotation, so the name worked out afterwards matches the
    // one the log chose.
    char name[64];
    std::strftime(name, sizeof name, "DeviceLog_%Y%m%d%H%M%S.log", &local);
    ASSERT_TRUE(fs::exists(ProductLogFolder() / name)) << name;
    EXPECT_EQ(fs::file_size(ProductLogFolder() / name), Log::kRotateAbove + 7);
}

TEST_F(CommandLogTest, RotationNeverReplacesALogMovedAsideInTheSameSecond)
{
    // The name is worked out beforehand so that a file can be planted exactly where the rotation
    // will want to move the log.
    std::time_t t = std::chrono::system_clock::to_time_t(clock->WallNow());
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "DeviceLog_%Y%m%d%H%M%S.log", &local);
    // Creates the folder and the log, which the planting and resizing below need.
    Log::WriteToDeviceLog({0, "big"}, Log::kText);
    const fs::path moved = ProductLogFolder() / name;
    test::WriteFile(moved, "moved before\n");
    fs::resize_file(File(), Log::kRotateAbove + 1);

    Log::WriteToDeviceLog({0, "next"}, Log::kText);
    EXPECT_EQ(test::ReadFile(moved), "moved before\n");
    // The 5 bytes are "next" and its newline. When the name is taken the log goes on growing past
    // the limit, so neither file loses records.
    EXPECT_EQ(fs::file_size(File()), Log::kRotateAbove + 1 + 5); // kept in the large file

    clock->Advance(std::chrono::seconds(1)); // the next second has a free name
    Log::WriteToDeviceLog({0, "fresh"}, Log::kText);
    // Only the new record is left, which shows that the large file was moved away under the new
    // name.
    EXPECT_EQ(test::ReadFile(File()), "fresh\n");
}

} // namespace
} // namespace qv
