// The shading cache files: a ".SHD" data file of the converted maps and a ".bin" text file
// with its checksum, one pair per device and calibration, local folder first. Geometry and
// file size are checked before anything is read, the checksum before the live blocks are
// filled; a pair is written under temporary names and renamed into place, mode 0644 so
// that the other users of the computer can read it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/ShadingCacheFolders.h"
#include "drivers/overhead/ShadingEvents.h"
#include "platform/folders/FileWrite.h"

namespace qv {

using namespace overhead;

namespace {

// Stores a device's converted shading maps as a data file with a checksum file, and loads them
// again while they still fit the calibration. Writer and loader derive the same names from device
// id, stamps, level, halfY and format, so a different calibration looks for a different pair. The
// data file holds 16 reserved bytes, then the white, E and black geometries of 16 bytes, each
// followed by its map. The loader checks sizes, then the checksum, then the fit with the caller's
// headers, and only then writes to the caller's blocks. Both try the local folder before the user
// folder and stop at the first success.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

struct PairNames {
    std::string data;
    std::string checksum;
};

// The writer and the loader must call this with the same values; a change to either pattern makes
// existing pairs unfindable.
PairNames Names(const std::string& folder, const uint8_t* id, const CLBMAP_W730SHD& w, const CLBMAP_W730SHD& e,
                const CLBMAP_W730SHD& b, int halfY, int format)
{
    const int level = w.byLevel < 100 ? 246 : 210;
    // Level and halfY together select A to D: a byLevel of 120 with halfY 1 gives S210 and the
    // letter D.
    const char letter = char('A' + (w.byLevel >= 100 ? 1 : 0) + (halfY == 1 ? 2 : 0));
    auto zero = [](const CLBMAP_W730SHD& h) {
        return h.wYear == 0 && h.byMonth == 0 && h.byDay == 0 && h.byHour == 0 && h.byMinute == 0 && h.bySecond == 0;
    };
    char name[1024];
    // With no E and no black stamp the name carries the white stamp alone; one of them set is
    // enough for the long form.
    if (zero(e) && zero(b))
        std::snprintf(name, sizeof name, "%s/HW400-%02x%02x%02x%02x-%04d%02d%02d%02d%02d%02d-S%03d-%c%d", folder.c_str(),
                      id[0], id[1], id[2], id[3], w.wYear, w.byMonth, w.byDay, w.byHour, w.byMinute, w.bySecond, level,
                      letter, format);
    else
        std::snprintf(name, sizeof name,
                      "%s/HW400-%02x%02x%02x%02x-%04d%02d%02d%02d%02d%02d-%04d%02d%02d%02d%02d%02d-"
                      "%04d%02d%02d%02d%02d%02d-S%03d-%c%d",
                      folder.c_str(), id[0], id[1], id[2], id[3], w.wYear, w.byMonth, w.byDay, w.byHour, w.byMinute,
                      w.bySecond, e.wYear, e.byMonth, e.byDay, e.byHour, e.byMinute, e.bySecond, b.wYear, b.byMonth,
                      b.byDay, b.byHour, b.byMinute, b.bySecond, level, letter, format);
    return {std::string(name) + ".SHD", std::string(name) + ".bin"};
}

// The sum of the whole little-endian words of one block, wrapping.
uint32_t SumWords(const uint8_t* bytes, size_t size, uint32_t sum)
{
    // Up to three trailing bytes are ignored, so a block of 10 bytes contributes its first 8. The
    // copy through memcpy allows any alignment.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        sum += word;
    }
    return sum;
}

// The sizes of the data file's blocks, from its geometries.
struct Layout {
    CLBMAP_W730SHDINFO white, e, black;
    uint64_t whiteBytes = 0, eBytes = 0, blackBytes = 0;
    // Must equal the real file size exactly, so a cut or extended file is rejected.
    uint64_t Total() const { return 16 + 16 + whiteBytes + 16 + eBytes + 16 + blackBytes; }
};

// Negative dimensions turn into large unsigned values here, so a caller with geometry read from a
// file has to test the signs as well.
uint64_t MapBytes(const CLBMAP_W730SHDINFO& g, int perPixel)
{
    return uint64_t(uint32_t(g.nSizeX)) * uint64_t(uint32_t(g.nSizeY)) * uint64_t(perPixel);
}

// An empty block counts as written, without touching the file or the pointer.
bool ShdWrite(int fd, const void* data, uint64_t size)
{
    return size == 0 || platform::WriteAll(fd, data, size_t(size));
}

// Removes every "HW400-<id>-..." file of the device in the folder, whatever its stamps.
void RemoveDevicePairs(const std::string& folder, const uint8_t* id)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    char prefix[32];
    // The closing dash belongs to the prefix, so only the complete id matches.
    std::snprintf(prefix, sizeof prefix, "HW400-%02x%02x%02x%02x-", id[0], id[1], id[2], id[3]);
    const size_t n = std::strlen(prefix);
    // Names are gathered first and removed after the folder is closed, because deleting entries
    // during readdir leaves open what it still returns.
    std::vector<std::string> doomed;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool ours = name.size() > n + 4 && name.compare(0, n, prefix) == 0 &&
                          (name.ends_with(".SHD") || name.ends_with(".bin"));
        if (ours)
            doomed.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& path : doomed)
        ::unlink(path.c_str());
}

