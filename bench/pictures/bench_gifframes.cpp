// GIF decoding of many small frames, beside Pillow decoding the same file in
// the same run (pillow_gifframes.py, Debian's python3-pil): 100 frames of
// 72 x 72, as full frames and as small changed regions over a kept canvas,
// each decoded into every composited frame with both of the decoders.
//
//   bench_gifframes [runs]      (default 200)

#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifencoder.h"

#include <QGuiApplication>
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
    const GifDecoder::Result check = GifDecoder::decodeFile(path);
    std::printf("GIF of %lld frames, 72 x 72 (%lld bytes), median of %d decodings:\n",
                qlonglong(check.info.frames.size()), qlonglong(QFileInfo(path).size()), runs);
    const double whole = timeDecoding(runs, [&] {
        const GifDecoder::Result r = GifDecoder::decodeFile(path);
        if (r.info.frames.size() != 100)
            std::abort();
    });
    const double records = timeDecoding(runs, [&] {
        const GifDecoder::Result r = GifDecoder::decodeFileByRecords(path);
        if (r.info.frames.size() != 100)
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
    return 0;
}
