// Firmware check and download of the escape-code classes, both lines: the newest file for the product
// id, its checks, the revision comparison with the device, the download and the switch to
// the main firmware. With no file for the product id (the application ships none), a
// scanner already in its main firmware is used as it is; one in its boot firmware cannot
// work and fails creation with a device error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/log/Log.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EscapeMarker.h"
#include "devicectl/QVDevCtl.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "platform/clock/Clock.h"

namespace qv::escape {

namespace {

constexpr QVResult kDownloadFailed = 0x10009;
// The scanner waits in its boot firmware and no file can bring it further.
constexpr QVResult kNoFirmwareForBoot = 0xD004000D;
// A pass can send the file once and then tries the switch up to kSwitchTries times, so the two
// limits together allow at most 10 downloads and 100 switches to the main firmware.
constexpr int kPasses = 10;
constexpr int kSwitchTries = 10;
constexpr uint8_t kEventCodeFirmware = 0x81;

constexpr int16_t kErrParam = -50;
constexpr int16_t kErrNoFolder = -120;
constexpr int16_t kErrEnumerate = -36;
constexpr int16_t kErrNoFile = -4960;
constexpr int16_t kErrFileLength = -1309;
constexpr int16_t kErrNoMemory = -108;
// This shares its value with kErrEnumerate, so -36 alone does not tell a failed read from a failed
// folder listing. The function that returned it does.
constexpr int16_t kErrRead = -36;

enum : uint32_t {
    kEvtNoFirmwareFile = 20000,
    kEvtFirmwareFile = 20001,
    kEvtFirmwareMemory = 20300,
    kEvtDeviceRefused = 21000,
};

// Bytes 0 to 3 hold value, 6 the event code and 7 the reason, which tells apart the places that
// write the same event. A negative code is sign-extended by the caller: -1309 is stored as
// 0xFFFFFAE3. withFile adds the file insert, which has to stand before kEvtInsertEnd.
void FirmwareEvent(uint32_t event, uint32_t value, uint8_t reason, bool withFile, uint16_t level = kEvtLevelErr)
{
    uint8_t record[8] = {};
    std::memcpy(record, &value, 4);
    record[6] = kEventCodeFirmware;
    record[7] = reason;
    if (withFile)
        WriteSysLog("J620M", event, level, 0, kEventCodeFirmware, sizeof record, record, kEvtInsertDeviceName,
                    kEvtInsertFirmwareFile, kEvtInsertEnd);
    else
        WriteSysLog("J620M", event, level, 0, kEventCodeFirmware, sizeof record, record, kEvtInsertDeviceName,
                    kEvtInsertEnd);
}

// A device warning (0x40 to 0x49) does not stop the download.
bool Warning(uint8_t code) { return code >= 0x40 && code <= 0x49; }

// The table is allocated with malloc, so its owner has to release it with free and not with
// delete.
struct FreeTable {
    void operator()(J620_FIRMWARE_TBL* t) const { std::free(t); }
};
using TablePtr = std::unique_ptr<J620_FIRMWARE_TBL, FreeTable>;

} // namespace

// Finding no suitable file is not an error: the result is 0 with found false. The negative results
// mean that the arguments, the folder or its listing failed.
int16_t EscapeCommandLayer::GetNalFileName(std::string* path, char* revision, bool* found)
{
    const OpName fn(m_line, "GetNalFileName");
    Marker marker(fn);
    if (!path || !revision || !found)
        return kErrParam;
    path->clear();
    // All five bytes are cleared and only four are copied later, so the fifth remains the
    // terminator.
    std::memset(revision, 0, 5);
    *found = false;
    const std::filesystem::path folder = FirmwareFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        Fail(fn, uint32_t(kErrNoFolder), "failed to get FSRef of directory.");
        return kErrNoFolder;
    }
    std::vector<std::string> names;
    std::filesystem::directory_iterator it(folder, ec), end;
    // Stepping with an error code avoids exceptions. An error ends the loop and is checked after
    // it, so a partial list of names is never used for the choice.
    for (; !ec && it != end; it.increment(ec)) {
        // The type check has its own error code, so one unreadable entry does not end the listing.
        // Such an entry is not seen as a directory, and its name is kept.
        std::error_code typeError;
        if (!it->is_directory(typeError))
            names.push_back(it->path().filename().string());
    }
    if (ec) {
        Fail(fn, uint32_t(kErrEnumerate), "failed to enumerate files.");
        return kErrEnumerate;
    }
    const auto choice = ChooseFirmwareFile(m_dev.m_pobjQVUSBDriver ? uint16_t(m_dev.m_pobjQVUSBDriver->m_usProductID) : 0,
                                           std::move(names));
    if (!choice)
        return 0;
    *path = (folder / choice->name).string();
    std::memcpy(revision, choice->revision.c_str(), 4);
    *found = true;
    return 0;
}

