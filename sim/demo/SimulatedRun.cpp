#include "sim/demo/SimulatedRun.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include <string.h>

#include "platform/camera/CameraSource.h"
#include "platform/clock/Clock.h"
#include "platform/usb/UsbBus.h"
#include "sim/cmdblock/SimJ3960Model.h"
#include "sim/cmdblock/SimJ840Model.h"
#include "sim/cmdblock/SimJ860Model.h"
#include "sim/cmdblock/SimW730Model.h"
#include "sim/render/PageRenderer.h"

namespace qv::sim {
namespace {

enum class Family { kFirstGeneration, kJ840, kJ860, kJ3960, kEscape, kW730, kWifi };

struct ModelRow {
    const char* name;
    Family family;
    uint8_t hardwareType; // the first generation's model; the others' comes with the product id
    uint16_t productId;   // 0 for the first generation
    // The device sends the faces of a duplex sheet as two streams (else front above back).
    bool separateFaces;
    // The scan width, 1/1200 in.
    uint32_t widthDots;
    // Its firmware offers eScan: the device information says so (only eScan-capable types).
    bool eScan;
    // A portable model: it reads one face at 300 or 600 dpi, and a sheet fed through its
    // slot is read with the backing above and below it (its automatic size finds the
    // page within the image).
    bool portable = false;
    // Listed among the models the run offers; a model left out still runs when named.
    bool offered = true;
};
// Every model with a simulated scanner, by the names printed on them.
constexpr ModelRow kModels[] = {
    {"zk-7342", Family::kFirstGeneration, 0, 0, false, 10624, false},
    {"zk-7342w3", Family::kFirstGeneration, 1, 0, false, 10624, false},
    {"zk-7342m", Family::kFirstGeneration, 2, 0, false, 10624, false},
    {"J840", Family::kJ840, 10, 0x10FE, false, 10448, false},
    {"J850", Family::kJ840, 11, 0x1155, false, 10448, false},
    {"J840M", Family::kJ840, 12, 0x1135, false, 10448, false},
    {"J850M", Family::kJ840, 13, 0x116F, false, 10448, false},
    {"J2740", Family::kJ860, 14, 0x11A2, true, 10448, true},
    {"J2740i", Family::kJ860, 15, 0x128C, true, 10448, false},
    {"kT900", Family::kJ3960, 16, 0x132B, true, 10448, true},
    {"kT300", Family::kJ3960, 32, 0x13F4, true, 10368, false, true},
    // The kT900 on the network: qv-sim-wifi on a loopback address.
    {"kT900-wifi", Family::kWifi, 16, 0x132B, true, 10448, true},
    {"j620", Family::kEscape, 20, 0x1156, true, 10368, false},
    {"j620m", Family::kEscape, 21, 0x117F, true, 10368, false},
    {"j2460", Family::kEscape, 22, 0x11ED, true, 10368, false},
    {"j2460i", Family::kEscape, 23, 0x128D, true, 10368, true},
    {"j2180", Family::kEscape, 30, 0x1200, true, 10368, true},
    {"j2180i", Family::kEscape, 31, 0x1447, true, 10368, false},
    // The overhead book scanner: an open book lies on its table (its pages are the sheets).
    {"hw400", Family::kW730, 40, 0x128E, false, 22288, true},
};

constexpr double kSheetWidthMm = 210, kSheetLengthMm = 297;
// The backing a portable model reads above the sheet (and as much below it).
constexpr double kPortableMarginMm = 8;

double AreaWidthMm(const ModelRow& row) { return row.widthDots / 1200.0 * 25.4; }

// The J2180 family: slot-fed escape-code models whose simulator reads the bright backing
// before the sheet itself.
bool SlotFed(const ModelRow& row) { return row.family == Family::kEscape && SimJ2180Part::IsJ2180(row.productId); }
// The portable and slot-fed models' windows are 300 or 600 dpi only: their host scales the
// page down.
uint32_t ScanDpi(const ModelRow& row, const SimulatedRunSheets& wanted)
{
    return row.portable || SlotFed(row) ? (wanted.dpi <= 300 ? 300 : 600) : wanted.dpi;
}
double TopMarginMm(const ModelRow& row) { return row.portable ? kPortableMarginMm : 0; }
double AreaLengthMm(const ModelRow& row) { return kSheetLengthMm + 2 * TopMarginMm(row); }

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
    case Family::kWifi:
        break;
    }
    return std::make_shared<SimCmdBlockScanner>(row.hardwareType);
}

