// Pictures and stored values from outside that declare far more than they
// hold, and what the checks before decoding cost.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_picturegate [--unchecked]
// Before the timed runs, each case runs once in a child process of its own
// and its wall time and peak memory growth are printed with the load: the
// 299-byte ICO around a PNG whose text chunk declares 1,224,736,805 bytes,
// as a plugin's setImage bytes and as a key picture file read through the
// gate, and a stored OAuth value announcing 1 MiB that inflates to 512 MiB.
// --unchecked also decodes the ICO with a bare QImageReader, as every
// reader did before the gate (it takes over a gigabyte). The timed runs give
// the gate's cost on that ICO and on a whole 8 x 8 PNG.

#include "../../tests/common/compressedzeros.h"
#include "../../tests/common/hostilepng.h"
#include "OAuth/o2/src/o0simplecrypt.h"
#include "utilities/picturegate.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the job in a child process and prints its wall time and the growth
// of its peak memory.
void measure(const char *what, const std::function<bool()> &job)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long before = peakRssKb();
        QElapsedTimer timer;
        timer.start();
        const bool refused = job();
        const double ms = timer.nsecsElapsed() / 1e6;
        const long grown = peakRssKb() - before;
        char line[256];
        const int length = std::snprintf(line, sizeof line, "%-58s %10.2f ms  peak +%8.1f MB  %s\n",
                                         what, ms, grown / 1024.0, refused ? "refused" : "read");
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], line, size_t(length));
        _exit(0);
    }
    close(pipeEnds[1]);
    char buffer[512] = {};
    [[maybe_unused]] const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::fputs(buffer, stdout);
}

// A compressed stored value as the scrambler writes it (key 0, checksum),
// announcing `announced` bytes and inflating to `zeros` zero bytes.
QByteArray inflatingValue(quint32 announced, qint64 zeros)
{
    const QByteArray payload = compressedZeros(announced, zeros);
    const quint16 sum = qChecksum(payload, Qt::ChecksumIso3309);
    const QByteArray body = QByteArray(1, char(0x55)) + char(sum >> 8) + char(sum & 0xFF) + payload;
    QByteArray value("\x03\x03", 2);
    char previous = 0;
    for (char byte : body) {
        previous = char(byte ^ previous);
        value.append(previous);
    }
    return value;
}

void measureOnce(bool unchecked)
{
    std::printf("load average: %s\n", loadAverage().constData());
    const QByteArray icon = hostileIcon();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("HOSTILE.png"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(icon) != icon.size())
        return;
    out.close();
    const qint64 key = qint64(2048) * 2048;
    measure("ICO around a 1.2 GB text chunk, as setImage bytes", [&icon, key] {
        QBuffer buffer;
        buffer.setData(icon);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return !PictureGate::admit(reader, key, PictureGate::Scaling::Reduced);
    });
    measure("ICO around a 1.2 GB text chunk, as a key picture file",
            [&file, key] { return PictureGate::readFile(file, key).isNull(); });
    if (unchecked) {
        measure("the same ICO, a bare QImageReader (no gate)", [&icon] {
            QBuffer buffer;
            buffer.setData(icon);
            buffer.open(QIODevice::ReadOnly);
            return QImageReader(&buffer).read().isNull();
        });
    }
    const QByteArray value = inflatingValue(1024 * 1024, qint64(512) * 1024 * 1024);
    measure("OAuth value announcing 1 MiB, inflating to 512 MiB", [&value] {
        O0SimpleCrypt crypt(0);
        return crypt.decryptToByteArray(value).isEmpty();
    });
}

void gateOnHostileIcon(benchmark::State &state)
{
    const QByteArray icon = hostileIcon();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(icon);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        benchmark::DoNotOptimize(
            PictureGate::admit(reader, qint64(2048) * 2048, PictureGate::Scaling::Reduced));
    }
}
BENCHMARK(gateOnHostileIcon);

// The gate's share of reading a small, whole picture.
void smallPng(benchmark::State &state)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        picture.save(&out, "PNG");
    }
    const bool gated = state.range(0) != 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (gated && !PictureGate::admit(reader, qint64(2048) * 2048, PictureGate::Scaling::Whole))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(smallPng)->ArgName("gated")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    bool unchecked = false;
    for (int i = 1; i < argc; ++i)
        unchecked = unchecked || std::strcmp(argv[i], "--unchecked") == 0;
    QGuiApplication app(argc, argv);
    PictureGate::boundReaders();
    measureOnce(unchecked);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
