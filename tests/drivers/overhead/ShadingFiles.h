// Cache pairs written the way the format describes them, for the tests and the fuzz target
// that read what another run (or another user) left on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/overhead/W730ShadingRecords.h"

namespace qv::test {

// The ".SHD" bytes of the given geometries and payloads (reserved block zero).
inline std::vector<uint8_t> ShdBytes(const CLBMAP_W730SHDINFO& w, const std::vector<uint8_t>& table,
                                     const CLBMAP_W730SHDINFO& e, const std::vector<uint8_t>& eData,
                                     const CLBMAP_W730SHDINFO& b, const std::vector<uint8_t>& black)
{
    std::vector<uint8_t> out(16, 0);
    auto put = [&out](const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        out.insert(out.end(), bytes, bytes + n);
    };
    put(&w, 16);
    put(table.data(), table.size());
    put(&e, 16);
    put(eData.data(), eData.size());
    put(&b, 16);
    put(black.data(), black.size());
    return out;
}

// The ".bin" text: the wrapping sum of the whole little-endian words of each block.
inline std::string ShdChecksum(const std::vector<std::vector<uint8_t>>& blocks)
{
    uint32_t sum = 0;
    for (const auto& block : blocks)
        for (size_t i = 0; i + 4 <= block.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, block.data() + i, 4);
            sum += word;
        }
    return std::to_string(int32_t(sum));
}

inline std::vector<uint8_t> Bytes16(const CLBMAP_W730SHDINFO& g)
{
    std::vector<uint8_t> v(16);
    std::memcpy(v.data(), &g, 16);
    return v;
}

// Writes a pair under base + ".SHD" / ".bin" with a checksum that matches.
inline void WritePair(const std::string& base, const CLBMAP_W730SHDINFO& w, const std::vector<uint8_t>& table,
                      const CLBMAP_W730SHDINFO& e, const std::vector<uint8_t>& eData, const CLBMAP_W730SHDINFO& b,
                      const std::vector<uint8_t>& black)
{
    const std::vector<uint8_t> shd = ShdBytes(w, table, e, eData, b, black);
    std::ofstream(base + ".SHD", std::ios::binary).write(reinterpret_cast<const char*>(shd.data()),
                                                        std::streamsize(shd.size()));
    std::ofstream(base + ".bin") << ShdChecksum({std::vector<uint8_t>(16, 0), Bytes16(w), table, Bytes16(e), eData,
                                                 Bytes16(b), black});
}

// The short-form name of a device's pair (without the extension).
inline std::string PairBase(const std::string& folder, const uint8_t* id, const CLBMAP_W730SHD& w)
{
    char name[512];
    std::snprintf(name, sizeof name, "%s/HW400-%02x%02x%02x%02x-%04d%02d%02d%02d%02d%02d-S%03d-%c0", folder.c_str(),
                  id[0], id[1], id[2], id[3], w.wYear, w.byMonth, w.byDay, w.byHour, w.byMinute, w.bySecond,
                  w.byLevel < 100 ? 246 : 210, w.byLevel < 100 ? 'C' : 'D');
    return name;
}

} // namespace qv::test
