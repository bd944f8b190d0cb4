// Image encoding for the pad and GIF decoding/encoding.
//   build/bench/bench_pictures
// Before the timed runs, the peak memory of one whole-file decoding of a
// 30-frame 480 x 854 GIF is measured in the fresh process and printed, and
// then that of both decoders on hostile GIFs, each in a child process of its
// own: a few kilobytes of one-pixel frames on a 4096 x 4096 screen, and a
// 100 MB comment in one-byte sub-blocks.

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifencoder.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The values double as benchmark arguments: keyJpeg casts its second range back to Kind, and
// fullPageJpeg casts i % 3. The order has to match the "0flat,1text,2noise" label.
enum Kind { Flat, Text, Noise };

QImage keyImage(int size, Kind kind, int variant = 0)
{
    // A new QImage holds uninitialised pixels, so each case has to write them all, by fill or by
    // the pixel loop.
    QImage image(size, size, QImage::Format_ARGB32);
    switch (kind) {
    case Flat: {
        image.fill(QColor(30, 30, 30));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The variant turns the hue by 37 degrees and wraps it into the valid range: variant 10
        // gives 370 % 360 = 10.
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
        // The seed depends on size and variant alone, so each run encodes the same noise; size
        // 100, variant 0 seeds with 13100.
        QRandomGenerator random(quint32(size * 131 + variant));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, random.generate() | 0xFF000000u);
        break;
    }
    }
    return image;
}

// Paints without text, so it also works in main's child process, before a QGuiApplication exists.
// Over frames 0 to 29 the hue goes once round the circle and the disc stays inside the picture:
// its last centre is (408, 635), with radius 50.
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

// dir has to stay declared before path, because members are initialised in that order and path is
// built from dir.
struct GifFixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("thirty.gif"));
};

// Built on the first call, which main makes before forking, so that parent and child agree on the
// path. The folder is removed when the static is destroyed at the parent's normal exit.
GifFixture &gifFixture()
{
    static GifFixture fixture;
    return fixture;
}

// The picture is made outside the timed loop, so only the encoding is measured. The size of the
// last JPEG is reported as a counter beside the time.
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

// One iteration encodes 18 keys, six of each kind, and each key has its own variant, so the time
// is for the whole set and not per key.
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

// The image format travels as an integer benchmark argument and is cast back here. Three formats,
// each with and without rotation, give six runs.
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

// Reads the GIF that main's child process wrote, so it depends on main having done that first. The
// frame count check turns a missing or partly decoded file into a reported error.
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

// Each iteration overwrites the same file in the fixture's folder, so the time includes writing
// it.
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

// A GIF header with a two-colour global map.
QByteArray gifHeader(int width, int height)
{
    QByteArray out("GIF89a");
    // GIF stores 16-bit numbers low byte first: 4096 becomes 0x00, 0x10.
    for (int v : {width, height}) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    }
    // 0xF0 announces a global colour map with size bits 0, meaning two entries. The explicit
    // length is needed because the zero bytes would otherwise end the string.
    out.append("\xF0\x00\x00", 3);
    out.append("\x00\x00\x00\xFF\xFF\xFF", 6);
    return out;
}

// A one-pixel frame at x, y: LZW code size 2, codes clear, 0, end.
QByteArray onePixelFrame(int x, int y)
{
    QByteArray out(1, char(0x2C));
    for (int v : {x, y, 1, 1}) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    }
    // No local map, code size 2, then a two-byte data block and its terminator. The 3-bit codes
    // are packed from the low bits up: 0x44 0x01 yields 4 (clear), 0 (the pixel) and 5 (end), the
    // last one spanning both bytes.
    out.append("\x00\x02\x02\x44\x01\x00", 6);
    return out;
}

// Places the frames along the diagonal, so up to 4096 of them stay on the screen. With 19 bytes of
// header, 15 per frame and the trailer, 1000 frames take 15020 bytes, while one full canvas at 4
// bytes per pixel takes 64 MiB.
bool writeManyFrames(const QString &path, int frames)
{
    QByteArray gif = gifHeader(4096, 4096);
    for (int i = 0; i < frames; ++i)
        gif.append(onePixelFrame(i, i));
    gif.append(char(0x3B));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

bool writeLongComment(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write(gifHeader(16, 16) + QByteArray("\x21\xFE", 2)) > 0;
    // Each pair is a sub-block of length 1 and its single character; 512 * 1024 pairs make a 1 MiB
    // chunk that is written repeatedly.
    QByteArray chunk;
    for (int i = 0; i < 512 * 1024; ++i) {
        chunk.append(char(1));
        chunk.append('c');
    }
    // Only whole chunks are written, so the size is rounded up: 100,000,000 bytes become 96
    // chunks, or 100,663,296 bytes, half of them length bytes.
    for (qint64 written = 0; ok && written < bytes; written += chunk.size())
        ok = file.write(chunk) == chunk.size();
    // The zero length ends the comment; a real frame follows, so a decoder has to get through the
    // whole comment to reach it.
    QByteArray tail(1, '\0');
    tail.append(onePixelFrame(3, 3));
    tail.append(char(0x3B));
    return ok && file.write(tail) == tail.size();
}

// Returns the number after the field name, or -1 when the file or field is missing. The name is
// passed with its colon: "VmRSS:  1234 kB" gives 1234.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Decodes one file in a child process and prints its peak memory: the peak
// is reset to the child's size at the start (clear_refs), so the figure is
// the decoding's own.
void measureDecoding(const char *name, const QString &path, bool byRecords)
{
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // its own flush.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    // Read after the reset, so that the later VmHWM minus this value is the growth during
    // decoding.
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const GifDecoder::Result result =
        byRecords ? GifDecoder::decodeFileByRecords(path) : GifDecoder::decodeFile(path);
    const qint64 ms = timer.elapsed();
    const long peak = statusKb("VmHWM:");
    std::printf("%-44s %-10s file %9lld bytes: %4d frames, %6lld ms, peak growth %7.1f MB%s "
                "(%s)\n",
                name, byRecords ? "records" : "whole",
                static_cast<long long>(QFileInfo(path).size()), int(result.info.frames.size()),
                static_cast<long long>(ms), (peak - before) / 1024.0,
                reset ? "" : " (peak not reset)", qPrintable(result.problem));
    // _exit does not flush stdio, so the line would be lost without this. _exit also skips
    // destructors, which keeps the child from deleting temporary folders the parent still uses.
    std::fflush(stdout);
    _exit(0);
}

void measureHostileGifs()
{
    QTemporaryDir dir;
    const QString frames = dir.filePath(QStringLiteral("frames.gif"));
    const QString comment = dir.filePath(QStringLiteral("comment.gif"));
    if (!writeManyFrames(frames, 1000) || !writeLongComment(comment, 100 * 1000 * 1000)) {
        std::printf("could not write the hostile GIFs\n");
        return;
    }
    for (bool byRecords : {false, true}) {
        measureDecoding("4096x4096 screen, 1000 one-pixel frames", frames, byRecords);
        measureDecoding("100 MB comment in 1-byte sub-blocks", comment, byRecords);
    }
}

// The value is a high-water mark that never falls, so a difference of two readings shows only
// growth beyond the earlier peak.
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
            // Leaves without running static destructors; a normal exit would remove the fixture's
            // folder along with the GIF just written.
            _exit(0);
        }
        int status = 0;
        // The GIF has to be complete before the parent decodes it.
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
    measureHostileGifs();
    // Created only after the memory measurements, which keeps its own memory out of them, but
    // before the benchmarks, since keyImage draws text with a font.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
