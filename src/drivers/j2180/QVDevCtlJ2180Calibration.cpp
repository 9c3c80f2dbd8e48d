// The J2180's calibration management. The device keeps a factory calibration per slot
// (gain and offset, three reference shading lines); the class keeps a copy, derives an
// effective calibration from it by a fresh gain search and shading capture, and keeps that
// current: it is made again when its 300 seconds run out, when the temperature reading
// changes, when the device asks, and after the cover was opened; it is sent before a scan
// only when the device does not hold it already. The first one after a creation is made
// on a worker of its own, so that the connect does not wait for it.
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/log/Log.h"
#include "devicectl/QVDeviceLock.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/J2180WindowBlock.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

// Serves both as the age limit of a calibration and as the time a temperature change may stay
// pending.
constexpr uint64_t kLifetimeSeconds = 300;
// The calibration worker asks for the device lock at the button poll's pace, and first
// lets one such period pass: the connect's own reads of the device follow the creation on
// the main thread, which must not wait for a calibration.
constexpr std::chrono::milliseconds kLockPeriod(100);
// Rounds of CalcEffectiveClb while the device keeps its status bit 6 set; the device lock
// is held throughout, so the repetition must end.
constexpr int kMaxCalibrationRounds = 3;
constexpr QVResult kResNoFactory = 0xD004000D;
constexpr QVResult kResAgcFailed = 0xD004000F;
constexpr QVResult kResNoEffective = 0xD0040031;
constexpr int32_t kAgcFailed = 130;
constexpr int32_t kAgcNotPerformed = 140;

// Whole seconds, compared with the stored times below, in which 0 means that no time is set.
uint64_t NowSeconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count());
}

bool ValidResolution(int resolution) { return resolution == 300 || resolution == 600; }

// Anything but 300 counts as 600, so the resolution must have been checked before.
uint32_t TableBytes(int resolution) { return resolution == 300 ? kJ2180ShdBytes300 : kJ2180ShdBytes600; }

// A table of only 0x0000 and 0xFFFF values holds nothing.
bool HoldsValues(const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint16_t v = uint16_t(bytes[i] | bytes[i + 1] << 8);
        if (v != 0 && v != 0xFFFF)
            return true;
    }
    return false;
}

// The codes are 0, 1 and 3, so callers can join several readings with |=: a long press seen once
// stays 3 whatever follows.
int ButtonsOf(const J2180_ADF_INFO& adf)
{
    if (!(adf.byStatus1 & kJ2180AdfButton))
        return 0;
    return (adf.byStatus1 & kJ2180AdfLongPress) ? 3 : 1;
}

} // namespace

// Marks the calibration for renewal and for sending, but leaves bEnable and the tables alone: a
// scan that comes before the renewal can still send the old one.
void QVDevCtlJ2180::Outdate(int s)
{
    m_stEffectiveClb.bUpdateAGCShading[s] = false;
    m_stEffectiveClb.bSend[s] = false;
}

void QVDevCtlJ2180::OpticalError(uint8_t code, uint32_t value, uint8_t place, uint8_t location)
{
    ShowOpticalErr(code);
    uint8_t record[8] = {};
    std::memcpy(record, &value, 4);
    record[6] = place;
    record[7] = location;
    WriteSysLog("J620M", 10000, kEvtLevelErr, 4, place, sizeof record, record, kEvtInsertDeviceName, kEvtInsertEnd);
}

