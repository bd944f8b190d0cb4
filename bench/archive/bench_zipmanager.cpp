// Zip jobs end to end on their worker thread: packing 20 MB of mixed files,
// unpacking 1,000 small files, and the progress emitted each job emits.
#include "zipmanager/zipworker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>

namespace {

QTemporaryDir *s_root = nullptr;

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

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
BENCHMARK(BM_PackMixed20MB)->Arg(9)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unpack1000SmallFiles(benchmark::State &state)
{
    const QString zipPath = smallFilesArchive();
    const QString destination = s_root->filePath("unpacked");
    std::atomic<int> emitted{0};
    for (auto _ : state) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    s_root = &root;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_root = nullptr;
    return 0;
}
