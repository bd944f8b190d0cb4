// Timing of synthetic input and system actions: a key combination's pauses
// (60 ms per key, 60 µs per key in fast mode), the cost of one system-action
// object, and the process-table query with at least 500 processes running.
// Input goes to the recording platform, so nothing reaches the desktop.

#include "hookmac/simulatedkeyboardevent.h"
#include "platform/recordingplatform.h"
#include "touchbarcontrol/touchbarcontrol.h"
#include "utilities/timings.h"
#include "utilitiesmac/utilitiesmac.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Times simulated key combinations, the construction of a system-action object and a lookup in the
// process table. The combination benchmarks share one recording platform, created on first use,
// which is installed for the run and removed after it.
RecordingPlatform &recording()
{
    static RecordingPlatform platform;
    return platform;
}

// Codes run from 55 to 62 and then repeat, so up to 8 keys, the largest count used here, are all
// different.
QList<quint16> combination(int keys)
{
    QList<quint16> codes;
    for (int i = 0; i < keys; ++i)
        codes << quint16(55 + i % 8);
    return codes;
}

void runCombination(benchmark::State &state, bool fast)
{
    Platform::setInstance(&recording());
    const int keys = int(state.range(0));
    QList<quint16> codes = combination(keys);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, fast);
        // Manual time, in seconds, leaves out the clearing of the recorded calls. Clearing them
        // each round also keeps the record from growing with the iterations.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        recording().clearCalls();
    }
    Platform::setInstance(nullptr);
}
} // namespace

static void BM_Combination(benchmark::State &state)
{
    runCombination(state, false);
}
BENCHMARK(BM_Combination)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void BM_CombinationFast(benchmark::State &state)
{
    runCombination(state, true);
}
BENCHMARK(BM_CombinationFast)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

static void BM_SystemActionObject(benchmark::State &state)
{
    for (auto _ : state) {
        TouchBarControl control;
        benchmark::DoNotOptimize(&control);
    }
}
BENCHMARK(BM_SystemActionObject)->Unit(benchmark::kMicrosecond);

static void BM_ApplicationIsLaunched500(benchmark::State &state)
{
    // Fill the process table up to 500 processes with sleeping children.
    const int running =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size();
    QList<pid_t> children;
    // Only the shortfall is started: with 120 processes running, 380 children are forked. The
    // counter below reports the number really reached.
    for (int i = running; i < 500; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "600", static_cast<char *>(nullptr));
            // Reached only if exec fails. Without it the child would go on as a second copy of the
            // benchmark.
            _exit(127);
        }
        if (pid > 0)
            children << pid;
    }
    state.counters["processes"] =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size();
    // No process should have this name, so no match can end the search early.
    const QString absent = QStringLiteral("zr-no-such-program-anywhere");
    for (auto _ : state)
        benchmark::DoNotOptimize(UtilitiesMac::applicationIsLaunched(absent));
    // Each child is also waited for, since an ended child keeps its process-table entry until its
    // parent collects it.
    for (pid_t pid : children) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_ApplicationIsLaunched500)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