// Type 1 loads gain and offset; types 2 to 4 load the shading tables from that number up to 4.
// Empty data also return 0, with the slot left without them, so callers check bAGCEnable and
// ulShdSize.
QVResult QVDevCtlJ2180::LoadFactoryClb(int type, int resolution, uint8_t thermistor)
{
    Marker marker("QVDevCtlJ2180::LoadFactoryClb");
    if (type < 1 || type > 4 || !ValidResolution(resolution))
        return kQVErrArgument;
    const int s = J2180Slot(uint32_t(resolution));
    FACTORY_CLB_NEW& f = m_stFactoryClb;
    EFFECTIVE_CLB_NEW& e = m_stEffectiveClb;
    if (type == 1 && f.bNotFirstLoad[s])
        return 0;
    // Set before the attempt and for any type, so a failed or empty type 1 load is not repeated
    // until ForgetFactoryData clears it. Type 1 must therefore come before type 2.
    f.bNotFirstLoad[s] = true;
    if (!f.bAGCEnable[s]) {
        e.bUpdateAGCShading[s] = false;
        e.dwOccurClbErr[s] = 0;
    }
    const bool needed = type == 1 ? !f.bAGCEnable[s] : type == 2 ? f.stShdFactory[s].ulShdSize == 0 : true;
    if (!needed)
        return 0;
    J2180_WINDOW_INFO w{};
    w.uiXRes = uint16_t(resolution);
    if (QVResult r = SetWindow(&w, J620_WND_AGC, 0))
        return r;
    if (type == 1) {
        f.bAGCEnable[s] = false;
        uint8_t agc[kAgcDataWireSize];
        if (QVResult r = GetFactoryClbData(false, 1, resolution, agc, sizeof agc))
            return r;
        // The device holds no gain and offset for this slot; bAGCEnable stays false and no search
        // will run for it.
        if (!HoldsValues(agc, sizeof agc))
            return 0;
        ParseAgcData(agc, f.stAGCFactory[s]);
        f.bAGCEnable[s] = true;
        e.bUpdateAGCShading[s] = false;
        e.dwOccurClbErr[s] = 0;
        // The factory values become the starting point of the next search. There is one
        // m_stAGCData for all slots, so the slot loaded last wins.
        m_stAGCData = {};
        m_stAGCData.uiOff_Front = f.stAGCFactory[s].uiOff_Front;
        m_stAGCData.uiOff_Back = f.stAGCFactory[s].uiOff_Back;
        m_stAGCData.uiGain_Front = f.stAGCFactory[s].uiGain_Front;
        m_stAGCData.uiGain_Back = f.stAGCFactory[s].uiGain_Back;
    } else {
        FACTORY_SHD_NEW& shd = f.stShdFactory[s];
        // The size stays 0 until the last table is in, so an error or an empty table on the way
        // never leaves a half-loaded set that looks usable.
        shd.ulShdSize = 0;
        uint16_t* tables[5] = {nullptr, nullptr, shd.uiBfShdTbl, shd.uiWpfShdTbl, shd.uiWsfShdTbl};
        const uint32_t bytes = TableBytes(resolution);
        std::vector<uint8_t> table(bytes);
        for (int t = type; t <= 4; ++t) {
            if (QVResult r = GetFactoryClbData(false, uint8_t(t), resolution, table.data(), int32_t(bytes)))
                return r;
            if (!HoldsValues(table.data(), bytes))
                return 0;
            for (uint32_t i = 0; i < bytes / 2; ++i)
                tables[t][i] = uint16_t(table[2 * i] | table[2 * i + 1] << 8);
        }
        shd.ulShdSize = bytes;
    }
    // A copy made at the temperature the factory data were made at serves at once; the
    // next upkeep makes it afresh.
    if (thermistor != 0 && f.bAGCEnable[s] && f.stShdFactory[s].ulShdSize != 0 && !e.bEnable[s]) {
        _J620_THERMISTOR_INFO reading;
        if (GetThermistor(&reading) == 0 && reading.ucThermistor == thermistor) {
            const uint32_t bytes = f.stShdFactory[s].ulShdSize;
            e.stAGCPrm[s] = f.stAGCFactory[s];
            std::memcpy(e.stShdPrm[s].uiBaShdTbl, f.stShdFactory[s].uiBfShdTbl, bytes);
            std::memcpy(e.stShdPrm[s].uiWsaShdTbl, f.stShdFactory[s].uiWsfShdTbl, bytes);
            e.stShdPrm[s].ulShdSize = bytes;
            e.bEnable[s] = true;
            e.bSend[s] = false;
            e.byThermistor[s] = thermistor;
            // A due time of now makes the next CheckAndUpdateAGCShading find the copy expired.
            e.nAGCNextCalcTime[s] = NowSeconds();
            e.nChgThermistorTime[s] = 0;
            e.bUpdateAGCShading[s] = true;
        }
    }
    return 0;
}

