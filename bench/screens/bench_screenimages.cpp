// The picture work a user waits for on the pad's other screens:
//  - a worst-case (noise) 854 x 480 background encoded into its four pieces;
//  - a 480 x 320 GIF of 40 frames decoded (stopping after frame 30) and
//    converted to the pad's pixels, as the animation upload does;
//  - the GIF player: the conversion of one frame per tick, and the drift of
//    the frames shown against their delays over a run.
//
//   bench_screenimages [runs] [player seconds]     (default 20 runs, 5 s)
//
// Run under the offscreen platform (QT_QPA_PLATFORM=offscreen) or Xvfb.

#include "screenimages/zrgifdisplaylabel.h"
#include "screenimages/zrgifdisplayupdatewindow.h"
#include "screenimages/zrscreenwidget.h"
#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifencoder.h"
#include "usbmanager/giftool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Takes the vector by value, so sorting leaves the caller's run order alone. With an even count it
// returns the upper of the two middle values: 20 runs give index 10, the eleventh smallest. The
// vector must hold at least one value.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Random pixels leave an encoder almost nothing to compress, which makes this the worst case. The
// fixed seed gives the same picture on every start of the program, so timings and piece sizes can
// be compared between runs.
QImage noisePicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 stores one 32-bit QRgb per pixel, so a row can be written as an array. The
        // top byte is forced to 0xFF because that format expects opaque pixels.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// Each frame differs from the one before in both colours and in the position of the disc. For i =
// 39 the background hue is 429 % 360 = 69, the disc hue 609 % 360 = 249, and the disc centre x =
// 430, so its radius of 50 just reaches the right edge of a 480-pixel frame.
QList<QImage> animationFrames(int count, QSize size)
{
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor::fromHsv((i * 11) % 360, 150, 210));
        painter.setBrush(QColor::fromHsv((i * 11 + 180) % 360, 200, 120));
        painter.drawEllipse(QPoint(40 + i * 10, size.height() / 2), 50, 50);
        frames.append(image);
    }
    return frames;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which the floor turns into 3 runs. The floor also
    // keeps the vectors passed to medianOf from being empty.
    const int runs = argc > 1 ? qMax(3, atoi(argv[1])) : 20;
    const int playerSeconds = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;

    // Background: the four pieces of a noise picture, each held to 81920 bytes.
    {
        // Built once outside the timed span, so filling the noise does not count towards the
        // encoding time.
        const QImage background = noisePicture(QSize(854, 480));
        std::vector<double> times;
        qsizetype largest = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const QList<ImageStruct> pieces = ZRScreenWidget::backgroundPieces(background);
            // The time is taken before the sizes are read and before the pieces are freed, so
            // neither is part of the figure.
            times.push_back(msSince(start));
            for (const ImageStruct &piece : pieces)
                largest = qMax(largest, piece.data.size());
        }
        std::printf("background 854x480 noise, four pieces: median %.1f ms, worst %.1f ms "
                    "(limit 400 ms), largest piece %lld bytes\n",
                    medianOf(times), *std::max_element(times.begin(), times.end()),
                    static_cast<long long>(largest));
    }

    // Animation upload: decode (stopping after frame 30) and convert.
    const QString gifPath = dir.filePath(QStringLiteral("anim.gif"));
    {
        GIFTool tool;
        // The source has 40 frames, more than the 30 that are kept, so the run goes through the
        // path that cuts an animation short. The file lives in the temporary folder and is used
        // again by the player part below.
        if (!tool.encodeGif(animationFrames(40, QSize(480, 320)), gifPath, 40)) {
            std::fprintf(stderr, "cannot write the GIF\n");
            return 1;
        }
        std::vector<double> times;
        int frames = 0;
        qsizetype bytes = 0;
        bool cut = false;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto prepared = ZRGifDisplayUpdateWindow::prepareAnimation(gifPath);
            times.push_back(msSince(start));
            // These three keep the values of the last run only, which is enough because every run
            // reads the same file.
            frames = prepared.frames;
            bytes = prepared.data.size();
            cut = prepared.cut;
        }
        // Decoding is timed again on its own with the same frame limit. Subtracting this median
        // from the one for prepareAnimation shows roughly what the conversion to the pad's pixels
        // costs.
        std::vector<double> decodeTimes;
        GifLimits limits;
        limits.maxFrames = ZRGifDisplayUpdateWindow::MaxFrames;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const GifDecoder::Result decoded = GifDecoder::decodeFile(gifPath, limits);
            decodeTimes.push_back(msSince(start));
        }
        std::printf("  of which decoding 30 frames alone: median %.1f ms\n", medianOf(decodeTimes));
        std::printf("animation 480x320, file of 40 frames: %d frames kept (cut %s), %lld bytes; "
                    "median %.1f ms, worst %.1f ms (limit 600 ms)\n",
                    frames, cut ? "yes" : "no", static_cast<long long>(bytes), medianOf(times),
                    *std::max_element(times.begin(), times.end()));
    }

    // Player: one frame converted and shown per tick; drift over the run.
    {
        const GifInfo info = GIFTool::decodeGifInRealTime(gifPath);
        ZRGifDisplayLabel label;
        label.resize(480, 320);
        label.show();
        std::vector<double> ticks;
        // Three passes over the frames give three samples per frame. The event loop does not run
        // in between, so the figure covers the conversion and the hand-over to the label, not
        // repaints that wait in the queue.
        for (int round = 0; round < 3; ++round) {
            for (const QImage &frame : info.frames) {
                const auto start = std::chrono::steady_clock::now();
                label.setPixmap(QPixmap::fromImage(frame));
                ticks.push_back(msSince(start));
            }
        }
        std::printf("player frame conversion: median %.2f ms, worst %.2f ms per tick "
                    "(limit 2 ms)\n",
                    medianOf(ticks), *std::max_element(ticks.begin(), ticks.end()));

        QElapsedTimer clock;
        qint64 expected = 0;
        qint64 firstShown = -1;
        int shown = 0;
        int previous = -1;
        qint64 lastShown = 0;
        // The first frame only sets the starting point. Each later one adds the delay of the frame
        // it replaces, so the sum covers the gaps between frames, not the time the last one stays
        // up. Three frames shown with delays of 40 ms each give expected = 80, to be held against
        // lastShown - firstShown.
        QObject::connect(&label, &ZRGifDisplayLabel::sigFrameShown, &label, [&](int index) {
            const qint64 now = clock.nsecsElapsed();
            if (firstShown < 0) {
                firstShown = now;
            } else {
                expected += ZRGifDisplayLabel::frameDelay(info, previous);
            }
            previous = index;
            lastShown = now;
            ++shown;
        });
        label.setGifInfo(info);
        // The clock must be running before playback starts, since the handler above reads it for
        // every frame, the first included.
        clock.start();
        label.startDisplay();
        QTimer::singleShot(playerSeconds * 1000, &app, &QApplication::quit);
        app.exec();
        label.stopDisplay();
        const double actualMs = (lastShown - firstShown) / 1e6;
        // Drift is relative to the sum of the delays: 5100 ms played against 5000 ms gives 2 %,
        // and a negative value means the player ran fast. With fewer than two frames shown the sum
        // is 0, and the guard avoids the division.
        const double drift = expected > 0 ? 100.0 * (actualMs - expected) / expected : 0.0;
        std::printf("player over %d s: %d frames, %.1f ms played against %lld ms of delays, "
                    "drift %.2f %% (limit 5 %%)\n",
                    playerSeconds, shown, actualMs, static_cast<long long>(expected), drift);
    }
    return 0;
}