// Face f of sheet i: A4 with text and a photo, centred across an area areaWidthMm wide.
PageLayout FaceLayout(const ModelRow& row, const SimulatedRunSheets& wanted, uint32_t i, uint32_t f, double areaWidthMm)
{
    PageLayout l;
    l.dpi = ScanDpi(row, wanted);
    l.areaWidthMm = areaWidthMm;
    l.areaHeightMm = AreaLengthMm(row);
    l.documents[0].leftMm = (AreaWidthMm(row) - 210) / 2;
    l.documents[0].topMm = TopMarginMm(row);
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

// Sheet i: A4 with text and a photo on both sides, as the model sends them: front above
// back in one JPEG, the two faces as two streams, or (the portable model) the front alone.
// It draws itself again at the resolution a scan's window asks, and no longer than the
// window's maxLines (0: the whole sheet).
SimSheet RenderSheet(const ModelRow& row, const SimulatedRunSheets& wanted, uint32_t i, uint32_t maxLines = 0)
{
    PageLayout faces[2] = {FaceLayout(row, wanted, i, 0, AreaWidthMm(row)),
                           FaceLayout(row, wanted, i, 1, AreaWidthMm(row))};
    // The length the scanner reports is one face's, as the renderer makes it (a multiple
    // of 16 lines, whole rows of blocks, so the two faces of the stream split cleanly), or
    // the window's length where the read stopped short of the sheet's end.
    const uint32_t dpi = ScanDpi(row, wanted);
    uint32_t lines = (uint32_t(std::lround(AreaLengthMm(row) * dpi / 25.4)) + 15) / 16 * 16;
    if (maxLines > 0 && maxLines < lines) {
        lines = maxLines;
        faces[0].lines = faces[1].lines = lines;
    }
    SimSheet sheet;
    if (row.portable)
        sheet = {PageRenderer::RenderJpeg(faces[0]), {}, lines};
    else if (row.separateFaces)
        sheet = {PageRenderer::RenderJpeg(faces[0]), PageRenderer::RenderJpeg(faces[1]), lines};
    else
        sheet = {PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, lines};
    sheet.dpi = dpi;
    sheet.redraw = [&row, wanted, i](uint32_t asked, uint32_t askedLines, SimSheet& drawn) {
        SimulatedRunSheets at = wanted;
        at.dpi = asked;
        drawn = RenderSheet(row, at, i, askedLines);
    };
    return sheet;
}

std::vector<SimSheet> RenderSheetsFor(const ModelRow& row, SimulatedRunSheets wanted)
{
    std::vector<SimSheet> sheets;
    for (uint32_t i = 0; i < uint32_t(wanted.count) && !PageRenderer::DrawingStopped(); ++i)
        sheets.push_back(RenderSheet(row, wanted, i));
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
        for (uint32_t f = 0; f < 2; ++f) {
            PageLayout l = FaceLayout(row, wanted, i, f, AreaWidthMm(row) - 0.5);
            if (!SlotFed(row)) {
                faces[f] = PageRenderer::Render(l).pixels;
                continue;
            }
            if (PageRenderer::DrawingStopped())
                return {};
            // The sheet alone, to its edges: the simulator reads the slot's backing around it.
            l.areaWidthMm = kSheetWidthMm;
            l.areaHeightMm = kSheetLengthMm;
            l.documents[0].leftMm = 0;
            const cv::Rect sheet(0, 0, int(std::lround(kSheetWidthMm * l.dpi / 25.4)),
                                 int(std::lround(kSheetLengthMm * l.dpi / 25.4)));
            const cv::Mat drawn = PageRenderer::Render(l).pixels;
            if (drawn.empty())
                return {};
            faces[f] = drawn(sheet).clone();
        }
        if (PageRenderer::DrawingStopped())
            return {};
        pages.emplace_back(faces[0], faces[1]);
    }
    return pages;
}