QVResult QVDevCtlJ2180::CalibrationForScan(int resolution, SHDPRM_NEW* shading)
{
    if (!ValidResolution(resolution) || !shading)
        return kQVErrArgument;
    J2180_WINDOW_INFO w{};
    w.uiXRes = uint16_t(resolution);
    return DoAGC(&w, shading);
}

// Returns 0 even when nothing was made; bUpdateAGCShading tells whether the slot is current. With
// emptyPathOnly a sheet in the path prevents the run. The button codes seen before and after each
// run are joined for the caller.
QVResult QVDevCtlJ2180::CalcEffectiveClb(int* buttons, bool emptyPathOnly, int resolution)
{
    Marker marker("QVDevCtlJ2180::CalcEffectiveClb");
    if (!ValidResolution(resolution) || !buttons)
        return kQVErrArgument;
    *buttons = 0;
    LoadFactoryClb_AGC();
    const int s = J2180Slot(uint32_t(resolution));
    EFFECTIVE_CLB_NEW& e = m_stEffectiveClb;
    if (!m_stFactoryClb.bAGCEnable[s] || e.bUpdateAGCShading[s])
        return 0;
    for (int round = 0; round < kMaxCalibrationRounds; ++round) {
        J2180_ADF_INFO adf{};
        if (GetADFInformation(&adf) != 0)
            break;
        *buttons |= ButtonsOf(adf);
        if (adf.byStatus0 & kJ2180AdfCoverOpen)
            break;
        J620_DEVICE_STATUS status{};
        if (GetHardwareStatus(&status) != 0 || (status.bErrorFlag && status.ucErrorCode != 0))
            break;
        const bool empty = adf.byStatus0 & kJ2180AdfNoPaper;
        if (empty || !emptyPathOnly) {
            // The capture goes into a table of its own and is copied only after everything
            // succeeded, so a failed run leaves the previous effective calibration usable.
            auto made = std::make_unique<SHDPRM_NEW>();
            const QVResult r = CalibrationForScan(resolution, made.get());
            J2180_ADF_INFO after{};
            const QVResult again = GetADFInformation(&after);
            *buttons |= ButtonsOf(after);
            // A cover opened or a sheet set meanwhile makes the run worthless.
            const bool interrupted =
                again == 0 && ((after.byStatus0 & kJ2180AdfCoverOpen) || (empty && !(after.byStatus0 & kJ2180AdfNoPaper)));
            // A search that failed because of the interruption must not block the slot, so its
            // error code is taken back.
            if (interrupted)
                e.dwOccurClbErr[s] = 0;
            if (again == 0 && r == 0 && !interrupted && m_stAGCPrm[s].bEnable && made->ulShdSize != 0) {
                _J620_THERMISTOR_INFO reading;
                // An unreadable temperature is stored as 0. The next valid reading then differs
                // from it and has the calibration made again.
                const uint8_t temperature = GetThermistor(&reading) == 0 ? reading.ucThermistor : 0;
                e.bEnable[s] = true;
                e.bSend[s] = false;
                e.bUpdateAGCShading[s] = true;
                e.stAGCPrm[s] = m_stAGCPrm[s].stAGC;
                e.stShdPrm[s] = *made;
                e.nChgThermistorTime[s] = 0;
                e.byThermistor[s] = temperature;
                e.nAGCNextCalcTime[s] = NowSeconds() + kLifetimeSeconds;
                e.dwOccurClbErr[s] = 0;
            }
        }
        // This is the status read at the start of the round, before the calibration; a further
        // round reads it anew.
        if (!status.bStatusBit6)
            break;
    }
    return 0;
}

