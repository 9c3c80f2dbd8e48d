#include "sim/demo/SimulatedRun.h"

#include <cmath>

#include "platform/usb/UsbBus.h"
#include "sim/cmdblock/SimJ3960Model.h"
#include "sim/cmdblock/SimJ840Model.h"
#include "sim/cmdblock/SimJ860Model.h"
#include "sim/cmdblock/SimW730Model.h"
#include "sim/render/PageRenderer.h"

namespace qv::sim {
namespace {

enum class Family { kFirstGeneration, kJ840, kJ860, kJ3960, kEscape, kW730 };

struct ModelRow {
    const char* name;
    Family family;
    uint8_t hardwareType; // the first generation's model; the others' comes with the product id
    uint16_t productId;   // 0 for the first generation
    // The device sends the faces of a duplex sheet as two streams (else front above back).
    bool separateFaces;
    // The scan width, 1/1200 in.
    uint32_t widthDots;
};
// Every model with a simulated scanner, by the names printed on them.
constexpr ModelRow kModels[] = {
    {"zk-7342", Family::kFirstGeneration, 0, 0, false, 10624},
    {"zk-7342w3", Family::kFirstGeneration, 1, 0, false, 10624},
    {"zk-7342m", Family::kFirstGeneration, 2, 0, false, 10624},
    {"J840", Family::kJ840, 10, 0x10FE, false, 10448},
    {"J850", Family::kJ840, 11, 0x1155, false, 10448},
    {"J840M", Family::kJ840, 12, 0x1135, false, 10448},
    {"J850M", Family::kJ840, 13, 0x116F, false, 10448},
    {"J2740", Family::kJ860, 14, 0x11A2, true, 10448},
    {"J2740i", Family::kJ860, 15, 0x128C, true, 10448},
    {"kT900", Family::kJ3960, 16, 0x132B, true, 10448},
    {"j620", Family::kEscape, 20, 0x1156, true, 10368},
    {"j620m", Family::kEscape, 21, 0x117F, true, 10368},
    {"j2460", Family::kEscape, 22, 0x11ED, true, 10368},
    {"j2460i", Family::kEscape, 23, 0x128D, true, 10368},
    {"j2180", Family::kEscape, 30, 0x1200, true, 10368},
};

constexpr double kSheetLengthMm = 297;

double AreaWidthMm(const ModelRow& row) { return row.widthDots / 1200.0 * 25.4; }

std::shared_ptr<SimCmdBlockScanner> MakeScanner(const ModelRow& row)
{
    switch (row.family) {
    case Family::kJ840:
        return std::make_shared<SimCmdBlockScanner>(row.productId, std::make_unique<SimJ840Model>(row.productId));
    case Family::kJ860:
        return std::make_shared<SimCmdBlockScanner>(row.productId, std::make_unique<SimJ860Model>(row.productId));
    case Family::kJ3960:
        return std::make_shared<SimCmdBlockScanner>(row.productId, std::make_unique<SimJ3960Model>(row.productId));
    case Family::kW730:
        return std::make_shared<SimCmdBlockScanner>(row.productId, std::make_unique<SimW730Model>());
    case Family::kFirstGeneration:
    case Family::kEscape:
        break;
    }
    return std::make_shared<SimCmdBlockScanner>(row.hardwareType);
}

// Face f of sheet i: A4 with text and a photo, centred across an area areaWidthMm wide.
PageLayout FaceLayout(const ModelRow& row, const SimulatedRunSheets& wanted, uint32_t i, uint32_t f, double areaWidthMm)
{
    PageLayout l;
    l.dpi = wanted.dpi;
    l.areaWidthMm = areaWidthMm;
    l.areaHeightMm = kSheetLengthMm;
    l.documents[0].leftMm = (AreaWidthMm(row) - 210) / 2;
    l.documents[0].topMm = 0;
    l.documents[0].textLines = 24 - int(i) * 4;
    l.seed = i * 2 + f + 1;
    if (!wanted.printedLines.empty()) {
        l.documents[0].printedLines = wanted.printedLines;
        l.documents[0].printedPt = 26;
        l.documents[0].textLines = 0;
        l.noiseSigma = 0;
    }
    return l;
}

// A4 sheets with text and a photo on both sides, as the model sends them: front above back
// in one JPEG, or the two faces as two streams.
std::vector<SimSheet> RenderSheetsFor(const ModelRow& row, SimulatedRunSheets wanted)
{
    std::vector<SimSheet> sheets;
    for (uint32_t i = 0; i < uint32_t(wanted.count); ++i) {
        const PageLayout faces[2] = {FaceLayout(row, wanted, i, 0, AreaWidthMm(row)),
                                     FaceLayout(row, wanted, i, 1, AreaWidthMm(row))};
        // The length the scanner reports is one face's, as the renderer makes it (a multiple
        // of 16 lines, whole rows of blocks, so the two faces of the stream split cleanly).
        const uint32_t lines = (uint32_t(std::lround(kSheetLengthMm * wanted.dpi / 25.4)) + 15) / 16 * 16;
        if (row.separateFaces)
            sheets.push_back({PageRenderer::RenderJpeg(faces[0]), PageRenderer::RenderJpeg(faces[1]), lines});
        else
            sheets.push_back({PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, lines});
    }
    return sheets;
}

// The escape-code scanners render each face themselves through their sensor: the hopper
// holds the faces as printed, A4 centred on the plate.
std::vector<std::pair<cv::Mat, cv::Mat>> RenderFacesFor(const ModelRow& row, SimulatedRunSheets wanted)
{
    std::vector<std::pair<cv::Mat, cv::Mat>> pages;
    for (uint32_t i = 0; i < uint32_t(wanted.count); ++i) {
        cv::Mat faces[2];
        // The area rounded up to the sensor's pixels.
        for (uint32_t f = 0; f < 2; ++f)
            faces[f] = PageRenderer::Render(FaceLayout(row, wanted, i, f, AreaWidthMm(row) - 0.5)).pixels;
        pages.emplace_back(faces[0], faces[1]);
    }
    return pages;
}

const ModelRow* RowOf(std::string_view model)
{
    for (const ModelRow& row : kModels)
        if (model == row.name)
            return &row;
    return nullptr;
}

} // namespace

std::vector<SimSheet> SimulatedRun::RenderSheets(SimulatedRunSheets wanted)
{
    return RenderSheetsFor(kModels[0], wanted);
}

std::vector<std::string> SimulatedRun::Models()
{
    std::vector<std::string> names;
    for (const ModelRow& row : kModels)
        names.emplace_back(row.name);
    return names;
}

const std::string& SimulatedRun::ModelNames()
{
    static const std::string text = [] {
        std::string t;
        for (const ModelRow& row : kModels)
            t += (t.empty() ? "" : ", ") + std::string(row.name);
        return t;
    }();
    return text;
}

std::unique_ptr<SimulatedRun> SimulatedRun::Create(std::string_view model, std::string* error,
                                                   SimulatedRunSheets sheets)
{
    if (RowOf(model))
        return std::unique_ptr<SimulatedRun>(new SimulatedRun(std::string(model), sheets));
    if (error)
        *error = "no simulated scanner \"" + std::string(model) + "\"; choose one of " + ModelNames();
    return nullptr;
}

SimulatedRun::SimulatedRun(std::string model, SimulatedRunSheets sheets) : m_model(std::move(model))
{
    const ModelRow& row = *RowOf(m_model);
    if (row.family == Family::kEscape) {
        m_escape = std::make_shared<SimEscapeScanner>(row.productId);
        // A scanner that has run before: its main firmware is up, so no firmware file is needed.
        m_escape->Model().SetMainFirmware(true);
        m_escape->Model().SetUsbBits(true, true);
        // A J2180 keeps its factory calibration from the maker.
        if (SimJ2180Part::IsJ2180(row.productId))
            m_escape->Model().WithJ2180([](SimJ2180Part& j, SimEscapeSensor& sensor) {
                j.SetFactory(2, SimJ2180Part::Factory::kValid, sensor);
                j.SetFactory(3, SimJ2180Part::Factory::kValid, sensor);
            });
    } else {
        m_scanner = MakeScanner(row);
    }
    LoadSheets(sheets);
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
    if (m_escape)
        m_escape->PlugInto(m_bus, 1, {1});
    else
        m_scanner->PlugInto(m_bus, 1, {1});
}

void SimulatedRun::PressButton()
{
    if (m_escape)
        m_escape->Model().PressButton();
    else
        m_scanner->Model().PressButton();
}

void SimulatedRun::LoadSheets(SimulatedRunSheets sheets)
{
    if (m_escape)
        m_escape->Model().LoadPages(RenderFacesFor(*RowOf(m_model), sheets));
    else
        m_scanner->Model().LoadSheets(RenderSheetsFor(*RowOf(m_model), sheets));
}

int SimulatedRun::SheetsLeft() const
{
    return m_escape ? m_escape->Model().SheetsLeft() : int(m_scanner->Model().SheetsLeft());
}

std::vector<std::string> SimulatedRun::ProtocolErrors() const
{
    return m_escape ? m_escape->Model().ProtocolErrors() : m_scanner->Model().ProtocolErrors();
}

} // namespace qv::sim