// A new file beside `path` under a name of its own, mode 0644.
int CreateTemporary(const std::string& path, std::string* temporary)
{
    *temporary = path + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary->c_str());
    // O_EXCL insists on a new file, which is why a leftover of the same name is unlinked first.
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The mode given to open is reduced by the process umask; this sets it in full.
    if (fd >= 0)
        ::fchmod(fd, 0644);
    return fd;
}

// Succeeds only when all bytes were read. Short reads continue, interrupted ones are repeated, and
// the end of the file is a failure. Reading by offset leaves the descriptor's position alone.
bool ReadAt(int fd, void* to, uint64_t size, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(to);
    while (size > 0) {
        const ssize_t got = ::pread(fd, p, size_t(std::min<uint64_t>(size, 1u << 24)), off_t(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += got;
        size -= uint64_t(got);
        offset += uint64_t(got);
    }
    return true;
}

// Sums a block of the file without keeping it.
bool SumFileBlock(int fd, uint64_t offset, uint64_t size, std::vector<uint8_t>& chunk, uint32_t* sum)
{
    // Words are whole per block: the trailing bytes are left out.
    uint64_t left = size - size % 4;
    while (left > 0) {
        // The chunk length must be a multiple of 4, as the loader's 1 MiB is, or a word split
        // between two chunks would be lost from the sum.
        const uint64_t n = std::min<uint64_t>(left, chunk.size());
        if (!ReadAt(fd, chunk.data(), n, offset))
            return false;
        *sum = SumWords(chunk.data(), size_t(n), *sum);
        offset += n;
        left -= n;
    }
    return true;
}

} // namespace

// The member geometries must already describe the maps passed in, since all block sizes come from
// them; the three headers only supply the stamps and level for the name. True means one folder now
// holds the pair.
bool FirmImageW730::W730LoadShadingCreateFile(int format, const uint8_t* deviceId, const CLBMAP_W730SHD* white,
                                              const CLBMAP_W730SHD* e, const CLBMAP_W730SHD* black,
                                              const uint8_t* whiteTable, const uint8_t* eData,
                                              const uint8_t* blackData, int halfY)
{
    char local[kShadingPathSize], user[kShadingPathSize];
    GetSHDPath(local, sizeof local, user, sizeof user);
    if (!local[0] && !user[0])
        return false;
    const int perPixel = format == 0 ? 6 : 3;
    const uint64_t whiteBytes = MapBytes(m_W730ShdW, perPixel);
    // Without an E region its geometry is still summed and written, but eData is never read.
    const bool withE = m_W730ShdE.nSizeX >= 1 && m_W730ShdE.nSizeY >= 1;
    const uint64_t eBytes = withE ? MapBytes(m_W730ShdE, 3) : 0;
    const uint64_t blackBytes = MapBytes(m_W730ShdB, 3);
    const uint8_t reserved[16] = {};
    // The reserved bytes add nothing but are summed because the loader's checksum covers them too.
    uint32_t sum = SumWords(reserved, 16, 0);
    sum = SumWords(reinterpret_cast<const uint8_t*>(&m_W730ShdW), 16, sum);
    sum = SumWords(whiteTable, whiteBytes, sum);
    sum = SumWords(reinterpret_cast<const uint8_t*>(&m_W730ShdE), 16, sum);
    if (withE)
        sum = SumWords(eData, eBytes, sum);
    sum = SumWords(reinterpret_cast<const uint8_t*>(&m_W730ShdB), 16, sum);
    sum = SumWords(blackData, blackBytes, sum);
    // Written as a signed decimal to match the loader's %d: a sum of 0xFFFFFFFF is stored as -1.
    const std::string sumText = std::to_string(int32_t(sum));

    for (const char* folder : {local, user}) {
        if (!folder[0])
            continue;
        // Older calibrations of this device go first, so a folder does not collect pairs; they are
        // gone even if the new pair then fails.
        RemoveDevicePairs(folder, deviceId);
        const PairNames names = Names(folder, deviceId, *white, *e, *black, halfY, format);
        std::string sumTemp, dataTemp;
        const int sumFd = CreateTemporary(names.checksum, &sumTemp);
        if (sumFd < 0) {
            ShadingPathMarker("CKYRLarchFirmImage::KavikLoadShadingCreateFile err", names.checksum);
            LogShadingEvent(kPlaceShadingLoad, errno, 0xD5, 0x32);
            continue;
        }
        const bool sumWritten = platform::WriteAll(sumFd, sumText.data(), sumText.size());
        ::close(sumFd);
        const int dataFd = sumWritten ? CreateTemporary(names.data, &dataTemp) : -1;
        if (dataFd < 0) {
            // The error code is taken before the unlink, which may overwrite errno.
            const int err = sumWritten ? errno : EIO;
            ::unlink(sumTemp.c_str());
            ShadingPathMarker("FirmImageW730::W730LoadShadingCreateFile err", names.data);
            LogShadingEvent(kPlaceShadingLoad, err, 0xD5, sumWritten ? 0x31 : 0x32);
            continue;
        }
        const bool written = ShdWrite(dataFd, reserved, 16) && ShdWrite(dataFd, &m_W730ShdW, 16) &&
                             ShdWrite(dataFd, whiteTable, whiteBytes) && ShdWrite(dataFd, &m_W730ShdE, 16) &&
                             (!withE || ShdWrite(dataFd, eData, eBytes)) && ShdWrite(dataFd, &m_W730ShdB, 16) &&
                             ShdWrite(dataFd, blackData, blackBytes);
        // Kept now because the close below may change errno.
        const int writeErr = errno;
        // Some file systems report a failed write only at close, so its result decides too.
        const bool closed = ::close(dataFd) == 0;
        // The data file first: a reader that finds the checksum finds its data.
        if (!written || !closed || ::rename(dataTemp.c_str(), names.data.c_str()) != 0 ||
            ::rename(sumTemp.c_str(), names.checksum.c_str()) != 0) {
            ::unlink(dataTemp.c_str());
            ::unlink(sumTemp.c_str());
            ::unlink(names.data.c_str());
            ShadingPathMarker("FirmImageW730::W730LoadShadingCreateFile err", names.data);
            LogShadingEvent(kPlaceShadingLoad, written ? errno : writeErr, 0xD5, 0x30);
            continue;
        }
        return true;
    }
    return false;
}

// On entry the headers carry the wanted stamps and averaging steps; on success their geometry is
// replaced by the file's. False means the maps have to be made anew.
bool FirmImageW730::W730LoadShadingReadFile(int format, const uint8_t* deviceId, CLBMAP_W730SHD* white,
                                            CLBMAP_W730SHD* e, CLBMAP_W730SHD* black, uint8_t* whiteTable,
                                            uint8_t* eData, uint8_t* blackData, int halfY)
{
    char local[kShadingPathSize], user[kShadingPathSize];
    GetSHDPath(local, sizeof local, user, sizeof user);
    if (!local[0] && !user[0])
        return false;
    const int perPixel = format == 0 ? 6 : 3;
    std::vector<uint8_t> chunk(size_t(1) << 20);
    for (const char* folder : {local, user}) {
        if (!folder[0])
            continue;
        const PairNames names = Names(folder, deviceId, *white, *e, *black, halfY, format);
        // A missing file is the normal case of an empty cache, so the next folder is tried without
        // an event.
        const int fd = ::open(names.data.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The geometries first, each checked against its block before the next is found.
        Layout l;
        struct stat st {};
        bool sound = ::fstat(fd, &st) == 0 && ReadAt(fd, &l.white, 16, 16);
        auto fits = [](const CLBMAP_W730SHDINFO& g) { return g.nSizeX >= 0 && g.nSizeY >= 0; };
        if (sound) {
            l.whiteBytes = MapBytes(l.white, perPixel);
            // Each size limit is tested before the next geometry is read, because its offset
            // depends on the sizes so far. With 600 white bytes and 60 E bytes the E geometry lies
            // at 632 and the black one at 708.
            sound = fits(l.white) && kOffWhiteMap + l.whiteBytes <= kWhiteBlockSize &&
                    ReadAt(fd, &l.e, 16, 32 + l.whiteBytes);
        }
        if (sound) {
            l.eBytes = l.e.nSizeX > 0 && l.e.nSizeY > 0 ? MapBytes(l.e, 3) : 0;
            // The E region lies inside the white block behind the gains; it may not reach into them.
            sound = fits(l.e) && l.eBytes <= kMapRegionSize &&
                    (l.eBytes == 0 || kOffWhiteMap + l.whiteBytes <= kOffEMap) &&
                    ReadAt(fd, &l.black, 16, 48 + l.whiteBytes + l.eBytes);
        }
        if (sound) {
            l.blackBytes = MapBytes(l.black, 3);
            sound = fits(l.black) && l.blackBytes <= kBlackDataSize && uint64_t(st.st_size) == l.Total();
        }
        uint32_t sum = 0;
        // Behind the same 600 and 60 bytes the E map starts at 648 and the black map at 724.
        const uint64_t whiteAt = 32, eAt = 48 + l.whiteBytes, blackAt = eAt + l.eBytes + 16;
        if (sound) {
            const uint8_t* geometries[3] = {reinterpret_cast<const uint8_t*>(&l.white),
                                            reinterpret_cast<const uint8_t*>(&l.e),
                                            reinterpret_cast<const uint8_t*>(&l.black)};
            // The geometries are added in a different order than they lie in the file, which does
            // not matter for a wrapping sum.
            sum = SumWords(geometries[0], 16, 0); // the reserved block is summed as read below
            sound = SumFileBlock(fd, 0, 16, chunk, &sum) && SumFileBlock(fd, whiteAt, l.whiteBytes, chunk, &sum);
            sum = SumWords(geometries[1], 16, sum);
            sound = sound && SumFileBlock(fd, eAt, l.eBytes, chunk, &sum);
            sum = SumWords(geometries[2], 16, sum);
            sound = sound && SumFileBlock(fd, blackAt, l.blackBytes, chunk, &sum);
        }
        if (!sound) {
            ::close(fd);
            LogShadingEvent(kPlaceShadingLoad, errno, 0xD5, 0x20);
            continue;
        }
        int stored = 0;
        bool matched = false;
        if (FILE* f = std::fopen(names.checksum.c_str(), "r")) {
            // A missing or unreadable checksum file counts as a mismatch.
            matched = std::fscanf(f, "%d", &stored) == 1 && stored == int32_t(sum);
            std::fclose(f);
        }
        // A mismatch deletes the pair and ends the search, so the other folder is not consulted.
        if (!matched) {
            ::close(fd);
            ::unlink(names.data.c_str());
            ::unlink(names.checksum.c_str());
            return false;
        }
        // The start value makes an empty or unreadable black map fail the test for a first byte of
        // 0 below.
        uint8_t firstBlack = 0xFF;
        if (l.blackBytes > 0 && !ReadAt(fd, &firstBlack, 1, blackAt))
            firstBlack = 0xFF;
        // The averaging steps are tested as positive before CeilDiv divides by them, so the order
        // of the terms matters. For the height, format 1 with halfY 1 counts each table line four
        // times: 1000 lines with a step of 8 give 500 cells, which must cover those of
        // kShadingHeight.
        const bool accepted =
            l.white.nAveX == white->stInfo.nAveX && l.white.nAveY == white->stInfo.nAveY &&
            l.e.nAveX == e->stInfo.nAveX && l.e.nAveY == e->stInfo.nAveY && l.black.nAveX == black->stInfo.nAveX &&
            l.black.nAveY == black->stInfo.nAveY && l.white.nAveX > 0 && l.white.nAveY > 0 &&
            CeilDiv(l.white.nSizeX, l.white.nAveX) == CeilDiv(kShadingWidth, l.white.nAveX) &&
            (black->wYear != 0 || (l.black.nSizeX > 0 && l.black.nSizeY > 0 && firstBlack == 0)) &&
            CeilDiv(kShadingHeight, l.white.nAveY) <=
                CeilDiv(int64_t(format > 0 ? 2 : 1) * (halfY + 1) * l.white.nSizeY, l.white.nAveY);
        // The pair is intact but does not fit this request, so it stays on disk and the next
        // folder is tried.
        if (!accepted) {
            ::close(fd);
            continue;
        }
        // First write to the caller's blocks; a failure from here on may leave them partly filled.
        const bool filled = ReadAt(fd, whiteTable, l.whiteBytes, whiteAt) && ReadAt(fd, eData, l.eBytes, eAt) &&
                            ReadAt(fd, blackData, l.blackBytes, blackAt);
        ::close(fd);
        if (!filled) {
            // The file changed under us: what the blocks hold is no longer trusted.
            m_pClbMapW730W[kOffStale] = 1;
            LogShadingEvent(kPlaceShadingLoad, errno, 0xD5, 0x20);
            continue;
        }
        white->stInfo = l.white;
        e->stInfo = l.e;
        black->stInfo = l.black;
        // With no black stamp the map is marked as a single level, which W730Shading takes from
        // one byte of it instead of a value per pixel.
        black->byLevel = black->wYear == 0 ? 1 : 0;
        return true;
    }
    return false;
}

} // namespace qv