// Resolution 0 checks both slots, 300 only slot 2 and 600 only slot 3. Each slot is first marked
// for renewal where a reason exists and then calibrated in the same pass.
QVResult QVDevCtlJ2180::CheckAndUpdateAGCShading(int resolution, int* buttons)
{
    Marker marker("QVDevCtlJ2180::CheckAndUpdateAGCShading");
    if (!buttons || (resolution != 0 && !ValidResolution(resolution)))
        return kQVErrArgument;
    const bool both = resolution == 0;
    const int firstSlot = resolution == 600 ? 3 : 2;
    const int lastSlot = resolution == 300 ? 2 : 3;
    J2180_ADF_INFO adf{};
    if (QVResult r = GetADFInformation(&adf))
        return r;
    *buttons = ButtonsOf(adf);
    EFFECTIVE_CLB_NEW& e = m_stEffectiveClb;
    const bool cover = adf.byStatus0 & kJ2180AdfCoverOpen;
    // An opened cover also clears the stored errors, which gives a failed slot another try. The
    // device's own request only outdates and leaves an error in force.
    if (cover || (adf.byStatus1 & kJ2180AdfRecalibrate))
        for (int s = 0; s < kJ2180Slots; ++s) {
            Outdate(s);
            if (cover)
                e.dwOccurClbErr[s] = 0;
        }
    bool bracket = false;
    for (int s = firstSlot; s <= lastSlot; ++s) {
        const uint64_t now = NowSeconds();
        if (m_stFactoryClb.bAGCEnable[s]) {
            if (e.nAGCNextCalcTime[s] != 0 && now >= e.nAGCNextCalcTime[s])
                Outdate(s);
            _J620_THERMISTOR_INFO reading;
            const uint8_t t = GetThermistor(&reading) == 0 ? reading.ucThermistor : 0;
            // Readings 0 and 255 are ignored; 0 also stands for a failed read.
            if (t >= 1 && t <= 254 && t != e.byThermistor[s]) {
                Outdate(s);
                // Only the first change sets the time limit, and later ones do not extend it: a
                // change seen at second 1000 runs out at 1300. A successful calibration clears it.
                if (e.nChgThermistorTime[s] == 0)
                    e.nChgThermistorTime[s] = now + kLifetimeSeconds;
            }
        }
        // The pending change outdates the slot at each check, even if the reading has gone back to
        // the old value meanwhile.
        if (e.nChgThermistorTime[s] != 0) {
            Outdate(s);
            // A change still pending after its 300 seconds disables the slot outright.
            if (now >= e.nChgThermistorTime[s] && both) {
                // Without this flag the next search no longer starts from the slot's last result,
                // and without bEnable a scan gets kResNoEffective until a new calibration
                // succeeds.
                m_stAGCPrm[s].bEnable = false;
                e.bEnable[s] = false;
                e.nChgThermistorTime[s] = 0;
            }
        }
        // One start and one end enclose the work on all slots of the pass. If the start fails,
        // bracket stays false and neither a calibration nor the end is sent.
        if (s == firstSlot)
            bracket = SendAgcShdStartEnd(0) == 0;
        if (!bracket)
            continue;
        // A slot whose factory load was tried and brought nothing is left out; one not tried yet
        // goes on, because CalcEffectiveClb loads it.
        const bool asked = m_stFactoryClb.bAGCEnable[s] || !m_stFactoryClb.bNotFirstLoad[s];
        if (!e.bUpdateAGCShading[s] && asked && e.dwOccurClbErr[s] == 0) {
            int seen = 0;
            CalcEffectiveClb(&seen, true, s == 2 ? 300 : 600);
            *buttons |= seen;
        }
        if (s == lastSlot)
            SendAgcShdStartEnd(1);
    }
    return 0;
}

