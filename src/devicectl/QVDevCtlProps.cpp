// The property block of a device object (WriteProps/ReadProps), the serial-number text and
// device information from the EEPROM image, and the reduce-bleed-through tables.
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "devicectl/DevCtlLog.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/QvSvcColour.h"
#include "devicectl/SerialNumber.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

// Both the buffer size and the byte count asked of E2TRead; the count that really arrived comes
// back separately and is checked before decoding.
constexpr uint32_t kEepromSize = 512;

// One stored property: where its field lies in QV_PROP_BLOCK, and whether WriteProps
// stores it and ReadProps answers it from the block.
struct PropField {
    // Numeric value of a QVPropId.
    uint16_t id;
    size_t offset;
    // Bytes copied to or from the start of the value area.
    size_t width;
    bool read;
    bool write;
};

// Offset and width come from the field itself, so changing a field's type in QV_PROP_BLOCK also
// changes how many value bytes a caller must supply or receives.
#define QV_FIELD(id, f, r, w) {id, offsetof(QV_PROP_BLOCK, f), sizeof(QV_PROP_BLOCK::f), r, w}
// Ids handled by name in WriteProps or ReadProps, such as the page size code and the counters, are
// absent here. A false flag does not reject a property: it sends that direction on to
// DoReadCustProps or DoWriteCustProp, so DARK_MODE is stored from the block's side but read
// through the custom path, and USBPower the other way round.
constexpr PropField kFields[] = {
    QV_FIELD(1, SCAN_FACE, true, true),
    QV_FIELD(2, SCAN_RES_X, true, true),
    QV_FIELD(3, SCAN_RES_Y, true, true),
    QV_FIELD(5, CUST_PAGE_WIDTH, true, true),
    QV_FIELD(6, CUST_PAGE_LENGTH, true, true),
    QV_FIELD(7, CUST_PAGE_SIZE_UNIT, true, true),
    QV_FIELD(8, MIXEDPAPERSIZE_SUPPORT, true, true),
    QV_FIELD(11, COLOR_MODE, true, true),
    QV_FIELD(12, MONO_LEVEL, true, true),
    QV_FIELD(13, GAMMA_CONV_TYPE, true, true),
    QV_FIELD(14, BLANK_SKIP, true, true),
    QV_FIELD(15, DIRECTION_ADJUST, true, true),
    QV_FIELD(16, INCLINATION_ADJUST, true, true),
    QV_FIELD(17, SENMEI_HOSEI, true, true),
    QV_FIELD(18, REDUCE_BLEED_THROUGH, true, true),
    QV_FIELD(19, DARK_MODE, false, true),
    QV_FIELD(20, CONTENTSCORRECTION, false, true),
    QV_FIELD(21, FILE_FORMAT, true, true),
    QV_FIELD(22, PAGES_PER_FILE, true, true),
    QV_FIELD(23, COMPRESS_TYPE, true, true),
    QV_FIELD(24, COMPRESS_LEVEL, true, true),
    QV_FIELD(36, USBPower, true, false),
    QV_FIELD(37, DOCUMENT_MODE, true, true),
    QV_FIELD(38, RESO_MODE, true, true),
    QV_FIELD(39, IMFR_MODE, true, true),
    QV_FIELD(40, BIZCARD_COMPRESS_LEVEL, true, true),
    QV_FIELD(41, TALLOVEX_APP, true, true),
    QV_FIELD(42, MULTI_CROP, false, true),
    QV_FIELD(43, PAPER_TYPE, false, true),
    QV_FIELD(44, BOOK_DIVIDE_TYPE, false, true),
    QV_FIELD(45, MULTI_PRE_CORRECTION, false, true),
    QV_FIELD(46, BOOK_PRE_CORRECTION, false, true),
    QV_FIELD(47, START_SCAN_SETTING, false, true),
    QV_FIELD(48, START_SCAN_TIME, false, true),
    QV_FIELD(49, CONTINUE_SCAN_SETTING, false, true),
    QV_FIELD(50, CONTINUE_SCAN_MODE, false, true),
    QV_FIELD(51, CONTINUE_SCAN_TIME, false, true),
    QV_FIELD(53, MUKIHOSEI_MODE, false, true),
    QV_FIELD(54, DOCUNITE_MODE, false, true),
    QV_FIELD(56, ESCAN_MODE, false, true),
};
#undef QV_FIELD