// On success the caller owns the table and must release it with free; on failure the pointer is
// null. Several failures write two lines, the specific one and then the common one from failed.
int16_t EscapeCommandLayer::ReadFirmwareFile(const std::string& path, J620_FIRMWARE_TBL** table)
{
    const OpName fn(m_line, "ReadFirmwareFile");
    Marker marker(fn);
    if (!table)
        return kErrParam;
    *table = nullptr;
    const auto failed = [&](int16_t code) {
        Fail(fn, uint32_t(int32_t(code)), "Failed to read nal file.");
        return code;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!file || ec) {
        Fail(fn, uint32_t(int32_t(kErrNoFile)), "failed to get FSRef.");
        return failed(kErrNoFile);
    }
    // Only the exact size is accepted, because the file is read straight into the structure
    // without any parsing.
    if (size != kFirmwareFileSize) {
        Fail(fn, uint32_t(int32_t(kErrFileLength)), "Incorrect file length.");
        FirmwareEvent(kEvtFirmwareFile, uint32_t(int32_t(kErrFileLength)), 0x21, true);
        return failed(kErrFileLength);
    }
    TablePtr read(static_cast<J620_FIRMWARE_TBL*>(std::malloc(kFirmwareFileSize)));
    if (!read) {
        Fail(fn, uint32_t(int32_t(kErrNoMemory)), "failed to malloc memory for hold firmware.");
        // This record is longer than the one FirmwareEvent writes, because it also carries the
        // file size in bytes 8 to 11.
        uint8_t record[20] = {};
        const int32_t code = kErrNoMemory;
        const uint32_t fileSize = uint32_t(size);
        std::memcpy(record, &code, 4);
        record[6] = kEventCodeFirmware;
        record[7] = 0x22;
        std::memcpy(&record[8], &fileSize, 4);
        WriteSysLog("J620M", kEvtFirmwareMemory, kEvtLevelErr, 0, kEventCodeFirmware, sizeof record, record,
                    kEvtInsertDeviceName, kEvtInsertEnd);
        return failed(kErrNoMemory);
    }
    const size_t got = std::fread(read.get(), 1, kFirmwareFileSize, file.get());
    // A read error is tested before the count, since it also leaves the count short. What remains
    // is a file that ended early, which reports the length code instead.
    if (std::ferror(file.get())) {
        FirmwareEvent(kEvtFirmwareFile, uint32_t(int32_t(kErrRead)), 0x23, true);
        return failed(kErrRead);
    }
    if (got < kFirmwareFileSize) {
        Fail(fn, uint32_t(int32_t(kErrFileLength)), "failed to get right data from nal file.");
        FirmwareEvent(kEvtFirmwareFile, uint32_t(int32_t(kErrFileLength)), 0x24, true);
        return failed(kErrFileLength);
    }
    *table = read.release();
    return 0;
}

