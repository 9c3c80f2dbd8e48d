/*
 * Reads kernel, processor, version, home folder and settings data for the log code. GetSysInfo and
 * GetManagerVersion both leave their dotted version texts to Str2Int, which turns them into four
 * bytes. The functions share no state, and a failure shows only in the result: a nonzero code,
 * false or nullopt.
 */
#include "core/log/SysInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/folders/Folders.h"

int Str2Int(const char* text, uint8_t out[4])
{
    if (!text)
        return 1;
    // Missing parts stay 0, so "10.6.8" gives 10, 6, 8, 0; a fifth part is ignored.
    uint8_t parts[4] = {0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        // Decimal value of the part; a non-numeric part counts as 0.
        unsigned long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned long>(*p - '0');
            ++p;
        }
        // Only the low byte is kept: a part of 300 becomes 44.
        parts[i] = static_cast<uint8_t>(value & 0xFF);
        // Skips whatever follows the digits up to the next dot, so a suffix does not disturb the
        // later parts.
        p = std::strchr(p, '.');
        if (p)
            ++p;
    }
    if (out)
        std::memcpy(out, parts, 4);
    return 0;
}

uint32_t GetMacOSVersion() { return kQVSystemVersion; }

int GetSysInfo(QVSysInfo* out)
{
    QVSysInfo info{};
    struct utsname names {};
    if (uname(&names) != 0)
        return errno;
    int rc = Str2Int(names.release, info.kernelRelease);
    if (rc != 0)
        return rc;
    uint32_t v = GetMacOSVersion();
    // BCD digits; a digit pair of 0x10 or more stands for 10 and above.
    uint32_t fields[3] = {v >> 8, (v & 0xFF) >> 4, v & 0xF};
    // For 0x1090 the fields are 0x10, 9 and 0; 0x10 is 16, less 6 gives 10, so the result is 10,
    // 9, 0.
    for (int i = 0; i < 3; ++i) {
        uint32_t f = fields[i];
        if (f >= 11)
            f -= 6;
        info.systemVersion[i] = static_cast<uint8_t>(f);
    }
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure; the count then falls back to 1.
    info.processorCount = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
    if (out)
        *out = info;
    return 0;
}

bool GetManagerVersion(uint8_t out[4])
{
    qv::platform::PlistValue info;
    if (qv::platform::ReadPlistFile(qv::platform::ResourcesFolder() / "Info.plist", info) !=
        qv::platform::PlistFileError::None)
        return false;
    const qv::platform::PlistValue* version = info.find("CFBundleShortVersionString");
    if (!version || !version->string())
        return false;
    return Str2Int(version->string()->c_str(), out) == 0;
}

int CreateUserHomeFolderPath(std::string* out)
{
    if (!out)
        return kParamErr;
    out->clear();
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home) {
        *out = home;
        return 0;
    }
    // Holds the strings that pw points to, so it must live until pw_dir has been copied to out.
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only found tells that case apart.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return kParamErr;
    *out = found->pw_dir;
    return 0;
}

std::optional<qv::platform::PlistValue> CopySupportToolLogPlist()
{
    std::filesystem::path folder = qv::platform::LocalApplicationSupportFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "GetSupportToolLogPlistPath, strAppSupportPath is nil\n");
        return std::nullopt;
    }
    qv::platform::PlistValue plist;
    if (qv::platform::ReadPlistFile(folder / "KYR/Quorvane/Manager/SupportToolInfo.plist", plist) !=
            qv::platform::PlistFileError::None ||
        !plist.isDictionary())
        return std::nullopt;
    return plist;
}