// Null means the id has no plain field, and the callers then try their special cases.
const PropField* FindField(uint16_t id)
{
    for (const PropField& f : kFields)
        if (f.id == id)
            return &f;
    return nullptr;
}

// The four bytes of the model prefix in the EEPROM image, by product id.
const uint16_t* PrefixBytes(uint16_t productId)
{
    // Positions are listed in the order of the prefix characters and need not be adjacent: kJ3960
    // takes bytes 92, 93 and 94, then 120.
    static constexpr uint16_t kJ2740[] = {284, 285, 286, 287};
    static constexpr uint16_t kJ2180[] = {179, 180, 181, 185};
    static constexpr uint16_t kJ2460i[] = {166, 167, 168, 161};
    static constexpr uint16_t kJ3960[] = {92, 93, 94, 120};
    switch (productId) {
    case 0x11A2:
    case 0x128C: return kJ2740;
    case 0x1200:
    case 0x1447: return kJ2180;
    case 0x128D: return kJ2460i;
    case 0x128E:
    case 0x132B:
    case 0x13F4: return kJ3960;
    // GetDeviceID then builds the text from the serial number alone.
    default: return nullptr;
    }
}

} // namespace

// Applies the entries in array order without rollback. A failed counter clear returns at once and
// leaves earlier entries stored, while a failed custom property is logged and the loop goes on.
QVResult QVDevCtl::WriteProps(const QV_PROP* props, uint8_t count)
{
    DevCtlTraceScope trace("QVDeviceCtl::WriteProps");
    if (!props) {
        DevCtlFail("WriteProps", kQVErrBadPropArray, "The value of pPropsIn is null");
        return kQVErrBadPropArray;
    }
    if (count == 0) {
        DevCtlFail("WriteProps", kQVErrBadPropArray, "The value of nPropsCnt is zero");
        return kQVErrBadPropArray;
    }
    auto* block = reinterpret_cast<uint8_t*>(&m_stProp);
    QVResult result = 0;
    for (uint8_t i = 0; i < count; ++i) {
        QV_PROPVALUE value = props[i].value;
        uint16_t id = props[i].id;
        // The value carries 16 bits but the block field has 32, so this id stays out of the table:
        // a copy at field width would take in two bytes beyond the code.
        if (id == kPropPageSizeCode) {
            uint16_t code;
            std::memcpy(&code, value.bytes, sizeof code);
            m_stProp.PAGES_SIZE_CODE = code;
        } else if (const PropField* f = FindField(id); f && f->write) {
            // The value bytes have no alignment guarantee, hence memcpy. CUST_PAGE_WIDTH, for
            // example, copies eight bytes to offset 16 of the block.
            std::memcpy(block + f->offset, value.bytes, f->width);
        } else if (id == kPropConsumeCount2 || id == kPropConsumeCount3) {
            QVDeviceLock lock;
            QVResult rc = QVDeviceLock::Lock(m_pobjQVUSBDriver, &lock);
            // The clear runs only once the lock is held; rc carries either failure to the single
            // check after Unlock.
            if (rc == 0)
                rc = DoClearCount(id == kPropConsumeCount2 ? 1 : 2);
            lock.Unlock();
            // The cached counter is zeroed only after the device has accepted the clear, so a
            // failure keeps the old count.
            if (rc != 0) {
                DevCtlFail("WriteProps", rc, "The DoClearCount() function returns an error");
                return rc;
            }
            (id == kPropConsumeCount2 ? m_stProp.CONSUME_COUNT2 : m_stProp.CONSUME_COUNT3) = 0;
        } else if (id == kPropDeviceInformation) {
            // read-only: nothing to store
        } else {
            result = DoWriteCustProp(id, value);
            if (result != 0)
                DevCtlFail("WriteProps", result, "The DoWriteCustProp() function returns an error");
        }
    }
    return result;
}