QVResult EscapeCommandLayer::DownloadFirmware(bool* sent)
{
    const OpName fn(m_line, "DownloadFirmware");
    Marker marker(fn);
    bool sentHere = false;
    if (sent)
        *sent = false;
    m_dev.m_strMissingFirmwareFile.clear();
    // Only this path copies sentHere out, so every failure leaves sent false, even after a
    // download went through.
    const auto done = [&]() -> QVResult {
        if (sent)
            *sent = sentHere;
        return 0;
    };
    const auto stop = [&](const char* text) {
        Fail(fn, kDownloadFailed, text);
        return kDownloadFailed;
    };
    // The J2180 line's trace of the way the check went, named after the operation.
    const auto note = [&](const std::string& what) {
        if (m_line.j2180)
            WriteMarkerRecord((std::string(fn) + " " + what).c_str());
    };
    // A device that has just arrived may need a moment: three reads, 1 s and 2 s apart.
    J620_DEVICE_STATUS status{};
    QVResult r = GetHardwareStatus(&status);
    for (int wait = 1; r != 0 && wait <= 2; ++wait) {
        platform::SleepMs(1000 * wait);
        r = GetHardwareStatus(&status);
        if (r == 0)
            note("(Retry OK).");
    }
    if (r != 0) {
        note("(Retry Error).");
        return stop("Reading the hardware status failed");
    }
    // The device's condition goes into the event only; the caller gets kDownloadFailed as for the
    // other stops.
    const auto deviceError = [&](const J620_DEVICE_STATUS& s) {
        FirmwareEvent(kEvtDeviceRefused, GetProperError(s.ucErrorCode), 0x10, false);
        return stop("The device reports an error");
    };
    // Code 0x20 stops here, while 0x42 passes as a warning although GetHardwareStatus logs it at
    // error level.
    if (status.bErrorFlag && status.ucErrorCode != 0 && !Warning(status.ucErrorCode))
        return deviceError(status);

    // Holds the outcome of the last switch attempt across passes. If that was refused, the next
    // pass stops instead of sending the file again. If it was accepted but the scanner stayed in
    // its boot firmware, the next pass sends once more.
    bool switchFailed = false;
    for (int pass = 0; pass < kPasses; ++pass) {
        std::string path;
        char revision[5] = {};
        bool found = false;
        if (GetNalFileName(&path, revision, &found) != 0) {
            FirmwareEvent(kEvtFirmwareFile, kQVErrGeneral, 0x20, true);
            return stop("Searching the firmware folder failed");
        }
        if (switchFailed)
            return stop("The main firmware did not start");
        DeviceRegistInfo(1, path.c_str());
        if (!found) {
            // Nothing newer to offer: a scanner in its main firmware keeps it, and the
            // missing file is only worth a warning.
            FirmwareEvent(kEvtNoFirmwareFile, 0x10007, 0x25, true,
                          status.bMainFirmware ? kEvtLevelWarn : kEvtLevelErr);
            if (status.bMainFirmware)
                return done();
            Fail(fn, kNoFirmwareForBoot, "No firmware file for a scanner in its boot firmware");
            const uint16_t product = m_dev.m_pobjQVUSBDriver ? uint16_t(m_dev.m_pobjQVUSBDriver->m_usProductID) : 0;
            // The full path pattern is kept on the device object so that the missing file can be
            // named after this call. It is cleared at the start of each call.
            m_dev.m_strMissingFirmwareFile = (FirmwareFolder() / FirmwareFileNamePattern(product)).string();
            return kNoFirmwareForBoot;
        }
        J620_FIRMWARE_TBL* raw = nullptr;
        if (ReadFirmwareFile(path, &raw) != 0)
            return stop("Reading the firmware file failed");
        TablePtr table(raw); // the one owner, whichever way this pass ends
        // This sum runs from the start of the table, header included, and must be checked before
        // the header and checksum are overwritten below.
        const uint8_t sum = ByteSum(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(raw), 65792));
        if (sum != raw->checksum) {
            // The computed sum goes in the upper half and the stored one in the lower: 0x3A
            // against 0x3B is logged as 0x003A003B.
            FirmwareEvent(kEvtFirmwareFile, (uint32_t(sum) << 16) + raw->checksum, 0x50, true);
            return stop("The firmware file's checksum does not match");
        }
        // The revisions are compared only in the main firmware, and a scanner that is not older
        // than the file keeps what it has. In the boot firmware the file is sent without a
        // comparison.
        if (status.bMainFirmware) {
            J620_HARDWARE_INFO info;
            if (GetHardwareInfo(&info) != 0)
                return stop("Reading the hardware information failed");
            if (CompareRevision(info.szRevision, revision) >= 0) {
                note("Exit Function(not send)");
                return done();
            }
            if (SwitchFirmware(0) != 0)
                return stop("Switching to the boot firmware failed");
        }
        const uint8_t header[4] = {0x01, 0x00, 0x01, 0x00};
        std::memcpy(raw->header, header, sizeof header);
        // The checksum sent to the device covers the image alone, so the file's own value cannot
        // be reused.
        raw->checksum = ByteSum(raw->image);
        if (QVResult refused = DownloadFirmwareToDevice(raw)) {
            // The event is added only when the device refused the data and ConvertHardwareErr
            // returns 0 for that refusal.
            if (refused == kResNak && ConvertHardwareErr(refused) == 0)
                FirmwareEvent(kEvtDeviceRefused, 0, 0x29, false);
            return stop("Downloading the firmware failed");
        }
        // This frees the memory raw points to, so raw must not be used from here on.
        table.reset();
        sentHere = true;
        for (int attempt = 1; attempt <= kSwitchTries; ++attempt) {
            switchFailed = SwitchFirmware(1) != 0;
            if (switchFailed)
                continue;
            // Reading the status again after an accepted switch tells whether the main firmware
            // runs. It also leaves status current for the next pass, which then skips the revision
            // comparison.
            if (GetHardwareStatus(&status) != 0)
                return stop("Reading the hardware status failed");
            if (status.bErrorFlag && !Warning(status.ucErrorCode))
                return deviceError(status);
            if (status.bMainFirmware) {
                note("Exit Function(send)");
                return done();
            }
            const std::string text = "retry " + std::to_string(attempt) + " (STATUS ROM)";
            if (m_line.j2180)
                note(text);
            else
                WriteMarkerRecord(text.c_str());
        }
    }
    return stop("The main firmware did not start");
}

} // namespace qv::escape
