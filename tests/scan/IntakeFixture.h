// A scan job controller in the middle of a scan: the settings store open with a base-name
// profile saving to a folder of the test's home, the snapshot of a PDF job, and helpers
// that hand pages over as the image thread does.
#pragma once

#include "ScanControllerFixture.h"
#include "TestPages.h"
#include "scan/output/PdfPageLayer.h"
#include "settings/NConfigMethods.h"

namespace qv::test {

using settings::NConfigMethods;

class PageIntakeTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        Start();
        ASSERT_EQ(NConfigMethods::OpenConfig(14, false), 0u);
        NConfigMethods::SetConfig(2, save.string()); // "Save Folder"
        NConfigMethods::SetConfig(3, 0L);            // base name and counter
        NConfigMethods::SetConfig(4, "Scan");
        NConfigMethods::SetConfig(5, 3L);
        fs::create_directories(save);
        controller->m_ucHardWareType = 14;
        controller->monitorStatusChanged(6, 17); // scanning
        auto& s = controller->m_ScanningSettingForQVCrop;
        s.iCompressQTbl = 389;
        Format(1);
    }
    void TearDown() override
    {
        if (controller && controller->m_pdfContext)
            PDF_End(&controller->m_pdfContext);
        NConfigMethods::CloseConfig();
        ScanControllerTest::TearDown();
    }
    void Format(int format)
    {
        controller->m_ScanningSettingForQVCrop.iFileFormat = format;
        NConfigMethods::SetConfig(18, long(format));
    }
    // Hands a page over as the image thread does: a sheet record for it first.
    uint32_t Page(uint8_t seed, bool front = true, bool unite = false)
    {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        controller->m_arrSheetImage.SetLatestScanCount(int32_t(controller->m_arrSheetImage.Append(sheet)));
        TestPage p(170, 220, 24, 100, seed);
        p.page.bFront = front;
        p.page.bDocUnite = unite;
        sheets.push_back(sheet);
        return controller->scanComplete(&p.page, false);
    }
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (const auto& p : bridge.Posts()) {
            std::string s(4, ' ');
            for (int i = 0; i < 4; ++i)
                s[size_t(i)] = char((p.code >> (24 - 8 * i)) & 0xFF);
            codes.push_back(s);
        }
        return codes;
    }
    std::vector<std::string> ResultNames()
    {
        std::vector<std::string> names;
        for (const auto& f : controller->m_ArrayFilesURL)
            names.push_back(f.filename().string());
        return names;
    }

    fs::path save = home.path() / "Scans";
    std::vector<std::shared_ptr<QV_SHEET_IMG>> sheets;
};

} // namespace qv::test
