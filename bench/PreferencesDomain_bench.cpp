// The settings store over a 21 KB and a 50 MB settings file: a synchronize with a read after
// it (the store's most frequent call), right after a write of its own; and a start-like
// sequence (writes of our own, each followed by synchronizes and reads). Bytes read per
// call from /proc/self/io.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/plist/PlistInputCheck.h"
#include "platform/plist/PlistValue.h"
#include "settings/PreferencesDomain.h"
#include "support/BytesRead.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
using qv::test::BytesRead;

// A valid settings file of about size bytes: 64 entries of equal length and "value".
void WriteSettings(const fs::path& file, size_t size)
{
    PlistDictionary d;
    d["value"] = PlistValue(int64_t(0));
    for (int i = 0; i < 64; ++i)
        d["Entry " + std::to_string(i)] = PlistValue(std::string(size / 64, 'a' + i % 26));
    fs::create_directories(file.parent_path());
    qv::platform::WritePlistFileAtomic(file, PlistValue(std::move(d)), nullptr, qv::platform::kMaxPreferencesFileSize);
}

// A fresh configuration folder for the run, and the domain's file in it of the size.
fs::path FreshHome(size_t size, const char* domain)
{
    static const fs::path root = [] {
        char pattern[] = "/tmp/qv-prefs-bench-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const fs::path file = qv::settings::PreferencesDomain(domain).File();
    WriteSettings(file, size);
    return file;
}

void SynchronizeAfterOwnWrite(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    FreshHome(size, "com.bench.Sync");
    qv::settings::PreferencesDomain domain("com.bench.Sync");
    domain.Reload();
    domain.Set("value", PlistValue(int64_t(1)));
    domain.Synchronize();
    const uint64_t before = BytesRead();
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(domain.Synchronize());
        benchmark::DoNotOptimize(domain.Copy("value"));
        ++calls;
    }
    state.counters["bytes_read_per_sync"] = double(BytesRead() - before) / double(calls);
    state.counters["file_bytes"] = double(size);
}

// 5 writes of our own, each followed by 40 synchronizes and reads: what a start and a scan
// ask of the store.
void StartLikeSequence(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    FreshHome(size, "com.bench.Sequence");
    qv::settings::PreferencesDomain domain("com.bench.Sequence");
    uint64_t read = 0;
    int64_t sequences = 0;
    for (auto _ : state) {
        const uint64_t before = BytesRead();
        domain.Reload();
        for (int64_t w = 1; w <= 5; ++w) {
            domain.Set("value", PlistValue(w + 10 * sequences));
            domain.Synchronize();
            for (int i = 0; i < 40; ++i) {
                benchmark::DoNotOptimize(domain.Synchronize());
                benchmark::DoNotOptimize(domain.Copy("value"));
            }
        }
        read += BytesRead() - before;
        ++sequences;
    }
    state.counters["bytes_read_per_sequence"] = double(read) / double(sequences);
    state.counters["file_bytes"] = double(size);
}

BENCHMARK(SynchronizeAfterOwnWrite)->Arg(21 << 10)->Arg(50 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartLikeSequence)->Arg(21 << 10)->Arg(50 << 20)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
