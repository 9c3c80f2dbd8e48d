// Cost of one trace line and of one binary record: both run on every device operation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <semaphore.h>
#include <string>
#include <unistd.h>

#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"

namespace {

// A ring in a temporary Logs folder for the length of one benchmark.
class BenchRing {
public:
    BenchRing()
    {
        char tmpl[] = "/tmp/qvbench.XXXXXX";
        m_root = mkdtemp(tmpl);
        setenv("XDG_STATE_HOME", m_root.c_str(), 1);
        SetTraceRingLockTagForTest(m_tag);
        InitLog();
    }
    ~BenchRing()
    {
        TerminateLog();
        std::string suffix = "." + std::to_string(getuid()) + "." + m_tag;
        sem_unlink(("/qvlogbuf.semlock0001" + suffix).c_str());
        sem_unlink(("/qvlogbuf.Fulllock0001" + suffix).c_str());
        std::filesystem::remove_all(m_root);
    }

private:
    std::string m_tag = "b" + std::to_string(getpid());
    std::filesystem::path m_root;
};

void BM_WriteLog(benchmark::State& state)
{
    BenchRing ring;
    for (auto _ : state)
        WriteLog(0, "QVDevCtl::DoStartScan", 0, 0, "Enter Function");
}
BENCHMARK(BM_WriteLog);

void BM_WriteTraceLog(benchmark::State& state)
{
    BenchRing ring;
    std::string data(static_cast<size_t>(state.range(0)), 'd');
    for (auto _ : state)
        WriteTraceLog(0x301, static_cast<uint32_t>(data.size()), data.data(), "marker");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteTraceLog)->Arg(64)->Arg(4096);

} // namespace
