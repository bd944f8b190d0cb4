// GIF decoding of many small frames, beside Pillow decoding the same file in
// the same run (pillow_gifframes.py, Debian's python3-pil): 100 frames of
// 72 x 72, as full frames (written by the application's encoder) and as small
// changed regions over a kept canvas, each decoded into every composited
// frame with both of the decoders.
//
//   QT_QPA_PLATFORM=offscreen bench_gifframes [runs]      (default 200)

#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifencoder.h"

#include "../../tests/pictures/gifbuilder.h"

#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QImage frameImage(int index, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv((index * 7) % 360, 160, 200));
    painter.setBrush(QColor::fromHsv((index * 7 + 180) % 360, 200, 120));
    painter.drawEllipse(QPoint(10 + index % 50, 36), 12, 12);
    painter.drawText(image.rect(), Qt::AlignBottom | Qt::AlignHCenter, QString::number(index));
    return image;
}

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template<typename Decode>
double timeDecoding(int runs, Decode decode)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        decode();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return medianMs(times);
}

// Pillow's median for the file, or a negative number when it cannot run.
double pillowMs(const QString &path, int runs)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(CORVALINTH_BENCH_DIR "/pillow_gifframes.py"), path, QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("  Pillow: not run (%s)\n", python.readAllStandardError().constData());
        return -1;
    }
    return python.readAllStandardOutput().split(' ').value(0).toDouble();
}

// One file decoded by both of the decoders and by Pillow.
void compare(const char *name, const QString &path, int runs)
{
    const GifDecoder::Result check = GifDecoder::decodeFile(path);
    const qsizetype frames = check.info.frames.size();
    std::printf("%s: GIF of %lld frames, %d x %d (%lld bytes), median of %d decodings:\n", name,
                qlonglong(frames), check.info.width, check.info.height,
                qlonglong(QFileInfo(path).size()), runs);
    const double whole = timeDecoding(runs, [&] {
        const GifDecoder::Result r = GifDecoder::decodeFile(path);
        if (r.info.frames.size() != frames)
            std::abort();
    });
    const double records = timeDecoding(runs, [&] {
        const GifDecoder::Result r = GifDecoder::decodeFileByRecords(path);
        if (r.info.frames.size() != frames)
            std::abort();
    });
    const double pillow = pillowMs(path, runs);
    std::printf("  decodeFile          %8.3f ms\n", whole);
    std::printf("  decodeFileByRecords %8.3f ms\n", records);
    if (pillow > 0) {
        std::printf("  Pillow              %8.3f ms\n", pillow);
        std::printf(
            "  Pillow / decodeFile %.2f, Pillow / decodeFileByRecords %.2f (above 1: faster "
            "than Pillow)\n",
            pillow / whole, pillow / records);
    }
}

// A first full frame, then 99 frames changing a 12 x 12 region each, kept
// (disposal 1) or given back to the background (disposal 2) in turn.
QByteArray smallRegionsGif()
{
    QList<QRgb> map;
    for (int i = 0; i < 16; ++i)
        map.append(qRgb(i * 16, 255 - i * 16, (i * 97) % 256));
    GifBuilder builder(72, 72, map);
    GifFrameSpec first = GifBuilder::pattern(QRect(0, 0, 72, 72), 1, 16);
    first.graphicsControl = true;
    first.delay = 4;
    first.disposal = 1;
    builder.frame(first);
    for (int i = 1; i < 100; ++i) {
        GifFrameSpec region =
            GifBuilder::pattern(QRect((i * 12) % 60, (i * 7) % 60, 12, 12), i, 16);
        region.graphicsControl = true;
        region.delay = 4;
        region.disposal = i % 2 == 0 ? 2 : 1;
        builder.frame(region);
    }
    return builder.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frames.gif"));
    QList<QImage> frames;
    for (int i = 0; i < 100; ++i)
        frames.append(frameImage(i, 72));
    if (GifEncoder::encode(frames, path, 40) != GifEncoder::Outcome::Written) {
        std::printf("could not write the GIF\n");
        return 1;
    }
    compare("full frames", path, runs);
    const QString regions = dir.filePath(QStringLiteral("regions.gif"));
    QFile file(regions);
    if (!file.open(QIODevice::WriteOnly) || file.write(smallRegionsGif()) <= 0) {
        std::printf("could not write the GIF\n");
        return 1;
    }
    file.close();
    compare("small regions", regions, runs);
    return 0;
}
