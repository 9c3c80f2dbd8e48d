// Life cycle of the first-generation class: the gamma tables it loads and releases, the
// start of a job's reading thread, and its entries in the device command log.
#include <algorithm>

#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "devicectl/QvSvcColour.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/folders/Folders.h"

namespace qv {

using namespace cmdblock;

namespace {

constexpr const char* kBizCardGammaFile = "Bizmode.gmm";

} // namespace

QVDevCtl7342::~QVDevCtl7342()
{
    // This has to come first: once the releases below have run, a reading thread still at work
    // would use freed tables.
    EndScanJob(); // the job reads the tables released here
    QvSvcReleaseGammaLUT(m_pDocGammaLUT);
    QvSvcReleaseGammaLUT(m_pCSNmlGammaLUT);
    QvSvcReleaseGammaLUT(m_pCSDocGammaLUT);
    QvSvcReleaseGammaLUT(m_pBizCardGammaLUT);
    m_pDocGammaLUT = m_pCSNmlGammaLUT = m_pCSDocGammaLUT = m_pBizCardGammaLUT = nullptr;
}

// The profile name is set before any table is read, so the caller has it even when loading fails.
QVResult QVDevCtl7342::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtl7342::DoInitailize";
    FunctionTrace trace(fn);
    *profileName = DEVICE_CLR_FILE;
    struct Table {
        const char* file;
        // Address of the member itself, so the reader fills the object's own pointer and nothing
        // is copied afterwards.
        GAMMA_LUT** lut;
        bool document;
        const char* failText;
    };
    const Table tables[] = {
        {GAMMA_CONVERT_FILE, &m_pDocGammaLUT, true, "ReadGammaLUTForDoc failed"},
        {CS_GAMMA_CONVERT_FILE, &m_pCSNmlGammaLUT, false, "ReadGammaLUT failed"},
        {CS_DOC_GAMMA_CONVERT_FILE, &m_pCSDocGammaLUT, true, "ReadGammaLUTForDoc failed"},
        {kBizCardGammaFile, &m_pBizCardGammaLUT, false, "ReadGammaLUT failed"},
    };
    // The first table that fails ends the loop with kQVErrGeneral; the reader's own code goes only
    // to the log. Tables read before it stay in their members until the destructor releases them.
    for (const Table& t : tables) {
        const std::string path = (platform::ResourcesFolder() / t.file).string();
        const int32_t r = t.document ? ::QvSvcReadGammaLUTForDoc(path.c_str(), t.lut)
                                     : ::QvSvcReadGammaLUT(path.c_str(), t.lut);
        if (r != 0) {
            LogFailure(fn, r, t.failText);
            return kQVErrGeneral;
        }
    }
    return 0;
}

QVResult QVDevCtl7342::CreateMainScanThread()
{
    // ScanPapers runs on this object in the new thread, so the object must outlive it; the
    // destructor sees to that through EndScanJob.
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers, this);
    if (r != 0)
        LogFailure("QVDevCtl7342::CreateMainScanThread", r, "Create thread");
    return r;
}

bool QVDevCtl7342::CommandLogOn() const { return LOG_MODE.load() == 1; }

void QVDevCtl7342::CommandLog(uint32_t kind, uint32_t number, const char* name, std::span<const uint8_t> bytes)
{
    LOG_VALUE value;
    value.number = number;
    value.text = name;
    // An empty span becomes a null pointer, and number then goes through as given. For the three
    // byte kinds with data, number is cut to the span: 65536 with a span of 512 bytes is logged as
    // 512. Other kinds keep their number.
    value.bytes = bytes.empty() ? nullptr : bytes.data();
    // Byte records never reach past the buffer they come from.
    if (value.bytes && (kind == QVDevCtlCommandLog::kCDB || kind == QVDevCtlCommandLog::kDataReceive ||
                        kind == QVDevCtlCommandLog::kDataSend))
        value.number = std::min<int64_t>(number, int64_t(bytes.size()));
    QVDevCtlCommandLog::WriteToDeviceLog(value, kind);
}

} // namespace qv