// Reports a stored calibration error first, then makes sure that the factory data are there, and
// only then sends the effective calibration if needed.
QVResult QVDevCtlJ2180::UseEffectiveClbWhenScan(int resolution)
{
    static constexpr const char* fn = "QVDevCtlJ2180::UseEffectiveClbWhenScan";
    Marker marker(fn);
    if (!ValidResolution(resolution))
        return kQVErrArgument;
    const int s = J2180Slot(uint32_t(resolution));
    const int32_t error = m_stEffectiveClb.dwOccurClbErr[s];
    if (error == kAgcFailed)
        OpticalError(2, kAgcFailed, 207, 0x20);
    else if (error == kAgcNotPerformed)
        OpticalError(3, kAgcNotPerformed, 207, 0x21);
    if (error != 0)
        return kResAgcFailed;
    ShowOpticalErr(0);
    FACTORY_CLB_NEW& f = m_stFactoryClb;
    if (!f.bNotFirstLoad[s] && !f.bAGCEnable[s])
        if (QVResult r = LoadFactoryClb(1, resolution, 0))
            return r;
    // Passing the stored temperature lets this load create the effective copy from the factory
    // data when the current reading matches, so the bEnable check below can pass before any
    // calibration was made.
    if (f.bAGCEnable[s] && f.stShdFactory[s].ulShdSize == 0)
        if (QVResult r = LoadFactoryClb(2, resolution, m_stParaFromEEPROM.u8Thermistor))
            return r;
    if (!f.bAGCEnable[s] || f.stShdFactory[s].ulShdSize == 0) {
        OpticalError(7, kResNoFactory, 207, 0x20);
        return kResNoFactory;
    }
    if (!m_stEffectiveClb.bEnable[s])
        return kResNoEffective;
    return m_stEffectiveClb.bSend[s] ? 0 : SendEffectiveClb(resolution);
}

// Sends gain and offset first and the shading after them. The values also go into m_stAGCData,
// from which a later search may start.
QVResult QVDevCtlJ2180::SendEffectiveClb(int resolution)
{
    static constexpr const char* fn = "QVDevCtlJ2180::SendEffectiveClb";
    Marker marker(fn);
    if (!ValidResolution(resolution))
        return kQVErrArgument;
    const int s = J2180Slot(uint32_t(resolution));
    if (!m_stFactoryClb.bAGCEnable[s] || m_stFactoryClb.stShdFactory[s].ulShdSize == 0) {
        OpticalError(7, kResNoFactory, 208, 0x10);
        return kResNoFactory;
    }
    if (!m_stEffectiveClb.bEnable[s])
        return kResNoEffective;
    const _AGCDATA& made = m_stEffectiveClb.stAGCPrm[s];
    m_stAGCData = {};
    m_stAGCData.uiOff_Front = made.uiOff_Front;
    m_stAGCData.uiOff_Back = made.uiOff_Back;
    m_stAGCData.uiGain_Front = made.uiGain_Front;
    m_stAGCData.uiGain_Back = made.uiGain_Back;
    J2180_WINDOW_INFO w{};
    w.uiXRes = uint16_t(resolution);
    SetWindow(&w, J620_WND_AGC, 0); // the parameters that follow are what counts
    const auto wire = SerializeAgcData(made);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size())))
        return r;
    return DoShdAndSendShd(w);
}

QVResult QVDevCtlJ2180::InitFactoryData(bool reload, bool later)
{
    Marker marker("QVDevCtlJ2180::InitFactoryData");
    if (SendAgcShdStartEnd(0) == 0)
        SendAgcShdStartEnd(1);
    FACTORY_CLB_NEW& f = m_stFactoryClb;
    // Is the copy still the device's? Only the slot-2 data are compared.
    bool changed = reload || (!f.bAGCEnable[2] && f.stShdFactory[2].ulShdSize == 0);
    QVResult result = 0;
    if (!changed && f.stShdFactory[2].ulShdSize != 0) {
        std::vector<uint8_t> table(kJ2180ShdBytes300);
        result = GetFactoryClbData(true, 4, 300, table.data(), int32_t(table.size()));
        // The first 200 bytes are enough to tell another device's data.
        changed = result != 0;
        for (size_t i = 0; i < 100 && !changed; ++i)
            changed = uint16_t(table[2 * i] | table[2 * i + 1] << 8) != f.stShdFactory[2].uiWsfShdTbl[i];
    } else if (!changed) {
        uint8_t agc[kAgcDataWireSize];
        result = GetFactoryClbData(true, 1, 300, agc, sizeof agc);
        changed = result != 0 || SerializeAgcData(f.stAGCFactory[2]) != std::to_array(agc);
    }
    if (changed)
        ForgetFactoryData();
    LoadFactoryClb_AGC();
    // The searches and captures take many device round trips and their images' sums: a
    // creation leaves them to the worker.
    if (later && f.bAGCEnable[2] && f.bAGCEnable[3])
        m_bCalibrationDue = true;
    else
        CalibrateBothSlots();
    return result;
}

