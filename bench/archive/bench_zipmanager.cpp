// Zip jobs end to end on their worker thread: packing 20 MB of mixed files,
// unpacking 1,000 small files, and the progress emitted each job emits; then
// unpacking side by side with python's zipfile (extractall of the same
// archive into an empty folder, medians of as many runs in the same run),
// when /usr/bin/python3 is there.
//
//   bench_zipmanager [--benchmark_filter=...] [--side-by-side-runs=N]  (default 30)
#include "zipmanager/zipworker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Builds test folders and archives under one temporary directory, then times ZipWorker jobs on
// them, first through the benchmark library and then against python. main owns the directory and
// sets s_root before any fixture is requested, since every fixture path is built from it. The
// fixtures are made on first request and found again by file name, so the repeated calls of a
// benchmark function and the later comparison share them. Each job follows the same steps:
// construct a worker, start package or unPackage, then wait for it before looking at the result or
// letting the worker go.
QTemporaryDir *s_root = nullptr;

// Ends the process on a failed open or a short write, so no figure is ever taken from an
// incomplete fixture.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The buffer is filled in 4-byte words, so size must be a multiple of 4 for every byte to be set.
// The callers keep to this: 400 KB, 4 KB, and 512 plus a multiple of 256.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A profile-like tree of 20 MB: compressible JSON and text, incompressible
// images, and many small files, in nested folders.
QString mixedFolder()
{
    const QString folder = s_root->filePath("mixed");
    if (QFileInfo::exists(folder))
        return folder;
    qint64 total = 0;
    int index = 0;
    QByteArray json;
    while (json.size() < 64 * 1024)
        json += "{\"ActionID\":\"" + QByteArray::number(json.size()) +
                "\",\"Settings\":{\"title\":\"Key\"}},\n";
    // The kind of file repeats every 4 files and the folder every 7, so after 28 files each folder
    // has held each kind once. The loop stops after the file that reaches 20 MB, so the tree can
    // exceed it by less than one file.
    while (total < 20 * 1024 * 1024) {
        const QString sub = QStringLiteral("%1/page%2/").arg(folder).arg(index % 7);
        QByteArray data;
        switch (index % 4) {
        case 0:
            data = randomBytes(400 * 1024);
            break; // picture
        case 1:
            data = json.repeated(4);
            break; // manifest-like text
        case 2:
            data = randomBytes(4 * 1024) + json.left(8192);
            break; // small mixed
        default:
            data = QByteArray(64 * 1024, char('a' + index % 26));
            break;
        }
        writeFile(sub + QStringLiteral("file%1.bin").arg(index++), data);
        total += data.size();
    }
    return folder;
}

// Gives 20 folders of 50 files, for example number 999 in d19. The random part runs from 512 to
// 2304 bytes, which base64 turns into 684 to 3072 characters. The wait is needed because the path
// is returned as a finished archive.
QString smallFilesArchive()
{
    const QString zipPath = s_root->filePath("small.zip");
    if (QFileInfo::exists(zipPath))
        return zipPath;
    const QString folder = s_root->filePath("small");
    for (int i = 0; i < 1000; ++i)
        writeFile(QStringLiteral("%1/d%2/f%3.json").arg(folder).arg(i / 50).arg(i),
                  "{\"n\":" + QByteArray::number(i) + "}" +
                      randomBytes(512 + (i % 8) * 256).toBase64());
    ZipWorker worker(QStringList(), QStringList{folder});
    worker.package(zipPath, QString(), 9);
    worker.wait();
    return zipPath;
}