// The run's book on the overhead scanner's table, in the scanner's 300-dpi geometry: two
// pages of text lines either side of a gutter on the dark table, the print different on
// every spread (its number as blocks in the top margin), so each turn gives a new page.
uint8_t BookPage(int spread, uint32_t bottom, uint32_t x, uint32_t y, int c)
{
    if (x < 220 || x > 5352 || y < 120 || y > bottom)
        return uint8_t(45 + c * 2);
    const int gutter = std::abs(int(x) - 2786);
    if (gutter < 40)
        return uint8_t(120 + gutter * 3);
    const uint32_t blocks = uint32_t(spread % 8 + 1);
    if (y >= 160 && y < 240 && x >= 400 && x < 400 + 120 * blocks && (x - 400) % 120 < 80)
        return uint8_t(30 + c * 5);
    const uint32_t period = 30 + 8 * uint32_t(spread % 4);
    const bool margin = y < 300 || (x % 2786) < 250 || (x % 2786) > 2536;
    if (!margin && (y / period) % 2 == 0 && (x / 45) % 5 != 4)
        return uint8_t(30 + c * 5);
    return uint8_t(245 - c * 4);
}

constexpr uint32_t kBookEndLine = 2700;
// The scanner ends its page this far below the book's lower edge.
constexpr uint32_t kBelowBook = 60;


} // namespace

// The spread the scanner sees: the camera's world holds the book; its page is looked at
// once per scanned page, when the page's first pixel is drawn.
struct BookOnTable {
    std::shared_ptr<SimCameraWorld> world;
    std::atomic<int> spread{0};
    std::atomic<uint32_t> bottom{kBookEndLine - kBelowBook}; // the book's lower edge
};

// The sheets a J2180 user holds: its slot takes one sheet at a time, and the scanner
// calibrates only while its paper path is empty. The scanner is plugged in with its slot
// empty, the first sheet goes in as the button is pressed, and each further one as the
// scanner draws the one before it in (the feed hook runs on the reading thread).
struct SheetsAtTheSlot {
    std::mutex mutex;
    std::deque<std::pair<cv::Mat, cv::Mat>> sheets;

    // The next sheet into the empty slot.
    void InsertNext(SimEscapeModel& scanner)
    {
        std::lock_guard lock(mutex);
        if (sheets.empty() || scanner.SheetsLeft() != 0)
            return;
        scanner.LoadPages({sheets.front()});
        sheets.pop_front();
    }
    int Count()
    {
        std::lock_guard lock(mutex);
        return int(sheets.size());
    }
};