// Clearing bNotFirstLoad is what lets the next load ask the device again. The tables themselves
// stay in memory, but a size of 0 makes them count as absent.
void QVDevCtlJ2180::ForgetFactoryData()
{
    for (int s = 0; s < kJ2180Slots; ++s) {
        m_stFactoryClb.bNotFirstLoad[s] = m_stFactoryClb.bAGCEnable[s] = false;
        m_stFactoryClb.stShdFactory[s].ulShdSize = 0;
        m_stEffectiveClb.bEnable[s] = false;
        m_stEffectiveClb.dwOccurClbErr[s] = 0;
        m_stEffectiveClb.bUpdateAGCShading[s] = false;
    }
}

// Needs factory gain and offset for both slots; with only one present, all of it is dropped so
// that the next load starts over.
void QVDevCtlJ2180::CalibrateBothSlots()
{
    if (SendAgcShdStartEnd(0) != 0)
        return;
    if (m_stFactoryClb.bAGCEnable[2] && m_stFactoryClb.bAGCEnable[3]) {
        int buttons = 0;
        // CalcEffectiveClb returns 0 for a stopped search as well, so the flag is checked
        // separately before the second slot.
        if (CalcEffectiveClb(&buttons, true, 300) == 0 && !m_bStopCalibration)
            CalcEffectiveClb(&buttons, true, 600);
    } else {
        ForgetFactoryData();
    }
    SendAgcShdStartEnd(1);
}

void QVDevCtlJ2180::CalibrateInBackground()
{
    // The flag stays set after StopCalibration, and AgcCapture refuses every image while it is
    // set, so it must be cleared before new work is queued.
    m_bStopCalibration = false;
    if (!m_calibrationWorker)
        m_calibrationWorker = std::make_unique<SerialWorker>(nullptr);
    m_calibrationWorker->Run([this] {
        // A job that begins meanwhile calibrates its own slot at its start, and a poll that
        // comes first both slots.
        QVDeviceLock lock;
        for (auto waited = std::chrono::milliseconds(0);; waited += kLockPeriod) {
            {
                // The mutex is held only in this inner scope and is free again before the device
                // lock is tried. The wait returns true as soon as a stop is asked for, which ends
                // the job without touching the device.
                std::unique_lock stop(m_stopMutex);
                const auto stopped = [this] { return m_bStopCalibration.load(); };
                if (platform::GetClock().WaitFor(stop, m_stopWake, kLockPeriod, stopped))
                    return;
            }
            // Gives up when a scan is running or when the waiting rounds add up to the lock's own
            // limit.
            if (m_bScanning || waited >= std::chrono::milliseconds(QVDeviceLock::kMaxWaitMs))
                return;
            const QVResult r = QVDeviceLock::TryLock(m_pobjQVUSBDriver, &lock);
            if (r == 0)
                break;
            // Only a busy lock is worth another round; any other error ends the job.
            if (r != kQVErrLockBusy)
                return;
        }
        // A stop may have come between the end of the wait and the taking of the lock.
        if (!m_bStopCalibration)
            CalibrateBothSlots();
    });
}

// Returns true if done was handed to the worker. On false it has not been run, and the caller has
// to deal with it. The exchange clears the flag, so a second call returns false unless it was set
// again.
bool QVDevCtlJ2180::WhenConnectEnds(std::function<void()> done)
{
    if (!std::exchange(m_bCalibrationLeft, false) || !m_calibrationWorker)
        return false;
    // The worker runs its jobs in order: this one after the calibration.
    m_calibrationWorker->Run(std::move(done));
    return true;
}

void QVDevCtlJ2180::WaitCalibration()
{
    if (m_calibrationWorker)
        m_calibrationWorker->Wait();
}

// Returns only after the worker has finished, so its job no longer uses this object.
void QVDevCtlJ2180::StopCalibration()
{
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard stop(m_stopMutex);
        m_bStopCalibration = true;
    }
    m_stopWake.notify_all();
    WaitCalibration();
}

} // namespace qv
