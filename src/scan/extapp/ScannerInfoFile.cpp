/*
 * Builds the property list that describes the connected scanners and writes it to a path chosen by
 * the asking program. Raw device text is filtered first, each device then becomes one dictionary,
 * and these are numbered under a common root. The writer checks the folder and whatever already
 * has the name before it writes anything. Values that could not be read leave their keys out, so a
 * reader of the file must expect gaps.
 */
#include "scan/extapp/ScannerInfoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::PlistValue;

bool In(int t, int lo, int hi) { return t >= lo && t <= hi; }

// Only what a scanner-information file holds may be replaced: a dictionary whose "INFO"
// counts scanners.
bool IsScannerInfoFile(const fs::path& file)
{
    PlistValue old;
    if (platform::ReadPlistFile(file, old) != platform::PlistFileError::None || !old.isDictionary())
        return false;
    const PlistValue* info = old.find("INFO");
    return info && info->isDictionary() && info->find("ScannerCount") && info->find("ScannerCount")->integer();
}

// Writes a new file of ours that takes the name when whole; replace lets it take the place
// of the file there.
bool WriteWhole(const fs::path& file, const std::string& xml, bool replace)
{
    // The order matters: Place gives the file its name only after the open and the whole write
    // succeeded, so a half-written file does not appear under that name.
    platform::NewFile next;
    return next.Open(file, 0600) == 0 && platform::WriteAll(next.Fd(), xml.data(), xml.size()) &&
           next.Place(replace) == 0;
}

} // namespace

std::string ScannerInfoText(const uint8_t* bytes, size_t size)
{
    std::string out;
    // The limit of 30 counts kept characters, not bytes read. Bytes 41 07 42 00 43 (hex) give
    // "AB": 07 is skipped and the zero ends the text.
    for (size_t i = 0; i < size && out.size() < 30 && bytes[i] != 0; ++i)
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F)
            out.push_back(char(bytes[i]));
    return out;
}

PlistValue ScannerInfoDictionary(const ScannerInfoDevice& d)
{
    const int t = d.hardwareType;
    PlistValue dict = PlistValue::MakeDictionary();
    dict.set("ScannerName", "Quorvane " + d.deviceName);
    dict.set("ScannerIcon", d.iconPath);
    // The features follow from ranges of the hardware type. Type 32 gets CarrierSheet and Wifi but
    // not Duplex, A3Size or Book; type 156 gets A3Size, Book and Wifi only.
    dict.set("Duplex", t < 30 ? 1 : 0);
    dict.set("CarrierSheet", In(t, 0, 19) || In(t, 30, 39) ? 1 : 0);
    dict.set("A3Size", t > 39 ? 1 : 0);
    dict.set("Book", t > 39 ? 1 : 0);
    dict.set("Wifi", In(t, 16, 19) || In(t, 32, 39) || t == 156 || t == 172 ? 1 : 0);
    if (d.pageCount)
        dict.set("PageCount", int64_t(*d.pageCount));
    const bool noConsumables = t == 30 || t == 31 || t == 32 || t == 40;
    if (!noConsumables) {
        // This model counts its roller set and pad together.
        std::optional<uint32_t> pad = t == 16 ? d.rollerCount : d.padCount;
        if (d.rollerCount)
            dict.set("RollerSetCount", int64_t(*d.rollerCount));
        // For type 16 a roller count of 120 is written as both RollerSetCount and PadAssy.
        if (pad && (t != 16 || d.rollerCount))
            dict.set("PadAssy", int64_t(*pad));
    }
    // For types 16 to 19 and 156 the serial number is left out over Wi-Fi; on connection type 1
    // the same device does report it.
    const bool serialHidden = (In(t, 16, 19) || t == 156) && d.connectedOverWifi;
    if (d.serialNumber && !serialHidden)
        dict.set("SerialNo", *d.serialNumber);
    if (d.firmwareVersion)
        dict.set("FirmVersion", *d.firmwareVersion);
    dict.set("EScan", d.supportsEScan ? 1 : 0);
    return dict;
}

PlistValue ScannerInfoRoot(const std::vector<ScannerInfoDevice>& devices, const std::optional<std::string>& version)
{
    PlistValue root = PlistValue::MakeDictionary();
    int n = 0;
    for (const ScannerInfoDevice& d : devices)
        root.set("SCANNER" + std::to_string(++n), ScannerInfoDictionary(d));
    PlistValue info = PlistValue::MakeDictionary();
    info.set("ScannerCount", int64_t(devices.size()));
    if (version)
        info.set("ManagerVersion", *version);
    root.set("INFO", std::move(info));
    return root;
}

uint32_t WriteScannerInfoFile(const std::string& path, uid_t callerUid, const PlistValue& root)
{
    fs::path file(path);
    // "." and ".." pass has_filename, so they need their own test; a path ending in a slash fails
    // has_filename.
    if (!file.is_absolute() || !file.has_filename() || file.filename() == "." || file.filename() == "..")
        return kScannerInfoRefused;
    // The folder as it really is: the caller's own, and ours to read and write.
    std::error_code ec;
    // Links in the folder part are resolved here, and the target is built from the result, so the
    // folder checked is the one named in the write.
    fs::path folder = fs::canonical(file.parent_path(), ec);
    struct stat fst {};
    if (ec || ::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode) || fst.st_uid != callerUid ||
        ::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return kScannerInfoRefused;
    const fs::path target = folder / file.filename();
    const std::string xml = root.toXml();
    struct stat tst {};
    // lstat does not follow a link, so a link at this name is seen as such and refused below. Only
    // ENOENT means the name is free; other errors refuse. Without replace, a file that appears
    // meanwhile is not overwritten.
    if (::lstat(target.c_str(), &tst) != 0)
        return errno == ENOENT && WriteWhole(target, xml, false) ? kScannerInfoWritten : kScannerInfoRefused;
    if (!S_ISREG(tst.st_mode) || tst.st_uid != callerUid || !IsScannerInfoFile(target))
        return kScannerInfoRefused;
    // An earlier scanner-information file is replaced whole.
    return WriteWhole(target, xml, true) ? kScannerInfoWritten : kScannerInfoRefused;
}

} // namespace qv
