// The escape-code simulators as the conformance scenarios see them: sheets as rendered faces
// the sensor reads line by line, faults as the error byte the device raises at a line or as
// a named exchange, and the firmware folder the creation looks in.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "EscapeFixture.h"
#include "EscapeSheets.h"
#include "drivers/ConformanceScanner.h"
#include "drivers/escape/FirmwareFiles.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv::test {

class EscapeConformanceScanner : public ConformanceScanner {
public:
    // firmwareFile: the main firmware the creation downloads from the boot program; nullptr:
    // the scanner already runs its main firmware.
    EscapeConformanceScanner(uint16_t productId, const char* firmwareFile, const std::filesystem::path& scratch)
        : m_scanner(std::make_shared<sim::SimEscapeScanner>(productId))
    {
        const std::filesystem::path firmware = scratch / "fw";
        std::filesystem::create_directories(firmware);
        escape::SetFirmwareFolder(firmware);
        nACK = 0;
        if (firmwareFile)
            WriteFirmwareFile(firmware / firmwareFile, "0B01");
        else
            Model().SetMainFirmware(true);
        Model().SetUsbBits(true, true);
    }
    ~EscapeConformanceScanner() override { escape::SetFirmwareFolder({}); }

    uint32_t PlugInto(platform::usb::VirtualUsbBus& bus) override { return m_scanner->PlugInto(bus, 1, {3}); }
    void SetJobProperties(QV_PROP_BLOCK& p) override { SetEscapeJobProperties(p); }

    // Each length's faces are rendered once per process.
    void LoadThreeSheets(SheetLength length) override
    {
        static std::mutex mutex;
        static std::map<SheetLength, std::vector<std::pair<cv::Mat, cv::Mat>>> rendered;
        std::lock_guard lock(mutex);
        auto& cached = rendered[length];
        const double heightMm = length == SheetLength::kA4 ? 297 : 120;
        if (cached.empty())
            for (uint32_t i = 0; i < 3; ++i)
                cached.emplace_back(RenderEscapeFace(heightMm, 2 * i + 1), RenderEscapeFace(heightMm, 2 * i + 2));
        m_sheets = cached;
        Model().LoadPages(m_sheets);
    }
    int SheetsLeft() override { return Model().SheetsLeft(); }
    void SetCoverOpen(bool open) override { Model().SetAdf(open, false, false); }
    void SetFeedHook(std::function<void(int)> hook) override { Model().SetFeedHook(std::move(hook)); }
    void ScriptPageFault(int sheet, PageFault fault) override
    {
        Model().ScriptPageError(sheet, 200, fault == PageFault::kJam ? 0x41 : 0x45);
    }
    void ScriptShortIdentityReply() override
    {
        Model().ScriptFault({sim::SimEscapeFault::Kind::kShortReply, 0x13, 0, sim::SimEscapeFault::At::kReply, 0, 0, 20});
    }
    size_t ScriptUnplugMidPage() override
    {
        sim::SimEscapeModel* model = &Model();
        Model().SetFeedHook([model](int sheet) {
            if (sheet == 1)
                model->ScriptFault({sim::SimEscapeFault::Kind::kUnplug, 0xD3, 0, sim::SimEscapeFault::At::kFirstStatus});
        });
        return 2;
    }

    // A4 at 150 dpi: 9921 x 14032 dots of 1/1200 in, rounded down to whole groups of 8.
    cv::Size PageSize() const override { return {1240, 1752}; }
    void ExpectSheet(const cv::Mat& front, const cv::Mat& back, int sheet) override
    {
        // Within four levels on average (sensor noise, the host's correction, JPEG); the
        // other face of the same sheet is more than eight levels away.
        const auto& [renderedFront, renderedBack] = m_sheets.at(size_t(sheet));
        EXPECT_LT(MeanDifference(front, renderedFront), 4.0) << "front of sheet " << sheet;
        EXPECT_GT(MeanDifference(front, renderedBack), 8.0) << "front of sheet " << sheet;
        EXPECT_LT(MeanDifference(back, renderedBack), 4.0) << "back of sheet " << sheet;
        EXPECT_GT(MeanDifference(back, renderedFront), 8.0) << "back of sheet " << sheet;
    }
    void ExpectDuplexJobDone() override
    {
        EXPECT_EQ(Model().SheetsLeft(), 0);
        EXPECT_EQ(Model().PageStarts(), 3);
        EXPECT_EQ(Model().Lamp(), 1);
    }

    std::vector<std::string> ProtocolErrors() override { return Model().ProtocolErrors(); }
    void ForgiveCutExchange() override { Model().ClearProtocolErrors(); }

    sim::SimEscapeModel& Model() { return m_scanner->Model(); }

private:
    std::shared_ptr<sim::SimEscapeScanner> m_scanner;
    std::vector<std::pair<cv::Mat, cv::Mat>> m_sheets;
};

// The J2180 and J2180i: factory data in both calibration slots, and a creation that leaves
// the calibration to its worker; pulled out while the creation reads the factory copy.
class J2180ConformanceScanner : public EscapeConformanceScanner {
public:
    J2180ConformanceScanner(uint16_t productId, const std::filesystem::path& scratch)
        : EscapeConformanceScanner(productId, nullptr, scratch)
    {
        Model().WithJ2180([&](sim::SimJ2180Part& j, sim::SimEscapeSensor& s) {
            j.SetFactory(2, sim::SimJ2180Part::Factory::kValid, s);
            j.SetFactory(3, sim::SimJ2180Part::Factory::kValid, s);
        });
    }

    void ScriptUnplugInCreation() override
    {
        // At the factory gain values of the second slot.
        Model().ScriptFault({sim::SimEscapeFault::Kind::kUnplug, 0x66, 2, sim::SimEscapeFault::At::kCommand});
    }
    void ExpectCreated(QVDevCtl& dev) override
    {
        // The factory copy is read and both slots are ready once the worker's calibration ends.
        auto& j2180 = dynamic_cast<QVDevCtlJ2180&>(dev);
        j2180.WaitCalibration();
        EXPECT_TRUE(j2180.m_stEffectiveClb.bEnable[2]);
        EXPECT_TRUE(j2180.m_stEffectiveClb.bEnable[3]);
        int jobEnds = 0;
        Model().WithJ2180([&](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { jobEnds = j.jobEnds; });
        EXPECT_EQ(jobEnds, 1);
        // Its button poll says "not pressed" itself.
        bool pressed = true;
        EXPECT_EQ(dev.DoButtonDectect(&pressed), 0u);
        EXPECT_FALSE(pressed);
    }
};

} // namespace qv::test
