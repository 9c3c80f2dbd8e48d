// Firmware files of the escape-code scanners: where they are looked for, which file fits a
// product id, and the checks of a file read into memory. The application ships the folder
// empty; tests point it elsewhere with SetFirmwareFolder, so a synthetic image never reaches
// a real scanner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::escape {

// A firmware file read into memory: a 256-byte header, the 65536-byte image and a
// checksum byte.
struct J620_FIRMWARE_TBL {
    uint8_t header[256];
    uint8_t image[65536];
    uint8_t checksum;
};
static_assert(sizeof(J620_FIRMWARE_TBL) == 65793);

inline constexpr size_t kFirmwareFileSize = sizeof(J620_FIRMWARE_TBL);
inline constexpr const char* kDefaultRevision = "0000";

// The folder searched: "Firmware" in the resources unless a test set another.
std::filesystem::path FirmwareFolder();
// Any thread before the devices are created; an empty path restores the resources folder.
void SetFirmwareFolder(const std::filesystem::path& folder);

struct FirmwareChoice {
    std::string name;
    std::string revision; // four characters
};

// The newest file for productId among names. Names are taken in sorted order, so among
// revisions equal without regard to case the last in that order wins whatever the
// directory's order; nothing for a product id without firmware files.
std::optional<FirmwareChoice> ChooseFirmwareFile(uint16_t productId, std::vector<std::string> names);

// The name a firmware file for productId must have, its four revision characters shown as
// "????" (e.g. "620M_????.nal"); empty for a product id without firmware files.
std::string FirmwareFileNamePattern(uint16_t productId);

// Revisions compared as text without regard to case: <0, 0, >0.
int CompareRevision(const char* a, const char* b);

// The sum of bytes modulo 256.
uint8_t ByteSum(std::span<const uint8_t> bytes);

} // namespace qv::escape