namespace {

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

std::vector<SimSheet> SimulatedRun::RenderSheets(std::string_view model, SimulatedRunSheets wanted)
{
    const ModelRow* row = RowOf(model);
    if (!row || row->family == Family::kEscape || row->family == Family::kW730)
        return {};
    return RenderSheetsFor(*row, wanted);
}

std::vector<std::string> SimulatedRun::Models()
{
    std::vector<std::string> names;
    for (const ModelRow& row : kModels)
        if (row.offered)
            names.emplace_back(row.name);
    return names;
}

bool SimulatedRun::OffersEScan(std::string_view model)
{
    const ModelRow* row = RowOf(model);
    return row && row->eScan;
}

int SimulatedRun::HardwareType(std::string_view model)
{
    const ModelRow* row = RowOf(model);
    return row ? row->hardwareType : -1;
}

const std::string& SimulatedRun::ModelNames()
{
    static const std::string text = [] {
        std::string t;
        for (const ModelRow& row : kModels)
            if (row.offered)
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
    if (row.family == Family::kWifi) {
        m_wifiModel = true;
        m_wifiIdentity = SimWifiProcess::NewIdentity("kT900");
        m_wifiSheets = sheets;
        return;
    }
    if (row.family == Family::kEscape) {
        m_escape = std::make_shared<SimEscapeScanner>(row.productId);
        // A scanner that has run before: its main firmware is up, so no firmware file is needed,
        // and it stays up when the scanner is plugged in again.
        m_escape->Model().SetMainFirmware(true);
        m_escape->Model().SetMainFirmwareKept(true);
        m_escape->Model().SetUsbBits(true, true);
        // The run scans page after page in the application's process: no transfer log.
        m_escape->Model().SetKeepTranscript(false);
        m_escape->Model().SetEScanFirmware(row.eScan);
        // A J2180 keeps its factory calibration from the maker.
        if (SlotFed(row)) {
            m_escape->Model().WithJ2180([](SimJ2180Part& j, SimEscapeSensor& sensor) {
                j.SetFactory(2, SimJ2180Part::Factory::kValid, sensor);
                j.SetFactory(3, SimJ2180Part::Factory::kValid, sensor);
            });
            m_hand = std::make_shared<SheetsAtTheSlot>();
            SimEscapeModel* scanner = &m_escape->Model(); // the hook lives in it
            m_escape->Model().SetFeedHook([hand = m_hand, scanner](int) { hand->InsertNext(*scanner); });
        }
    } else {
        m_scanner = MakeScanner(row);
        m_scanner->Model().SetEScanFirmware(row.eScan);
    }
    if (auto* book = m_scanner ? dynamic_cast<SimW730Model*>(&m_scanner->Model()) : nullptr) {
        // The camera sees the scanner's table: the book at its page and the scanner's IR LED.
        m_world = std::make_shared<SimCameraWorld>();
        m_world->FollowIrLed([book] { return book->IRLedOn(); });
        m_camera = std::make_unique<SimCamera>(m_world);
        m_table = std::make_shared<BookOnTable>();
        m_table->world = m_world;
        book->SetDocument([table = m_table](uint32_t x, uint32_t y, int c) {
            if (x == 0 && y == 0 && c == 0)
                table->spread.store(table->world->Page(), std::memory_order_relaxed);
            return BookPage(table->spread.load(std::memory_order_relaxed),
                            table->bottom.load(std::memory_order_relaxed), x, y, c);
        });
        // The scanner ends its page a little below the book's lower edge.
        book->SetPageLines(kBookEndLine);
    }
    LoadFirstSheets(sheets);
}

SimulatedRun::~SimulatedRun()
{
    // Sheets still being drawn are not wanted any more: the drawing stops within a line of
    // them, so an end during the start is not held for seconds.
    m_stopDrawing = true;
    WaitForSheets();
    if (m_sweep.joinable())
        m_sweep.join();
    if (m_installed) {
        platform::usb::SetUsbBus(nullptr);
        if (m_camera)
            platform::camera::SetCameraDevice(nullptr);
    }
}

bool SimulatedRun::Install(std::string* error, const std::function<bool()>& keepWaiting)
{
    platform::usb::SetUsbBus(&m_bus);
    if (m_camera)
        platform::camera::SetCameraDevice(m_camera.get());
    m_installed = true;
    if (!m_wifiModel || m_wifi)
        return true;
    std::string why;
    m_wifi = SimWifiProcess::Start(m_wifiIdentity, m_wifiSheets.count, &why, keepWaiting);
    if (!m_wifi && error)
        *error = why;
    return m_wifi != nullptr;
}

void SimulatedRun::ForgetWifiPassword()
{
    ::explicit_bzero(m_wifiIdentity.password.data(), m_wifiIdentity.password.size());
    m_wifiIdentity.password.clear();
}

void SimulatedRun::SetBookLines(uint32_t lines)
{
    if (!m_table || lines <= kBelowBook + 120)
        return;
    m_table->bottom = lines - kBelowBook;
    static_cast<SimW730Model&>(m_scanner->Model()).SetPageLines(lines);
}

void SimulatedRun::TurnPage()
{
    if (!m_world || m_turning.exchange(true))
        return;
    if (m_sweep.joinable())
        m_sweep.join();
    // Across the whole book in 0.9 s, a move every 25 ms (the camera takes 20 frames a second).
    // A camera that falls behind, on a busy machine, still sees every second move: while the
    // camera is open the hand waits for its frame, as it would be seen moving on a camera of
    // that speed.
    m_sweep = std::thread([this] {
        constexpr int kFrom = -120, kTo = 650, kSteps = 36, kStepMs = 25, kFrameWaitMs = 3000;
        uint64_t seen = m_camera->FramesTaken();
        for (int i = 0; i <= kSteps; ++i) {
            m_world->MoveHand(kFrom + (kTo - kFrom) * i / kSteps);
            platform::SleepMs(kStepMs);
            if (i % 2 == 0)
                continue;
            for (int waited = 0; m_camera->IsOpen() && m_camera->FramesTaken() == seen && waited < kFrameWaitMs;
                 waited += 5)
                platform::SleepMs(5);
            seen = m_camera->FramesTaken();
        }
        m_world->RemoveHand();
        m_turning = false;
    });
}

void SimulatedRun::Plug()
{
    if (m_location != 0 || (m_plugged && m_wifiModel))
        return;
    WaitForSheets();
    m_plugged = true;
    if (m_wifiModel)
        return; // on the network since Install
    m_location = m_escape ? m_escape->PlugInto(m_bus, 1, {1}) : m_scanner->PlugInto(m_bus, 1, {1});
}

void SimulatedRun::Unplug()
{
    if (m_location != 0)
        m_bus.Unplug(m_location);
    m_location = 0;
}

void SimulatedRun::PressButton()
{
    WaitForSheets();
    if (m_wifiModel) {
        if (m_wifi)
            m_wifi->PressButton();
        return;
    }
    if (m_escape) {
        if (m_hand)
            m_hand->InsertNext(m_escape->Model());
        m_escape->Model().PressButton();
    } else {
        m_scanner->Model().PressButton();
    }
}

void SimulatedRun::WaitForSheets() const
{
    std::lock_guard lock(m_renderLock);
    if (m_render.joinable())
        m_render.join();
}

void SimulatedRun::LoadSheets(SimulatedRunSheets sheets)
{
    WaitForSheets();
    LoadRendered(sheets);
}

void SimulatedRun::LoadFirstSheets(SimulatedRunSheets sheets)
{
    if (m_world || m_wifiModel) {
        LoadRendered(sheets);
        return;
    }
    // Drawing the sheets takes seconds: it runs beside the application's start.
    std::lock_guard lock(m_renderLock);
    m_sheetsReady = false;
    m_render = std::thread([this, sheets] {
        PageRenderer::StopDrawingWhen(&m_stopDrawing);
        LoadRendered(sheets);
        PageRenderer::StopDrawingWhen(nullptr);
        m_sheetsReady = true;
    });
}

void SimulatedRun::LoadRendered(SimulatedRunSheets sheets)
{
    if (m_world) {
        // A fresh book, open at its first page.
        m_bookPages = sheets.count;
        m_bookScansBefore = Book().PageCount();
        m_world->SetPage(0);
        return;
    }
    if (m_wifiModel) {
        if (m_wifi)
            m_wifi->LoadSheets(sheets.count);
        else
            m_wifiSheets.count += sheets.count;
        return;
    }
    // Sheets cut short by the run's end go nowhere.
    if (m_hand) {
        std::lock_guard lock(m_hand->mutex);
        auto faces = RenderFacesFor(*RowOf(m_model), sheets);
        if (!PageRenderer::DrawingStopped())
            for (auto& sheet : faces)
                m_hand->sheets.push_back(std::move(sheet));
    } else if (m_escape) {
        auto faces = RenderFacesFor(*RowOf(m_model), sheets);
        if (!PageRenderer::DrawingStopped())
            m_escape->Model().LoadPages(std::move(faces));
    } else {
        auto drawn = RenderSheetsFor(*RowOf(m_model), sheets);
        if (!PageRenderer::DrawingStopped())
            m_scanner->Model().LoadSheets(std::move(drawn));
    }
}

int SimulatedRun::SheetsLeft() const
{
    WaitForSheets();
    if (m_world)
        return std::max(0, m_bookPages - int(Book().PageCount() - m_bookScansBefore));
    if (m_wifiModel)
        return m_wifi ? m_wifi->SheetsLeft() : m_wifiSheets.count;
    if (m_escape)
        return m_escape->Model().SheetsLeft() + (m_hand ? m_hand->Count() : 0);
    return int(m_scanner->Model().SheetsLeft());
}

std::vector<std::string> SimulatedRun::ProtocolErrors() const
{
    if (m_wifiModel)
        return {}; // the Wi-Fi scanner keeps its own, in its process
    return m_escape ? m_escape->Model().ProtocolErrors() : m_scanner->Model().ProtocolErrors();
}

} // namespace qv::sim
