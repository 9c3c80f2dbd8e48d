#include "sim/demo/SimulatedRun.h"

#include <cmath>

#include "platform/usb/UsbBus.h"
#include "sim/render/PageRenderer.h"

namespace qv::sim {
namespace {

struct ModelRow {
    const char* name;
    uint8_t hardwareType;
};
// The first-generation models, by the names printed on them.
constexpr ModelRow kModels[] = {{"zk-7342", 0}, {"zk-7342w3", 1}, {"zk-7342m", 2}};

// The scan width of the first generation (10624/1200 in); the scanner sends the paper's
// own length, so an A4 sheet comes as 297 mm of lines.
constexpr double kAreaWidthMm = 10624 / 1200.0 * 25.4;
constexpr double kSheetLengthMm = 297;

} // namespace

// A4 sheets with text and a photo on both sides, front above back in one JPEG as the
// first generation sends a duplex sheet.
std::vector<SimSheet> SimulatedRun::RenderSheets(SimulatedRunSheets wanted)
{
    std::vector<SimSheet> sheets;
    for (uint32_t i = 0; i < uint32_t(wanted.count); ++i) {
        PageLayout faces[2];
        for (uint32_t f = 0; f < 2; ++f) {
            PageLayout& l = faces[f];
            l.dpi = wanted.dpi;
            l.areaWidthMm = kAreaWidthMm;
            l.areaHeightMm = kSheetLengthMm;
            l.documents[0].leftMm = (kAreaWidthMm - 210) / 2;
            l.documents[0].topMm = 0;
            l.documents[0].textLines = 24 - int(i) * 4;
            l.seed = i * 2 + f + 1;
        }
        // The length the scanner reports is one face's, as the renderer makes it (a multiple
        // of 16 lines, whole rows of blocks, so the two faces of the stream split cleanly).
        const uint32_t lines = (uint32_t(std::lround(kSheetLengthMm * wanted.dpi / 25.4)) + 15) / 16 * 16;
        sheets.push_back({PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, lines});
    }
    return sheets;
}

const char* SimulatedRun::ModelNames()
{
    return "zk-7342, zk-7342w3, zk-7342m";
}

std::unique_ptr<SimulatedRun> SimulatedRun::Create(std::string_view model, std::string* error,
                                                   SimulatedRunSheets sheets)
{
    for (const ModelRow& row : kModels)
        if (model == row.name)
            return std::unique_ptr<SimulatedRun>(new SimulatedRun(row.name, row.hardwareType, sheets));
    if (error)
        *error = "no simulated scanner \"" + std::string(model) + "\"; choose one of " + ModelNames();
    return nullptr;
}

SimulatedRun::SimulatedRun(std::string model, uint8_t hardwareType, SimulatedRunSheets sheets)
    : m_model(std::move(model)), m_scanner(std::make_shared<SimCmdBlockScanner>(hardwareType))
{
    m_scanner->Model().LoadSheets(RenderSheets(sheets));
}

SimulatedRun::~SimulatedRun()
{
    if (m_installed)
        platform::usb::SetUsbBus(nullptr);
}

void SimulatedRun::Install()
{
    platform::usb::SetUsbBus(&m_bus);
    m_installed = true;
}

void SimulatedRun::Plug()
{
    if (m_plugged)
        return;
    m_plugged = true;
    m_scanner->PlugInto(m_bus, 1, {1});
}

void SimulatedRun::PressButton()
{
    m_scanner->Model().PressButton();
}

void SimulatedRun::LoadSheets(SimulatedRunSheets sheets)
{
    m_scanner->Model().LoadSheets(RenderSheets(sheets));
}

int SimulatedRun::SheetsLeft() const
{
    return int(m_scanner->Model().SheetsLeft());
}

} // namespace qv::sim