// Looks in the field table first, then among the ids with their own case, and last asks
// DoReadCustProps. The table and case paths write just the property's own width, so the rest of
// the value area keeps what the caller had there.
QVResult QVDevCtl::ReadProps(uint16_t id, QV_PROPVALUE* value)
{
    DevCtlTraceScope trace("QVDeviceCtl::ReadProps");
    if (!value)
        return kQVErrBadPropArray;
    if (const PropField* f = FindField(id); f && f->read) {
        std::memcpy(value->bytes, reinterpret_cast<const uint8_t*>(&m_stProp) + f->offset, f->width);
        return 0;
    }
    switch (id) {
    case kPropPageSizeCode: {
        // Narrows the 32-bit field back to the 16 bits WriteProps took in.
        uint16_t code = uint16_t(m_stProp.PAGES_SIZE_CODE);
        std::memcpy(value->bytes, &code, sizeof code);
        return 0;
    }
    case kPropFirmwareRevision:
        // Copies five characters without a terminator, so the reader must limit the length itself.
        std::memcpy(value->bytes, m_stProp.FIRMWARE_REVISION, sizeof m_stProp.FIRMWARE_REVISION);
        return 0;
    case kPropUsbVersion: {
        // Comes from the driver object, not from USB_RELEASE_NUMBER in the block; without a driver
        // the answer is 0.
        uint16_t version = m_pobjQVUSBDriver ? m_pobjQVUSBDriver->m_usUSBVersion : 0;
        std::memcpy(value->bytes, &version, sizeof version);
        return 0;
    }
    case kPropConsumeCount1:
    case kPropConsumeCount2:
    case kPropConsumeCount3: {
        // DoGetCount delivers all three counters in one call, but only the requested one is cached
        // and returned.
        uint32_t c[3] = {};
        QVDeviceLock lock;
        QVResult rc = QVDeviceLock::Lock(m_pobjQVUSBDriver, &lock);
        if (rc == 0)
            rc = DoGetCount(&c[0], &c[1], &c[2]);
        lock.Unlock();
        // On failure neither the cached counter nor the caller's value has been touched.
        if (rc != 0) {
            DevCtlFail("ReadProps", rc,
                 id == kPropConsumeCount2 ? "The DoGetCount returns an error"
                                          : "The DoGetCount() function returns an error");
            return rc;
        }
        uint32_t* fields[] = {&m_stProp.CONSUME_COUNT1, &m_stProp.CONSUME_COUNT2, &m_stProp.CONSUME_COUNT3};
        // The three ids are consecutive, so the difference is the index: id 34 minus 33 gives 1,
        // which selects CONSUME_COUNT2. Renumbering them would break this.
        int n = id - kPropConsumeCount1;
        *fields[n] = c[n];
        std::memcpy(value->bytes, &c[n], sizeof c[n]);
        return 0;
    }
    case kPropDeviceSerialNo:
        std::memcpy(value->bytes, m_stProp.DEVICE_SERIAL_NO, sizeof m_stProp.DEVICE_SERIAL_NO);
        return 0;
    // Answers from the block without a device read; GetDeviceInfomation has to run first to fill
    // it.
    case kPropDeviceInformation: value->bytes[0] = m_stProp.DEVICEINFOMATION; return 0;
    default: break;
    }
    QVResult rc = DoReadCustProps(id, value);
    if (rc != 0)
        DevCtlFail("ReadProps", rc, "The DoReadCustProps() function returns an error");
    return rc;
}

// Builds the id as an optional four-character prefix, six characters of serial number and a
// terminator, up to 11 bytes in all. The text is put together locally, so m_szDeviceID keeps its
// old content when the read fails or is too short.
QVResult QVDevCtl::GetDeviceID()
{
    DevCtlTraceScope trace("QVDevCtl::GetDeviceID");
    uint8_t image[kEepromSize] = {};
    uint32_t got = kEepromSize;
    if (QVResult rc = E2TRead(reinterpret_cast<char*>(image), kEepromSize, &got); rc != 0)
        return rc;
    // A short image would be decoded from bytes the device never sent; some families
    // answer only 256 bytes, so only the bytes used here must have arrived.
    const uint16_t* at = PrefixBytes(m_pobjQVUSBDriver ? uint16_t(m_pobjQVUSBDriver->m_usProductID) : 0);
    // The serial number ends at byte 102, so 103 bytes are the minimum. The prefix can raise this:
    // kJ3960 reaches byte 120 and needs 121, kJ2740 reaches 287 and needs 288.
    uint32_t needed = 103;
    for (int i = 0; at && i < 4; ++i)
        needed = std::max<uint32_t>(needed, at[i] + 1u);
    if (got < needed)
        return kQVErrGeneral;
    char text[sizeof m_szDeviceID] = {};
    int pos = 0;
    if (at) {
        // Four zero bytes count as no prefix; pos then stays 0 and the serial number starts the
        // text.
        if (image[at[0]] || image[at[1]] || image[at[2]] || image[at[3]]) {
            for (int i = 0; i < 4; ++i)
                text[i] = char(image[at[i]]);
            pos = 4;
        }
    }
    // A 24-bit number with the high byte first: bytes 1, 2, 3 give 65536 + 512 + 3 = 66051.
    const uint32_t n = uint32_t(image[100]) * 65536 + uint32_t(image[101]) * 256 + image[102];
    SerialNumberPart(n, text + pos);
    text[pos + 6] = '\0';
    // Copies the whole zero-filled buffer, so nothing of a longer earlier id remains behind the
    // terminator.
    std::memcpy(m_szDeviceID, text, sizeof m_szDeviceID);
    return 0;
}