void BM_PackMixed20MB(benchmark::State &state)
{
    const QString folder = mixedFolder();
    const QString zipPath = s_root->filePath("mixed.zip");
    std::atomic<int> emitted{0};
    qint64 bytes = 0;
    for (auto _ : state) {
        ZipWorker worker(QStringList(), QStringList{folder});
        // The direct connection runs the counter on the thread that emits. This thread is blocked
        // in wait and runs no event loop, so a queued call would not arrive in time. That is also
        // why the counter is atomic.
        QObject::connect(
            &worker, &ZipWorker::packageProgress, &worker, [&] { ++emitted; },
            Qt::DirectConnection);
        worker.package(zipPath, QString(), int(state.range(0)));
        worker.wait();
        bytes += 20 * 1024 * 1024;
    }
    state.SetBytesProcessed(bytes);
    state.counters["progress_signals_per_job"] = double(emitted) / double(state.iterations());
    state.counters["archive_MB"] = double(QFileInfo(zipPath).size()) / (1024.0 * 1024.0);
}
// Real time is used because the work happens on the worker's thread, and the CPU time of the
// waiting thread would miss it. The argument goes to package as its third parameter.
BENCHMARK(BM_PackMixed20MB)->Arg(9)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unpack1000SmallFiles(benchmark::State &state)
{
    const QString zipPath = smallFilesArchive();
    const QString destination = s_root->filePath("unpacked");
    std::atomic<int> emitted{0};
    for (auto _ : state) {
        // Deleting the previous output stays outside the timing, and each job starts with no
        // destination folder.
        state.PauseTiming();
        QDir(destination).removeRecursively();
        state.ResumeTiming();
        ZipWorker worker;
        QObject::connect(
            &worker, &ZipWorker::unPackageProgress, &worker, [&] { ++emitted; },
            Qt::DirectConnection);
        worker.unPackage(zipPath, destination, QString(), false);
        worker.wait();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["progress_signals_per_job"] = double(emitted) / double(state.iterations());
}
BENCHMARK(BM_Unpack1000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

QString mixedArchive()
{
    const QString zipPath = s_root->filePath("mixed-side.zip");
    if (QFileInfo::exists(zipPath))
        return zipPath;
    ZipWorker worker(QStringList(), QStringList{mixedFolder()});
    worker.package(zipPath, QString(), 9);
    worker.wait();
    return zipPath;
}

// Python does its own timing, so interpreter start and folder removal stay out of its figure. It
// prints one number, the median in milliseconds, which the caller parses.
constexpr char kPythonUnpack[] = R"(
import shutil, sys, time, zipfile
path, destination, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(runs):
    shutil.rmtree(destination, ignore_errors=True)
    start = time.perf_counter()
    with zipfile.ZipFile(path) as archive:
        archive.extractall(destination)
    times.append(time.perf_counter() - start)
times.sort()
print(times[len(times) // 2] * 1000)
)";

// Our unpacking job and python's zipfile on the same archive, medians in ms.
void unpackSideBySide(const char *name, const QString &zipPath, int runs)
{
    const QString destination = s_root->filePath("side-by-side");
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        QDir(destination).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        ZipWorker worker;
        worker.unPackage(zipPath, destination, QString(), false);
        worker.wait();
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ours.begin(), ours.end());
    // For an even count this is the upper of the two middle values, index 15 of 30, the same
    // choice as in the python script. It needs at least one run, and main passes at least 3.
    const double oursMs = ours[ours.size() / 2];
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kPythonUnpack), zipPath,
                  destination + QStringLiteral("-python"), QString::number(runs)});
    // A missing interpreter, a run longer than 10 minutes and a script error all end here, and our
    // own median is still printed.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("%s: ours %.2f ms; python's zipfile not run\n", name, oursMs);
        return;
    }
    const double pythonMs = python.readAllStandardOutput().trimmed().toDouble();
    std::printf("%s: ours %.2f ms, python's zipfile %.2f ms (python / ours %.2f; above 1: "
                "faster than python)\n",
                name, oursMs, pythonMs, pythonMs / oursMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    s_root = &root;
    int runs = 30;
    // The option is cut out of argv before the benchmark library parses the rest. Text that is not
    // a number parses as 0 and so becomes 3 runs, as does any value below 3.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--side-by-side-runs=")) {
            runs = qMax(3, argument.mid(20).toInt());
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Unpacking side by side, median of %d runs each:\n", runs);
    unpackSideBySide("1,000 small files", smallFilesArchive(), runs);
    unpackSideBySide("20 MB of mixed files", mixedArchive(), runs);
    s_root = nullptr;
    return 0;
}
