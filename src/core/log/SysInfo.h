// Small system-information and settings readers that the ring header and the event log use.
// Any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

// The platform version this system reports: the newest one the code branches on (10.9),
// so the modern path is taken everywhere. Binary-coded decimal.
inline constexpr uint32_t kQVSystemVersion = 0x1090;

// 12 bytes: processor count, system version (major, minor, bug fix, 0), kernel release.
struct QVSysInfo {
    uint32_t processorCount;
    uint8_t systemVersion[4];
    uint8_t kernelRelease[4];
};
static_assert(sizeof(QVSysInfo) == 12);

// 0 on success (out filled; out may be null), else the error of the failing step.
int GetSysInfo(QVSysInfo* out);
// Parses a dotted text ("10.6.8") into four bytes; 1 for a null text, else 0.
int Str2Int(const char* text, uint8_t out[4]);
// The application's short version ("CFBundleShortVersionString" of the bundle's Info.plist).
bool GetManagerVersion(uint8_t out[4]);
// The system version in binary-coded decimal (kQVSystemVersion).
uint32_t GetMacOSVersion();
// The user's home folder: $HOME, else the account's home folder. 0, or -50 (out cleared).
int CreateUserHomeFolderPath(std::string* out);
// The support tool's settings ("KYR/Quorvane/Manager/SupportToolInfo.plist" in the local
// Application Support folder); nullopt when missing or unreadable.
std::optional<qv::platform::PlistValue> CopySupportToolLogPlist();
