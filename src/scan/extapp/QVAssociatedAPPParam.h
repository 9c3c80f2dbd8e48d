// The 8-byte request an extension application sends ('aapk'): a command and an argument
// that travels with scan requests. Read from the wire only after its size was checked.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qv {

struct QVAssociatedAPPParam {
    uint32_t command = 0;   // 256 register, 512 release, 768 scan, 784 eScan scan
    uint32_t parameter = 0; // scans: 0 or 1
};
static_assert(sizeof(QVAssociatedAPPParam) == 8);

inline constexpr uint32_t kExtAppRegister = 256;
inline constexpr uint32_t kExtAppRelease = 512;
inline constexpr uint32_t kExtAppScan = 768;
inline constexpr uint32_t kExtAppEScan = 784;

// Result codes answered to extension applications.
enum ExtAppResult : uint32_t {
    kExtAppDone = 0,
    kExtAppBusy = 1,
    kExtAppNotListed = 2,
    kExtAppAlreadyRegistered = 3,
    kExtAppNotRegistered = 4,
    kExtAppBadParameter = 5,
    kExtAppNoScanner = 6,
    kExtAppNoEScan = 7,
    kExtAppWithoutEScan = 8,
    kExtAppOcrMissing = 9,
    kExtAppUnknownSender = 153,
};

// The record in the sender's byte order (the sender runs on this machine); nothing for
// any size but 8.
inline std::optional<QVAssociatedAPPParam> DecodeAssociatedAPPParam(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != sizeof(QVAssociatedAPPParam))
        return std::nullopt;
    QVAssociatedAPPParam p;
    std::memcpy(&p.command, bytes.data(), 4);
    std::memcpy(&p.parameter, bytes.data() + 4, 4);
    return p;
}

} // namespace qv
