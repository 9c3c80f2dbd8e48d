// The command-block simulators as the conformance scenarios see them: sheets rendered as the
// family's scanner sends them (JPEG, both faces in one stream or each on its own), faults
// struck at a byte offset of a sheet, and the job's commands read back from the command log.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "CmdBlockFamilies.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "drivers/ConformanceScanner.h"
#include "sim/cmdblock/SimCmdBlockWire.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {

class CmdBlockConformanceScanner : public ConformanceScanner {
public:
    explicit CmdBlockConformanceScanner(const CmdBlockFamily& family) : m_family(family), m_scanner(family.makeScanner()) {}
    ~CmdBlockConformanceScanner() override { LOG_MODE = 0; }

    uint32_t PlugInto(platform::usb::VirtualUsbBus& bus) override { return m_scanner->PlugInto(bus, 1, {2}); }
    void SetJobProperties(QV_PROP_BLOCK& p) override
    {
        p.SCAN_FACE = 3;
        p.SCAN_RES_X = p.SCAN_RES_Y = 100;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
    }

    void LoadThreeSheets(SheetLength) override
    {
        // Rendering is the slow part; each family's sheets are rendered once.
        static std::mutex renderedMutex;
        static std::map<std::string, std::vector<sim::SimSheet>> rendered;
        std::lock_guard lock(renderedMutex);
        std::vector<sim::SimSheet>& cached = rendered[m_family.name];
        if (cached.empty())
            cached = RenderThreeSheets();
        m_sheets = cached;
        Model().LoadSheets(m_sheets);
    }
    int SheetsLeft() override { return int(Model().SheetsLeft()); }
    void SetCoverOpen(bool open) override { Model().SetCoverOpen(open); }
    void SetFeedHook(std::function<void(int)> hook) override { Model().SetFeedHook(std::move(hook)); }
    void ScriptPageFault(int sheet, PageFault fault) override
    {
        const sim::SimSheet& s = m_sheets.at(size_t(sheet));
        Model().ScriptReadFault(sheet, fault == PageFault::kJam ? sim::SimReadFault::kPaperJam : sim::SimReadFault::kMultiFeed,
                                uint32_t((s.front.size() + s.back.size()) / 2));
    }
    void ScriptShortIdentityReply() override { Model().ScriptShortReply(sim::wire::kOpInquiry, 20); }
    size_t ScriptUnplugMidPage() override
    {
        sim::SimDevice* scanner = m_scanner.get();
        Model().SetFeedHook([scanner](int sheet) {
            if (sheet == 1) // a few replies into the second sheet's page
                scanner->ScriptFault({sim::SimDevice::FaultKind::kUnplug, sim::SimDevice::Direction::kIn, 4});
        });
        return 2;
    }

    cv::Size PageSize() const override { return {827, 1169}; } // A4 at 100 dpi
    int PageSizeTolerance() const override { return 6; }       // the document search may trim a line or two
    void ExpectSheet(const cv::Mat& front, const cv::Mat& back, int sheet) override
    {
        // The fronts carry a photo and are darker.
        EXPECT_LT(cv::mean(front)[0] + 5, cv::mean(back)[0]) << "sheet " << sheet << ": the front comes first";
    }
    void BeforeDuplexJob() override { LOG_MODE = 1; }
    void ExpectDuplexJobDone() override
    {
        LOG_MODE = 0;
        EXPECT_EQ(Model().SheetsLeft(), 0u);
        std::ifstream in(QVDevCtlCommandLog::GetLogFilePath());
        std::stringstream log;
        log << in.rdbuf();
        std::vector<const char*> names{"Mode Select", "Set Window", "Send LUT", "Paper Control", "Scan",
                                       "Check Image Data Is Ready", "Get Image Data", "Get Paper Length",
                                       "Get Hardware Status"};
        if (m_family.lampStep)
            names.push_back("Lamp Control");
        if (m_family.extraLogName)
            names.push_back(m_family.extraLogName);
        for (const char* name : names)
            EXPECT_NE(log.str().find(std::string("[Command] :  ") + name + "\n"), std::string::npos) << name;
    }
    void ExpectCreated(QVDevCtl&) override
    {
        EXPECT_EQ(Model().FirstReadDate()[1], 1); // the virtual clock's January
    }

    std::vector<std::string> ProtocolErrors() override { return Model().ProtocolErrors(); }

    sim::SimCmdBlockModel& Model() { return m_scanner->Model(); }
    sim::SimCmdBlockScanner& Scanner() { return *m_scanner; }

private:
    // Three A4 sheets at 100 dpi centred in the scan width, each face as the family's
    // scanner sends it; the fronts carry text and a photo, the backs one line.
    std::vector<sim::SimSheet> RenderThreeSheets() const
    {
        std::vector<sim::SimSheet> sheets;
        const double area = m_family.scanWidthMm;
        for (uint32_t i = 0; i < 3; ++i) {
            sim::PageLayout front = sim::PageRenderer::OneTextLine(100);
            sim::PageLayout back = sim::PageRenderer::OneTextLine(100);
            front.documents[0].textLines = 30;
            front.documents[0].photos = 2;
            for (sim::PageLayout* layout : {&front, &back}) {
                layout->areaWidthMm = area;
                layout->documents[0].leftMm = (area - 210) / 2;
                layout->seed = i * 2 + (layout == &back) + 1;
            }
            if (m_family.separateFaces)
                sheets.push_back({sim::PageRenderer::RenderJpeg(front), sim::PageRenderer::RenderJpeg(back), 1232});
            else
                sheets.push_back({sim::PageRenderer::RenderDuplexJpeg(front, back), {}, 1232});
        }
        return sheets;
    }

    const CmdBlockFamily& m_family;
    std::shared_ptr<sim::SimCmdBlockScanner> m_scanner;
    std::vector<sim::SimSheet> m_sheets;
};

// The overhead book scanner: one face of one page per job, on the page lines of a short book.
class W730ConformanceScanner : public CmdBlockConformanceScanner {
public:
    W730ConformanceScanner() : CmdBlockConformanceScanner(FamilyNamed(kHW400)) {}

    void SetJobProperties(QV_PROP_BLOCK& p) override
    {
        CmdBlockConformanceScanner::SetJobProperties(p);
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        Sim().SetPageLines(240);
    }
    void ExpectCreated(QVDevCtl&) override
    {
        EXPECT_EQ(Sim().DateParams().at(2), 1); // the virtual clock's January
    }
    size_t ScriptUnplugMidPage() override
    {
        // A few replies after the page's scan starts.
        sim::SimDevice* scanner = &Scanner();
        Model().SetCommandHook([scanner, armed = false](uint8_t opcode) mutable {
            if (opcode == sim::wire::kOpScan && !std::exchange(armed, true))
                scanner->ScriptFault({sim::SimDevice::FaultKind::kUnplug, sim::SimDevice::Direction::kIn, 4});
        });
        return 0;
    }

private:
    sim::SimW730Model& Sim() { return dynamic_cast<sim::SimW730Model&>(Model()); }
};

} // namespace qv::test
