// Image encoding for the pad and GIF decoding/encoding.
//   build/bench/bench_pictures
// Before the timed runs, the peak memory of one whole-file decoding of a
// 30-frame 480 x 854 GIF is measured in the fresh process and printed.

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifencoder.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

enum Kind { Flat, Text, Noise };

QImage keyImage(int size, Kind kind, int variant = 0)
{
    QImage image(size, size, QImage::Format_ARGB32);
    switch (kind) {
    case Flat: {
        image.fill(QColor(30, 30, 30));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((variant * 37) % 360, 200, 230));
        p.drawRoundedRect(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6), size * 0.1,
                          size * 0.1);
        break;
    }
    case Text: {
        image.fill(Qt::black);
        QPainter p(&image);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(size / 6);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Mute mic\n%1 dB").arg(variant));
        break;
    }
    case Noise: {
        QRandomGenerator random(quint32(size * 131 + variant));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, random.generate() | 0xFF000000u);
        break;
    }
    }
    return image;
}

QImage picture(int frame)
{
    QImage image(480, 854, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 480, 854);
    gradient.setColorAt(0, QColor::fromHsv((frame * 12) % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv((frame * 12 + 180) % 360, 180, 120));
    p.fillRect(image.rect(), gradient);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(60 + frame * 12, 200 + frame * 15), 50, 50);
    return image;
}

void writeThirtyFrameGif(const QString &path)
{
    QList<QImage> frames;
    for (int i = 0; i < 30; ++i)
        frames.append(picture(i));
    GifEncoder::encode(frames, path, 100);
}

struct GifFixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("thirty.gif"));
};

GifFixture &gifFixture()
{
    static GifFixture fixture;
    return fixture;
}

void keyJpeg(benchmark::State &state)
{
    const QImage image = keyImage(int(state.range(0)), Kind(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray jpeg = DataFormatConversion::QImageToQByteArrayWithinSize(
            image, "JPG", DataFormatConversion::KeyImageMaxBytes, false, 0, false, false);
        bytes = jpeg.size();
        benchmark::DoNotOptimize(jpeg.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(keyJpeg)
    ->ArgNames({"size", "kind(0flat,1text,2noise)"})
    ->ArgsProduct({{100, 126}, {Flat, Text, Noise}})
    ->Unit(benchmark::kMicrosecond);

void fullPageJpeg(benchmark::State &state)
{
    QList<QImage> keys;
    for (int i = 0; i < 18; ++i)
        keys.append(keyImage(126, Kind(i % 3), i));
    for (auto _ : state) {
        for (const QImage &key : keys) {
            const QByteArray jpeg = DataFormatConversion::QImageToQByteArrayWithinSize(
                key, "JPG", DataFormatConversion::KeyImageMaxBytes, true, 90, false, false);
            benchmark::DoNotOptimize(jpeg.constData());
        }
    }
}
BENCHMARK(fullPageJpeg)->Unit(benchmark::kMillisecond);

void rawDump(benchmark::State &state)
{
    const QImage image = picture(0);
    const auto format = QImage::Format(state.range(0));
    const bool rotate = state.range(1) != 0;
    for (auto _ : state) {
        const QByteArray dump =
            DataFormatConversion::imageToBin(image, format, rotate, 90, false, false);
        benchmark::DoNotOptimize(dump.constData());
    }
}
BENCHMARK(rawDump)
    ->ArgNames({"format", "rotate90"})
    ->ArgsProduct({{QImage::Format_RGB16, QImage::Format_BGR888, QImage::Format_RGB32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void decodeGif30(benchmark::State &state)
{
    const QString path = gifFixture().path;
    const bool byRecords = state.range(0) != 0;
    for (auto _ : state) {
        const GifDecoder::Result result =
            byRecords ? GifDecoder::decodeFileByRecords(path) : GifDecoder::decodeFile(path);
        if (result.info.frames.size() != 30)
            state.SkipWithError("decoding failed");
    }
}
BENCHMARK(decodeGif30)->ArgName("byRecords")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void encodeGifFrame(benchmark::State &state)
{
    const QList<QImage> frame{picture(3)};
    const QString path = gifFixture().dir.filePath(QStringLiteral("one.gif"));
    for (auto _ : state) {
        if (GifEncoder::encode(frame, path, 100) != GifEncoder::Outcome::Written)
            state.SkipWithError("encoding failed");
    }
}
BENCHMARK(encodeGifFrame)->Unit(benchmark::kMillisecond);

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    {
        // The fixture is written by a child process, so that the peak memory
        // measured below belongs to the decoding alone.
        const QString path = gifFixture().path;
        const pid_t child = fork();
        if (child == 0) {
            writeThirtyFrameGif(path);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const long before = peakRssKb();
        const GifDecoder::Result result = GifDecoder::decodeFile(path);
        const long after = peakRssKb();
        std::printf(
            "GIF 30 x 480x854, %lld bytes: %d frames, peak memory growth of one decoding %.1f MB "
            "(the frames alone %.1f MB)\n",
            static_cast<long long>(QFileInfo(path).size()), int(result.info.frames.size()),
            (after - before) / 1024.0, 30 * 480 * 854 * 4 / 1048576.0);
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