QVResult QVDevCtl::GetDeviceInfomation()
{
    DevCtlTraceScope trace("QVDevCtl::GetDeviceInfomation");
    uint8_t image[kEepromSize] = {};
    uint32_t got = kEepromSize;
    QVResult rc = E2TRead(reinterpret_cast<char*>(image), kEepromSize, &got);
    // Byte 127 exists only if at least 128 bytes arrived. Bit 4 is the flag: 0x35 gives 1 and 0x2F
    // gives 0. A failed or short read leaves the stored flag unchanged.
    if (rc == 0 && got > 127)
        m_stProp.DEVICEINFOMATION = (image[127] >> 4) & 1;
    else if (rc == 0)
        rc = kQVErrGeneral;
    return rc;
}

// Finds the model key for the product id, then the record with that key, and loads the record's
// gamma tables. The caller must provide 11 slots. An unknown model, an absent record or an
// unreadable table still returns 0, so callers have to look at the slots for null.
QVResult QVDevCtl::DoInitailizeRBTTable(const QV_RBT_TABLE_RECORD* table, GAMMA_LUT** luts)
{
    DevCtlTraceScope trace("QVDevCtl::DoInitailizeRBTTable");
    for (int i = 0; i < 11; ++i)
        luts[i] = nullptr;
    // Several product ids may share one key, and each key must match the first text of a table
    // record exactly.
    static constexpr struct {
        uint16_t productId;
        const char* key;
    } kModels[] = {{0x10FE, "Quorvane J840"},   {0x1135, "Quorvane J840"},  {0x114F, "Quorvane kT900"},
                   {0x132B, "Quorvane kT900"},  {0x1155, "Quorvane J850"},  {0x116F, "Quorvane J850"},
                   {0x1156, "Quorvane J620"},   {0x117F, "Quorvane J620"},  {0x11A2, "Quorvane J2740"},
                   {0x11ED, "Quorvane J2460"},  {0x1200, "Quorvane J2180"}, {0x128C, "Quorvane J2740i"},
                   {0x128D, "Quorvane J2460i"}, {0x128E, "Quorvane W730"},  {0x13F4, "Quorvane kT300"},
                   {0x1447, "Quorvane J2180i"}};
    // Without a driver the id is 0, which matches no model.
    uint16_t product = m_pobjQVUSBDriver ? uint16_t(m_pobjQVUSBDriver->m_usProductID) : 0;
    const char* key = nullptr;
    for (const auto& m : kModels)
        if (m.productId == product)
            key = m.key;
    if (!key) {
        DevCtlFail("DoInitailizeRBTTable", kQVErrGeneral, "find product id failed");
        return 0;
    }
    // A null table is accepted and simply loads nothing.
    for (const QV_RBT_TABLE_RECORD* rec = table; rec && rec->szNames[0][0]; ++rec) {
        // The bound covers a key that fills all 20 characters without a terminator. A shorter
        // key's terminator is compared too, so a key that is only the beginning of another does
        // not match it.
        if (strncmp(rec->szNames[0], key, sizeof rec->szNames[0]) != 0)
            continue;
        int next = 0;
        // Text 0 is the key, so the resource names start at 1.
        for (int i = 1; i <= 11; ++i) {
            // strnlen keeps the name inside its 20 characters even when no terminator follows.
            std::string name(rec->szNames[i], strnlen(rec->szNames[i], sizeof rec->szNames[i]));
            if (QvSvcReadGammaLUT(&luts[next], platform::ResourcesFolder() / name) == 0)
                ++next;
            else
                DevCtlFail("DoInitailizeRBTTable", kQVErrGeneral, "QvSvcReadGammaLUT failed");
        }
        // Only the first record with the key is used.
        break;
    }
    return 0;
}

} // namespace qv
