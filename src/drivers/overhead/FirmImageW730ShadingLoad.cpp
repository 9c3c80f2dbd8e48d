// Loading the overhead scanner's shading maps once per connection: kept in memory when the
// device's calibration is unchanged, else from the cache files, else read from the device,
// expanded to the sensor geometry, turned into gains and cached. Every geometry is checked
// against the fixed blocks before anything is read into them.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/ShadingEvents.h"

namespace qv {

using namespace overhead;

namespace {

bool SameStamp(const CLBMAP_W730SHD& a, const CLBMAP_W730SHD& b)
{
    return a.wYear == b.wYear && a.byMonth == b.byMonth && a.byDay == b.byDay && a.byHour == b.byHour &&
           a.byMinute == b.byMinute && a.bySecond == b.bySecond;
}

void CopyStamp(CLBMAP_W730SHD* to, const CLBMAP_W730SHD& from)
{
    to->wYear = from.wYear;
    to->byMonth = from.byMonth;
    to->byDay = from.byDay;
    to->byHour = from.byHour;
    to->byMinute = from.byMinute;
    to->bySecond = from.bySecond;
}

bool FourPositive(const CLBMAP_W730SHDINFO& i)
{
    return i.nSizeX > 0 && i.nSizeY > 0 && i.nAveX > 0 && i.nAveY > 0;
}

bool SizesPositive(const CLBMAP_W730SHDINFO& i)
{
    return i.nSizeX > 0 && i.nSizeY > 0;
}

bool SameAveraging(const CLBMAP_W730SHDINFO& a, const CLBMAP_W730SHDINFO& b)
{
    return a.nAveX == b.nAveX && a.nAveY == b.nAveY;
}

bool PlausiblePosition(const CAMERA_AGC_INFO& c)
{
    return uint16_t(c.sAGC_White_X1) < 640 && c.sAGC_White_X2 >= 0 && c.sAGC_White_X2 < 640 &&
           c.sAGC_White_Y1 >= 0 && c.sAGC_White_Y1 < 480 && c.sAGC_White_Y2 >= 0 && c.sAGC_White_Y2 < 480;
}

bool CameraAskForAGC(const CAMERA_AGC_INFO& c)
{
    if (c.dwPosAGCResult == 0 || c.dwPosAGCResult == 0xFFFFFFFFu)
        return false;
    for (int16_t v : {c.sAGC_White_X1, c.sAGC_White_Y1, c.sAGC_White_X2, c.sAGC_White_Y2, c.sPaperTop_Y,
                      c.sPaperEnd_Y})
        if (uint16_t(v) == 0xFFFF)
            return false;
    return true;
}

} // namespace

// The device's geometry is outside input: every value positive, the covered area within
// 11..9999 each way, and the map both as read and as padded and expanded (half height)
// inside its region, counted in 64 bits.
bool FirmImageW730::ShadingGeometryFits(const CLBMAP_W730SHDINFO& i)
{
    if (!FourPositive(i))
        return false;
    const int64_t coveredX = int64_t(i.nSizeX) * i.nAveX, coveredY = int64_t(i.nSizeY) * i.nAveY;
    if (coveredX < 11 || coveredX > 9999 || coveredY < 11 || coveredY > 9999)
        return false;
    const int64_t raw = int64_t(i.nSizeX) * i.nSizeY * 3;
    const int64_t paddedX = std::max<int64_t>(i.nSizeX, (kShadingWidth + i.nAveX - 1) / i.nAveX);
    const int64_t paddedY = std::max<int64_t>(i.nSizeY, (kShadingHeight + i.nAveY - 1) / i.nAveY);
    const int64_t expanded = paddedX * i.nAveX * paddedY * std::max(1, i.nAveY / 2) * 3;
    return raw <= int64_t(kMapRegionSize) && paddedX * paddedY * 3 <= int64_t(kMapRegionSize) &&
           expanded <= int64_t(kMapRegionSize) && int64_t(kOffWhiteMap) + 2 * expanded <= int64_t(kWhiteBlockSize);
}

void FirmImageW730::ClearShadingSizes()
{
    for (CLBMAP_W730SHDINFO* g : {&m_W730ShdW, &m_W730ShdE, &m_W730ShdB})
        g->nSizeX = g->nSizeY = 0;
}

bool FirmImageW730::W730LoadShadingCompare(const uint8_t* deviceId, const CLBMAP_W730SHD* white,
                                           const CLBMAP_W730SHD* e, const CLBMAP_W730SHD* black) const
{
    const auto* storedW = reinterpret_cast<const CLBMAP_W730SHD*>(m_pClbMapW730W);
    const auto* storedE = reinterpret_cast<const CLBMAP_W730SHD*>(m_pClbMapW730W + kOffEHeader);
    const CLBMAP_W730SHD* storedB = m_pClbMapW730BInfo;
    return m_pClbMapW730W[kOffStale] == 0 && std::memcmp(m_pClbMapW730W + kOffDeviceId, deviceId, 4) == 0 &&
           SizesPositive(storedW->stInfo) && SizesPositive(storedB->stInfo) &&
           SameAveraging(storedW->stInfo, white->stInfo) && SameAveraging(storedE->stInfo, e->stInfo) &&
           SameAveraging(storedB->stInfo, black->stInfo) && SameStamp(*storedW, *white) && SameStamp(*storedE, *e) &&
           SameStamp(*storedB, *black);
}

bool FirmImageW730::LoadW730Shading(const uint8_t* deviceId)
{
    return LoadShading(deviceId, nullptr);
}

bool FirmImageW730::LoadW730ShadingInBackground(const uint8_t* deviceId, std::function<void(bool)> loaded)
{
    return LoadShading(deviceId, &loaded);
}

void FirmImageW730::WaitW730Shading()
{
    if (m_shadingWorker)
        m_shadingWorker->Wait();
}

// background: null to load everything here; else, unless the maps are kept in memory, the
// cache file read, the device's map reads and the conversion go to the worker and
// *background is handed the load's result there.
bool FirmImageW730::LoadShading(const uint8_t* deviceId, std::function<void(bool)>* background)
{
    // A load still under way owns the blocks.
    WaitW730Shading();
    ShadingMarker("FirmImageW730::LoadW730Shading");
    if (!deviceId)
        return false;
    if (!m_pClbMapW730W || !m_pClbMapW730BInfo || !m_pClbMapW730BData || !m_pShadingSource) {
        ClearShadingSizes();
        return false;
    }
    W730ShadingSource& device = *m_pShadingSource;
    ShadingHeaders h;
    if (device.GetShadingDataW730(kShadingKindHeader, &h.white, &h.e, &h.black, nullptr, 0) != 0) {
        LogShadingEvent(kPlaceShadingLoad, int32_t(0x8000FFFF), 0xD5, 0x13);
        return false;
    }
    CLBMAP_W730SHD& white = h.white;
    if (white.wYear < 1901 || white.wYear > 9999 || white.byMonth == 0xFF || white.byKind != 0) {
        ShadingMarker("CKYRLarchFirmImage::KavikLoadShadingInfoError1");
        return false;
    }
    m_W730ShdW = white.stInfo;
    if (!ShadingGeometryFits(white.stInfo)) {
        ShadingMarker("CKYRLarchFirmImage::KavikLoadShadingInfoError4");
        return false;
    }
    uint32_t length = 0;
    if (device.GetShadingLenW730(&length) != 0) {
        ShadingMarker("CKYRLarchFirmImage::KavikLoadShadingInfoError2");
        return false;
    }
    if (int64_t(length) < int64_t(white.stInfo.nSizeX) * white.stInfo.nSizeY * 3) {
        ShadingMarker("CKYRLarchFirmImage::KavikLoadShadingInfoError3");
        return false;
    }
    CAMERA_AGC_INFO camera{};
    h.e = {};
    h.black.stInfo = {0, 0, white.stInfo.nAveX, white.stInfo.nAveY};
    if (device.GetShadingDataW730(kShadingKindCamera, &h.white, &h.e, &h.black, reinterpret_cast<uint8_t*>(&camera),
                                  sizeof camera) != 0) {
        LogShadingEvent(kPlaceShadingLoad, int32_t(0x8000FFFF), 0xD5, 0x14);
        return false;
    }
    if (PlausiblePosition(camera))
        device.SetClbKavikCameraAGCInfo(&camera);

    if (W730LoadShadingCompare(deviceId, &h.white, &h.e, &h.black)) {
        m_W730ShdW = StoredWhiteHeader()->stInfo;
        m_W730ShdE = StoredEHeader()->stInfo;
        m_W730ShdB = m_pClbMapW730BInfo->stInfo;
        return KeepLoadedMaps(deviceId, false, false, false);
    }
    if (CameraAskForAGC(camera))
        device.SetCameraAGCRequest(3);
    for (CLBMAP_W730SHDINFO* g : {&m_W730ShdW, &m_W730ShdE, &m_W730ShdB})
        *g = {0, 0, 1, 2};
    if (!background)
        return LoadMaps(deviceId, h, false);
    // The cache file is read on the worker too: it is tens of megabytes.
    std::array<uint8_t, 4> id;
    std::memcpy(id.data(), deviceId, id.size());
    if (!m_shadingWorker)
        m_shadingWorker = std::make_unique<SerialWorker>(nullptr);
    m_bShadingLeft = true;
    m_shadingWorker->Run([this, id, h, done = std::move(*background)] {
        const bool ok = LoadMaps(id.data(), h, true);
        if (done)
            done(ok);
    });
    return true;
}

// The maps the headers name: from the cache pair, else read from the device (elsewhere: on
// the worker, with the device held for the reads) and converted.
bool FirmImageW730::LoadMaps(const uint8_t* deviceId, ShadingHeaders h, bool elsewhere)
{
    W730ShadingSource& device = *m_pShadingSource;
    CLBMAP_W730SHD &white = h.white, &e = h.e, &black = h.black;
    CLBMAP_W730SHD* storedW = StoredWhiteHeader();
    CLBMAP_W730SHD* storedE = StoredEHeader();
    CLBMAP_W730SHD* storedB = m_pClbMapW730BInfo;
    uint8_t* whiteTable = m_pClbMapW730W + kOffWhiteMap;
    const int halfY = m_pClbMapW730W[kOffHalfY];
    if (W730LoadShadingReadFile(0, deviceId, &white, &e, &black, whiteTable, m_pClbMapW730W + kOffEMap,
                                m_pClbMapW730BData, halfY)) {
        m_W730ShdW = white.stInfo;
        m_W730ShdE = e.stInfo;
        m_W730ShdB = black.stInfo;
        *storedW = white;
        *storedE = e;
        *storedB = black;
        return KeepLoadedMaps(deviceId, false, false, false);
    }
    bool flat = false;
    bool blackKept = false;
    bool failed = false;
    auto reads = [&] {
        if (white.byMonth != 0xFF && e.byMonth != 0xFF && black.byMonth != 0xFF) {
            m_W730ShdW = white.stInfo;
            m_W730ShdE = e.stInfo;
            m_W730ShdB = black.stInfo;
            if (FourPositive(m_W730ShdW) &&
                device.GetShadingDataW730(kShadingKindWhiteData, &white, &e, &black, whiteTable, kMapRegionSize) ==
                    0) {
                CopyStamp(storedW, white);
                storedW->byLevel = white.byLevel;
            }
        }
        m_W730ShdE = storedE->stInfo;
        if (m_pClbMapW730W[kOffStale] == 0 && FourPositive(storedB->stInfo) && SameStamp(*storedB, black)) {
            m_W730ShdB = storedB->stInfo;
            blackKept = true;
        } else if (FourPositive(m_W730ShdB)) {
            if (!ShadingGeometryFits(m_W730ShdB)) {
                ShadingMarker("CKYRLarchFirmImage::KavikLoadShadingInfoError4");
                ClearShadingSizes();
                failed = true;
                return;
            }
            if (device.GetShadingDataW730(kShadingKindBlackData, &white, &e, &black, m_pClbMapW730BData,
                                          kBlackDataSize) == 0)
                CopyStamp(storedB, black);
        }
    };
    if (!elsewhere) {
        reads();
    } else if (!device.WithDeviceHeld(reads)) {
        // A scan start or the release took the device first: the scan start loads the maps.
        ClearShadingSizes();
        m_pClbMapW730W[kOffReload] = 1;
        return false;
    }
    if (failed)
        return false;
    if ((m_W730ShdB.nSizeX < 1 || m_W730ShdB.nSizeY < 1) && FourPositive(m_W730ShdW)) {
        m_W730ShdB = white.stInfo;
        CopyStamp(storedB, black);
        std::memset(m_pClbMapW730BData, 0, size_t(m_W730ShdB.nSizeX) * size_t(m_W730ShdB.nSizeY) * 3);
        flat = true;
    }
    return KeepLoadedMaps(deviceId, true, blackKept, flat);
}

// The geometries stored beside the maps; read from the device, the maps are converted first.
bool FirmImageW730::KeepLoadedMaps(const uint8_t* deviceId, bool fromDevice, bool blackKept, bool flat)
{
    StoredWhiteHeader()->stInfo = m_W730ShdW;
    StoredEHeader()->stInfo = m_W730ShdE;
    m_pClbMapW730BInfo->stInfo = m_W730ShdB;
    std::memcpy(m_pClbMapW730W + kOffDeviceId, deviceId, 4);
    m_pClbMapW730W[kOffStale] = 0;
    if (!SizesPositive(m_W730ShdW)) {
        m_W730ShdE.nSizeX = m_W730ShdE.nSizeY = 0;
        m_W730ShdB.nSizeX = m_W730ShdB.nSizeY = 0;
        return false;
    }
    if (fromDevice)
        ConvertDeviceMaps(blackKept, flat);
    return FinishShadingLoad();
}

bool FirmImageW730::WhenW730ShadingEnds(std::function<void()> done)
{
    if (!std::exchange(m_bShadingLeft, false) || !m_shadingWorker)
        return false;
    // The worker runs its jobs in order: this one after the load.
    m_shadingWorker->Run(std::move(done));
    return true;
}

bool FirmImageW730::FinishShadingLoad()
{
    StoredWhiteHeader()->stInfo = m_W730ShdW;
    StoredEHeader()->stInfo = m_W730ShdE;
    m_pClbMapW730BInfo->stInfo = m_W730ShdB;
    return SizesPositive(m_W730ShdW);
}

// Expands the maps read from the device, turns the white map into gains and caches the pair.
bool FirmImageW730::ConvertDeviceMaps(bool blackKept, bool blackFlat)
{
    const int halfY = m_pClbMapW730W[kOffHalfY];
    uint8_t* whiteTable = m_pClbMapW730W + kOffWhiteMap;
    if (!blackKept)
        W730LoadShadingConvertImg(2, 0, kShadingWidth, kShadingHeight, blackFlat ? 0 : 7, &m_W730ShdB,
                                  m_pClbMapW730BData, halfY, kBlackDataSize);
    W730LoadShadingConvertImg(0, 0, kShadingWidth, kShadingHeight, 7, &m_W730ShdW, whiteTable, halfY,
                              kMapRegionSize);
    if (!SizesPositive(m_W730ShdW) || !SizesPositive(m_W730ShdB))
        return false;
    m_pClbMapW730BInfo->byLevel = blackFlat ? 1 : 0;
    BuildShadingValues(StoredWhiteHeader()->byLevel);
    _CALC_KavikSHD_PARAM param;
    param.nValuesPerLine = 3 * m_W730ShdW.nSizeX;
    param.nLines = m_W730ShdW.nSizeY;
    param.pData = whiteTable;
    // A black map smaller than the white one cannot be laid over it: it is taken as flat.
    const bool blackCovers = m_W730ShdB.nSizeX >= m_W730ShdW.nSizeX && m_W730ShdB.nSizeY >= m_W730ShdW.nSizeY;
    if (blackFlat || !blackCovers) {
        myConvert_8u16u_C3R_SHD(&param);
    } else {
        param.nBlack = -1;
        param.nBlackStep = 3 * m_W730ShdB.nSizeX;
        param.pBlack = m_pClbMapW730BData;
        W730CalcSHDvalueFunc(&param);
    }
    W730LoadShadingCreateFile(0, m_pClbMapW730W + kOffDeviceId, StoredWhiteHeader(), StoredEHeader(),
                              m_pClbMapW730BInfo, whiteTable, m_pClbMapW730W + kOffEMap, m_pClbMapW730BData,
                              halfY);
    return true;
}

} // namespace qv
