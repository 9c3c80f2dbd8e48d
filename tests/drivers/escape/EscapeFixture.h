// A J620 object bound to a simulated escape-code scanner on the virtual bus, with a fresh
// home, virtual time, a started trace ring, the system event lines captured, and a firmware
// folder of the test's own. Every test ends by checking that the scanner accepted each
// transfer the driver made.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include "support/Regex.h"
#include <semaphore.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/log/Log.h"
#include "core/log/TraceDump.h"
#include "devicectl/FakeScanServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/QVDevCtlJ2460i.h"
#include "platform/clock/VirtualClock.h"
#include "platform/syslog/SysLog.h"
#include "sim/escape/SimEscapeScanner.h"
#include "support/TempHome.h"

namespace qv::test {

// One record of the trace ring.
struct RingRecord {
    uint16_t type;
    std::vector<uint8_t> data;
    std::string text;
};

// One event of the system event log: its id from the line, its record from the ring.
struct EventSeen {
    uint32_t id;
    std::vector<uint8_t> record; // the caller's data, without the event header
};

// The hardware type of an escape-code product id.
inline uint8_t HardwareType(uint16_t productId)
{
    switch (productId) {
    case 0x117F: return 21;
    case 0x11ED: return 22;
    case 0x128D: return 23;
    case 0x1200: return 30;
    case 0x1447: return 31;
    default: return 20;
    }
}

// "1B03" for a command the host wrote, "<8042" for bytes it read; long transfers are
// written as their length.
inline std::vector<std::string> Script(const std::vector<sim::SimEscapeTransfer>& transcript)
{
    std::vector<std::string> out;
    for (const auto& t : transcript) {
        std::string s = t.toDevice ? ">" : "<";
        if (t.bytes.size() > 16) {
            s += "[" + std::to_string(t.bytes.size()) + "]";
        } else {
            char b[4];
            for (uint8_t v : t.bytes) {
                std::snprintf(b, sizeof b, "%02X", v);
                s += b;
            }
        }
        out.push_back(s);
    }
    return out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// A synthetic firmware file: its image begins with the revision the device then reports.
inline void WriteFirmwareFile(const std::filesystem::path& path, const std::string& revision, size_t size = 65793,
                              bool goodChecksum = true)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    if (size >= 65793) {
        std::memcpy(&bytes[256], revision.data(), 4);
        unsigned sum = 0;
        for (size_t i = 0; i < 65792; ++i)
            sum += bytes[i];
        bytes[65792] = uint8_t(sum + (goodChecksum ? 0 : 1));
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The device class of a product of the escape-code family.
inline std::unique_ptr<QVDevCtlJ620> MakeEscapeDevice(uint16_t productId)
{
    switch (productId) {
    case 0x11ED: return std::make_unique<QVDevCtlJ2460>();
    case 0x128D: return std::make_unique<QVDevCtlJ2460i>();
    default: return std::make_unique<QVDevCtlJ620>();
    }
}

// Dev: the escape-code class under test (the J620 family's class by product unless a test
// names another).
template <class Dev>
class EscapeTestOf : public ::testing::Test {
protected:
    explicit EscapeTestOf(uint16_t productId = 0x1156) : m_productId(productId) {}

    void SetUp() override
    {
        SetTraceRingLockTagForTest(m_tag);
        dwTrcOnOffFlg = 0xFFFF0000u;
        strTrcOutTo = 0; // a dump also goes into the ring, so the event it was for stays readable
        InitLog();
        ASSERT_TRUE(TraceRingIsMapped());
        platform::SetSystemLogSink([this](int, std::string_view line) { m_lines.emplace_back(line); });
        escape::SetFirmwareFolder(firmware);
        std::filesystem::create_directories(firmware);
        nACK = 0;

        scanner = std::make_shared<sim::SimEscapeScanner>(m_productId);
        const uint32_t location = scanner->PlugInto(bus, 1, {3});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = m_productId;
        driver->m_ulLocationID = location;
        services.hardware = HardwareType(m_productId);
        if constexpr (std::is_same_v<Dev, QVDevCtlJ620>)
            dev = MakeEscapeDevice(m_productId);
        else
            dev = std::make_unique<Dev>();
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = services.hardware;
    }

    void TearDown() override
    {
        for (const auto& e : Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        dev.reset();
        driver.reset();
        escape::SetFirmwareFolder({});
        platform::SetSystemLogSink({});
        if (TraceRingIsMapped())
            TerminateLog();
        dwTrcOnOffFlg = 0xFFFF0000u;
        strTrcOutTo = 1;
        const std::string suffix = "." + std::to_string(getuid()) + "." + m_tag;
        sem_unlink(("/qvlogbuf.semlock0001" + suffix).c_str());
        sem_unlink(("/qvlogbuf.Fulllock0001" + suffix).c_str());
    }

    // Opens the transport and marks the device created without the creation steps.
    void Open()
    {
        ASSERT_EQ(driver->OpenDevice(), 0u);
        dev->m_bDeviceCreated = true;
    }

    // The scanner in its main firmware, powered over USB, and the device object told so.
    void RunMainFirmwareOnUsbPower()
    {
        Model().SetMainFirmware(true);
        Model().SetUsbBits(true, true);
        dev->m_stUSBInfo.USBPower = 1;
    }

    sim::SimEscapeModel& Model() { return scanner->Model(); }
    std::vector<std::string> Trace() { return Script(Model().Transcript()); }
    // The commands the host sent since the transcript was cleared ("D1"), with the lamp
    // byte after D0 ("D001").
    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        const auto t = Trace();
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].size() == 5 && t[i].rfind(">1B", 0) == 0)
                out.push_back(t[i].substr(3) + (t[i] == ">1BD0" && i + 2 < t.size() ? t[i + 2].substr(1) : ""));
        return out;
    }

    // Every record of the ring, oldest first.
    std::vector<RingRecord> Ring(uint16_t type = 0) const
    {
        std::vector<RingRecord> out;
        if (!TraceRingLock())
            return out;
        uint16_t contiguous = 0;
        for (const uint8_t* r = TraceLogDataPop(nullptr, &contiguous); r; r = TraceLogDataPop(r, &contiguous)) {
            uint8_t head[24];
            const auto copy = [&](uint8_t* to, size_t from, size_t n) {
                for (size_t i = 0; i < n; ++i) {
                    const size_t at = from + i;
                    to[i] = at < contiguous ? r[at] : TraceRingBase()[kTrcRingStart + (at - contiguous)];
                }
            };
            copy(head, 0, 24);
            const uint16_t length = uint16_t(head[0] | head[1] << 8);
            const uint16_t recordType = uint16_t(head[2] | head[3] << 8);
            const uint16_t textLength = uint16_t(head[16] | head[17] << 8);
            std::vector<uint8_t> body(length - 24u);
            copy(body.data(), 24, body.size());
            if (type && recordType != type)
                continue;
            RingRecord rec{recordType, {body.begin(), body.end() - textLength}, {}};
            rec.text.assign(reinterpret_cast<const char*>(body.data() + rec.data.size()), textLength);
            rec.text.resize(std::strlen(rec.text.c_str()));
            out.push_back(std::move(rec));
        }
        TraceRingUnlock();
        std::reverse(out.begin(), out.end());
        return out;
    }

    // The level word ("INFO", "WARN", "ERR") of the last line of event id, empty when none.
    std::string LevelOfLast(uint32_t id) const
    {
        char key[16];
        std::snprintf(key, sizeof key, " %.5u ", id);
        for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
            if (it->find(key) != std::string::npos) {
                const size_t at = it->find(key) + std::strlen(key);
                return it->substr(at, it->find(':', at) - at);
            }
        return {};
    }

    // The ids of the events written so far, in order (the dumps' own events left out).
    std::vector<uint32_t> EventIds() const
    {
        std::vector<uint32_t> ids;
        const std::regex id = qv::test::Regex(R"( (\d{5}) )");
        for (const auto& line : m_lines) {
            std::smatch m;
            if (std::regex_search(line, m, id) && m[1] != "65535")
                ids.push_back(uint32_t(std::stoul(m[1])));
        }
        return ids;
    }

    // The caller data of the event records still in the ring, oldest first. A warning or
    // an error dumps and empties the ring; its own record is then found inside the dump.
    std::vector<std::vector<uint8_t>> EventRecords() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : Ring(kTrcTypeEvent)) {
            const size_t h = kEvtRecordHeaderSize;
            if (r.data.size() > h + kDumpFixedSize && std::memcmp(r.data.data() + h, "J6M", 3) == 0) {
                uint32_t e = 0;
                std::memcpy(&e, r.data.data() + h + 16, 4);
                const size_t from = h + kDumpFixedSize + h, to = h + kDumpFixedSize + (e - 4);
                out.emplace_back(r.data.begin() + long(from), r.data.begin() + long(to));
            } else {
                out.emplace_back(r.data.begin() + long(h), r.data.end());
            }
        }
        return out;
    }

    // The 0xFFF0 records that carry an error record, as {length, record bytes}.
    std::vector<std::vector<uint8_t>> GeneralRecords() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : Ring(0xFFF0))
            if (r.text == "TRCID_GENERAL") {
                const uint16_t n = uint16_t(r.data[0] | r.data[1] << 8);
                out.emplace_back(r.data.begin() + 2, r.data.begin() + 2 + n);
            }
        return out;
    }

    // The received-bytes traces that carry statuses, as their count and bytes.
    std::vector<std::vector<uint8_t>> ReceivedTraces() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : Ring(0x202)) {
            uint32_t n = 0;
            std::memcpy(&n, r.data.data(), 4);
            std::vector<uint8_t> v{uint8_t(n)};
            v.insert(v.end(), r.data.begin() + 4, r.data.begin() + 4 + std::min<uint32_t>(n, 252));
            out.push_back(std::move(v));
        }
        return out;
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    FakeScanServices services;
    std::filesystem::path firmware = home.path() / "fw";
    platform::usb::VirtualUsbBus bus;
    std::shared_ptr<sim::SimEscapeScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    std::unique_ptr<Dev> dev;

private:
    uint16_t m_productId;
    std::string m_tag = "e" + std::to_string(getpid());
    std::vector<std::string> m_lines;
};

using EscapeTestT = EscapeTestOf<QVDevCtlJ620>;
using EscapeTest = EscapeTestT;

} // namespace qv::test
