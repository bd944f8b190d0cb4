// Composing and encoding key images as the key slots do for the pad, with a
// title that changes every time so that every image is composed and encoded:
//  - per key size of the models (60 ... 126 px): a slot refresh (compose, the
//    rounded on-screen preview) and its record (the JPEG within the pad's
//    limit, from the key's ladder memory), beside a bare libjpeg-turbo encode
//    of the same pixels at the same quality in the same run;
//  - the worst case of the quality ladder, a 126 x 126 noise photo, with the
//    whole ladder from quality 100 each time and from the key's memory;
//  - a refresh of a page of 15 keys whose titles all change;
//  - encodes per image and how often the key's memory ends at another step
//    than the whole ladder would;
//  - the on-screen preview's rounded corners per key size, beside the same
//    mask composed with a painter;
// and, when Debian's python3-pil is installed, the same work done with Pillow
// (pillow_keyimage.py beside this file: same key sizes and icons, the title in
// the same font at the same pixel size, outlined one pixel each side, the same
// rounded preview, the same ladder with the same memory), with the ratios.
// The key sizes and the page are timed in turns with Pillow (ten blocks each,
// the script waiting on its input meanwhile), so that a load that changes
// during the run weighs on both sides alike.
//
//   QT_QPA_PLATFORM=offscreen bench_keyimage [runs]      (default 2000)
//
// Instruction counts of one key size, steady where wall time is not (compose
// + encode, then the bare encode of the same pixels, each in a dump of its
// own; compare the two "totals:" lines):
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no
//       bench_keyimage --size=60 500      (one command line)
// System calls per image: the same mode under strace -f -c with two image
// counts; the difference of each call's count over the difference of the
// counts (composing and encoding make none; the pixels the mode keeps for
// the bare encodes grow the heap now and then):
//   QT_QPA_PLATFORM=offscreen strace -f -c -o calls-500.txt bench_keyimage --size=100 500
//   QT_QPA_PLATFORM=offscreen strace -f -c -o calls-1500.txt bench_keyimage --size=100 1500

#include "dataformatconversion/dataformatconversion.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrkeyimagecomposer.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// CPU time of this thread in milliseconds: steadier than wall time on a
// loaded machine (the Pillow side reports time.thread_time() alike).
double threadCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Page faults of this process so far (fresh memory touched; a buffer kept
// between images costs none).
long minorFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The CPU time medians of the last timeKey call.
std::vector<double> s_cpuSamples;

// An icon as icon packs have them: a gradient, a shape and a symbol, 256 x 256.
QImage iconImage(int seed)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, 256, 256);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 220, 90));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(QPen(Qt::black, 6));
    painter.drawEllipse(QPointF(128, 110), 60 + seed % 20, 60);
    painter.drawRect(70, 170, 116, 30);
    return image;
}

QImage noiseImage(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    }
    return image;
}

bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

constexpr int kTitleFontSize = 12; // the stored size; drawn two points larger

ActionData titledAction(const QString &image)
{
    // No title of the user's: the changing title the slot is given is what
    // the key shows, so every image is composed and encoded anew.
    ActionData data;
    data.UUID = QStringLiteral("com.vostrel.corvalinth.system.hotkey");
    data.ActionID = QStringLiteral("bench-id");
    data.States = QJsonArray{QJsonObject{{"Image", image},
                                         {"Title", QString()},
                                         {"TitleColor", "#ffffff"},
                                         {"TitleAlignment", "bottom"},
                                         {"FontSize", kTitleFontSize}}};
    return data;
}

// A title no image of this run has shown before, narrow enough to show
// whole on the smallest key (a number, as a counter or a timer shows), or
// with a word before it for the larger keys.
QString newTitle(const char *prefix = "")
{
    static int counter = 0;
    ++counter;
    return *prefix ? QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(counter)
                   : QString::number(counter);
}

// A slot refresh as the key canvas does it for a changed title: compose with
// the preview, then the record for the pad. Milliseconds per image. With a
// set of titles, the key shows them in turn (a toggle's "On" and "Off").
std::vector<double> timeKey(ZRActionCanvasLabel &slot, int runs, const char *prefix = "",
                            const QStringList &titles = {})
{
    std::vector<double> samples;
    samples.reserve(size_t(runs));
    QByteArray previous;
    int repeated = 0;
    s_cpuSamples.clear();
    for (int i = 0; i < runs; ++i) {
        slot.setTmpDisplayString(titles.isEmpty() ? newTitle(prefix)
                                                  : titles.at(i % titles.size()));
        const double cpuStart = threadCpuMs();
        const Clock::time_point start = Clock::now();
        slot.updateThisPixmap();
        const ImageStruct record = slot.getThisImageDataStruct();
        samples.push_back(msSince(start));
        s_cpuSamples.push_back(threadCpuMs() - cpuStart);
        if (record.data.isEmpty() || record.data.size() > DataFormatConversion::KeyImageMaxBytes)
            std::fprintf(stderr, "record out of limits: %lld bytes\n",
                         static_cast<long long>(record.data.size()));
        repeated += record.data == previous ? 1 : 0;
        previous = record.data;
    }
    // Every title differs, so every record must: the same bytes again would
    // mean a title not drawn and no encode.
    if (titles.isEmpty() && repeated > 0)
        std::fprintf(stderr, "%d of %d records repeated the one before\n", repeated, runs);
    return samples;
}

// The reference: libjpeg-turbo alone, compressing packed RGB pixels into
// memory with one compressor kept between images (the least any encoder of
// these pixels does).
class BareJpeg
{
public:
    BareJpeg()
    {
        m_cinfo.err = jpeg_std_error(&m_errors);
        jpeg_create_compress(&m_cinfo);
    }
    ~BareJpeg()
    {
        jpeg_destroy_compress(&m_cinfo);
        free(m_buffer);
    }
    Q_DISABLE_COPY_MOVE(BareJpeg)

    unsigned long encode(const std::vector<unsigned char> &rgb, int width, int height, int quality)
    {
        unsigned long size = m_capacity;
        jpeg_mem_dest(&m_cinfo, &m_buffer, &size);
        m_cinfo.image_width = JDIMENSION(width);
        m_cinfo.image_height = JDIMENSION(height);
        m_cinfo.input_components = 3;
        m_cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&m_cinfo);
        jpeg_set_quality(&m_cinfo, quality, TRUE);
        jpeg_start_compress(&m_cinfo, TRUE);
        while (m_cinfo.next_scanline < m_cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() +
                                                size_t(m_cinfo.next_scanline) * size_t(width) * 3);
            jpeg_write_scanlines(&m_cinfo, &row, 1);
        }
        jpeg_finish_compress(&m_cinfo);
        m_capacity = std::max(m_capacity, size);
        return size;
    }

private:
    jpeg_compress_struct m_cinfo = {};
    jpeg_error_mgr m_errors = {};
    unsigned char *m_buffer = nullptr;
    unsigned long m_capacity = 0;
};

std::vector<unsigned char> packedRgb(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> pixels;
    pixels.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.insert(pixels.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    return pixels;
}

// The key sizes of the models; the orientation the model wants is applied
// on both sides (angle clockwise).
struct KeySize
{
    const char *model;
    int location;
    bool large;
    int side;
    int angle;
};
const KeySize kKeySizes[] = {
    {"ZM42", 1, false, 60, 90},
    {"Corvalinth[J05]", 1, false, 70, 0},
    {"W4", 1, false, 74, 0},
    {"Corvalinth[K15S]", 16, false, 80, 270},
    {"Corvalinth[K19]", 1, false, 85, 0},
    {"Corvalinth[K15]", 1, false, 100, 0},
    {"Corvalinth[K15]", 1, true, 126, 0},
};

struct SizeFigures
{
    double refresh = 0;       // slot refresh with preview + record
    double refreshCpu = 0;    // the same, CPU time
    double composeEncode = 0; // compose + encode, no preview
    double bare = 0;          // bare libjpeg-turbo encode of the same pixels
    int quality = 0;
    double composeEncodeFaults = 0; // page faults per image
    double bareFaults = 0;
};

// The Pillow script (pillow_keyimage.py beside this file) as a process that
// takes its turns: each step is one command line answered by "ok".
class PillowSide
{
public:
    bool installed() const { return m_installed; }
    bool running() const { return m_running; }
    QString failure() const { return m_failure; }
    QString font() const { return m_font; }

    void start(const QFontInfo &titleFont, const QString &icon, const QString &noise,
               const QString &pageFolder, int runs, const QString &sizes)
    {
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QStringLiteral("import PIL")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
            m_failure = QStringLiteral("not installed (python3-pil); comparison skipped");
            return;
        }
        m_installed = true;
        QProcess fcMatch;
        fcMatch.start(QStringLiteral("fc-match"),
                      {QStringLiteral("-f"), QStringLiteral("%{file}"), titleFont.family()});
        fcMatch.waitForFinished(10000);
        m_font = QString::fromLocal8Bit(fcMatch.readAllStandardOutput()).trimmed();
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(CORVALINTH_BENCH_DIR "/pillow_keyimage.py"), m_font,
                         QString::number(titleFont.pixelSize()), icon, noise, pageFolder,
                         QString::number(runs), sizes});
        m_running = readLine() == "ready";
        if (!m_running)
            fail();
    }

    // One command, done when the script answers.
    void step(const QString &command)
    {
        if (!m_running)
            return;
        m_process.write(command.toLatin1() + '\n');
        if (readLine() != "ok")
            fail();
    }

    // The script's medians, after its last timings.
    QJsonObject finish()
    {
        if (!m_running)
            return {};
        m_process.write("end\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(1800000) || m_process.exitCode() != 0) {
            fail();
            return {};
        }
        return QJsonDocument::fromJson(m_process.readAllStandardOutput()).object();
    }

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(600000))
                return {};
        }
        return m_process.readLine().trimmed();
    }
    void fail()
    {
        m_running = false;
        m_failure = QStringLiteral("the script failed: ") +
                    QString::fromLocal8Bit(m_process.readAllStandardError());
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QProcess m_process;
    QString m_font;
    QString m_failure;
    bool m_installed = false;
    bool m_running = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vostrel");
    QCoreApplication::setApplicationName("Corvalinth");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int runs = 2000;
    int onlySide = 0; // --size=N: the instruction counts of that key size alone
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--size="))
            onlySide = argument.mid(7).toInt();
        else
            runs = std::max(20, argument.toInt());
    }

    Utilities::saveCurrentDevice("Corvalinth[K15]");
    Utilities::initDeviceUUID();
    Utilities::saveUseLargeIconFlags(false);
    const ProfileData profile = ZRProfileManager::instance()->createProfile("Corvalinth[K15]");
    ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
    const QString builtIn = home.path() + "/builtin";
    writeJson(
        builtIn + "/com.vostrel.corvalinth.system.hotkey.sdPlugin/manifest.json",
        {{"PrivateAPI", true},
         {"Actions", QJsonArray{QJsonObject{{"UUID", "com.vostrel.corvalinth.system.hotkey"}}}}});
    ZRPluginManager::setPrivatePluginsRootForTesting(builtIn);
    ZRPluginManager::instance()->loadPrivatePlugins();

    // The inputs, also handed to the Pillow script.
    const QString images = profile.FolderPath + "/Images";
    const QString pageFolder = home.path() + "/page";
    QDir().mkpath(images);
    QDir().mkpath(pageFolder);
    iconImage(0).save(images + "/icon.png");
    noiseImage(126).save(images + "/noise.png");
    for (int i = 0; i < 15; ++i) {
        iconImage(i + 1).save(images + QStringLiteral("/page%1.png").arg(i, 2, 10, QChar('0')));
        iconImage(i + 1).save(pageFolder + QStringLiteral("/page%1.png").arg(i, 2, 10, QChar('0')));
    }

    // The title's font as drawn, for the Pillow side: its file and pixel size.
    ZRKeyImageComposer::TitleStyle titleStyle;
    titleStyle.pointSize = kTitleFontSize;
    const QFontInfo titleFont(ZRKeyImageComposer::titleFont(QApplication::font(), titleStyle));

    // Pillow doing the same work, in turns with this side (blocks of images
    // of each key size, and of page refreshes), when python3-pil is installed.
    PillowSide pillowSide;
    if (onlySide == 0) {
        QStringList sizes;
        for (const KeySize &keySize : kKeySizes)
            sizes.append(QStringLiteral("%1:%2").arg(keySize.side).arg(keySize.angle));
        pillowSide.start(titleFont, images + "/icon.png", images + "/noise.png", pageFolder, runs,
                         sizes.join(QLatin1Char(',')));
    }
    constexpr int kTurns = 10; // blocks per figure, taken in turns with Pillow

    // Per key size: the slot refresh, compose + encode, and the bare encode.
    std::vector<SizeFigures> sizeFigures;
    BareJpeg bare;
    for (const KeySize &keySize : kKeySizes) {
        if (onlySide != 0 && keySize.side != onlySide)
            continue;
        Utilities::saveCurrentDevice(QString::fromLatin1(keySize.model));
        Utilities::saveUseLargeIconFlags(keySize.large);
        ZRActionCanvasLabel slot;
        slot.setLocation(keySize.location);
        slot.resetActionData();
        slot.setActionData(titledAction("icon.png"));
        std::ignore = timeKey(slot, 50); // fonts, caches and the ladder's memory warm
        if (onlySide != 0) {
            const ZRKeyImageComposer::Orientation orientation =
                ZRKeyImageComposer::orientationOf(QString::fromLatin1(keySize.model), 0);
            ZRKeyImageComposer::LadderMemory memory;
            std::vector<std::vector<unsigned char>> pixels;
            std::vector<int> qualities;
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < runs; ++i) {
                slot.setTmpDisplayString(newTitle());
                CALLGRIND_TOGGLE_COLLECT;
                const QImage image = slot.getThisImage();
                std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                    image, orientation, DataFormatConversion::KeyImageMaxBytes, memory);
                CALLGRIND_TOGGLE_COLLECT;
                pixels.push_back(packedRgb(DataFormatConversion::orientedImage(
                    image, orientation.rotate, orientation.angle, false, false)));
                qualities.push_back(memory.quality);
            }
            CALLGRIND_DUMP_STATS_AT("compose and encode");
            for (size_t i = 0; i < pixels.size(); ++i) {
                CALLGRIND_TOGGLE_COLLECT;
                bare.encode(pixels[i], keySize.side, keySize.side, qualities[i]);
                CALLGRIND_TOGGLE_COLLECT;
            }
            CALLGRIND_DUMP_STATS_AT("bare encode");
            std::printf("%d px: %d images composed and encoded, then the bare encodes of their "
                        "pixels (instruction counts in callgrind's two dumps)\n",
                        keySize.side, runs);
            return 0;
        }
        SizeFigures figures;
        std::vector<double> refresh, refreshCpu;
        for (int turn = 0; turn < kTurns; ++turn) {
            const int count = runs / kTurns + (turn < runs % kTurns ? 1 : 0);
            const std::vector<double> wall = timeKey(slot, count);
            refresh.insert(refresh.end(), wall.begin(), wall.end());
            refreshCpu.insert(refreshCpu.end(), s_cpuSamples.begin(), s_cpuSamples.end());
            pillowSide.step(QStringLiteral("key %1 %2").arg(keySize.side).arg(count));
        }
        figures.refresh = median(refresh);
        figures.refreshCpu = median(refreshCpu);
        if (slot.getComposedImage().width() != keySize.side)
            std::fprintf(stderr, "%s: a key of %d px instead of %d\n", keySize.model,
                         slot.getComposedImage().width(), keySize.side);
        // Compose and encode alone (no preview), and the bare encode of the
        // same pixels at the quality the ladder ended at.
        ZRKeyImageComposer::LadderMemory memory;
        const ZRKeyImageComposer::Orientation orientation =
            ZRKeyImageComposer::orientationOf(QString::fromLatin1(keySize.model), 0);
        std::vector<double> composeEncode, bareSamples;
        long composeEncodeFaults = 0;
        long bareFaults = 0;
        for (int i = 0; i < runs; ++i) {
            slot.setTmpDisplayString(newTitle());
            long faults = minorFaults();
            Clock::time_point start = Clock::now();
            const QImage image = slot.getThisImage();
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, orientation, DataFormatConversion::KeyImageMaxBytes, memory);
            composeEncode.push_back(msSince(start));
            composeEncodeFaults += minorFaults() - faults;
            const std::vector<unsigned char> rgb = packedRgb(DataFormatConversion::orientedImage(
                image, orientation.rotate, orientation.angle, false, false));
            faults = minorFaults();
            start = Clock::now();
            bare.encode(rgb, image.width(), image.height(), memory.quality);
            bareSamples.push_back(msSince(start));
            bareFaults += minorFaults() - faults;
        }
        figures.composeEncode = median(composeEncode);
        figures.bare = median(bareSamples);
        figures.composeEncodeFaults = double(composeEncodeFaults) / runs;
        figures.bareFaults = double(bareFaults) / runs;
        figures.quality = memory.quality;
        sizeFigures.push_back(figures);
    }
    Utilities::saveCurrentDevice("Corvalinth[K15]");
    Utilities::saveUseLargeIconFlags(false);

    // Where the time of one titled 100 px key goes.
    {
        ZRActionCanvasLabel slot;
        slot.setLocation(1);
        slot.resetActionData();
        slot.setActionData(titledAction("icon.png"));
        std::vector<double> composeOnly, encodeOnly, previewOnly, settingsOnly, removedOnly;
        ZRKeyImageComposer::LadderMemory memory;
        for (int i = 0; i < runs; ++i) {
            slot.setTmpDisplayString(newTitle());
            Clock::time_point start = Clock::now();
            const QImage image = slot.getThisImage();
            composeOnly.push_back(msSince(start));
            start = Clock::now();
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, memory);
            encodeOnly.push_back(msSince(start));
            start = Clock::now();
            const QPixmap pixmap =
                QPixmap::fromImage(ZRKeyImageComposer::roundedCorners(image, 15, 15));
            previewOnly.push_back(msSince(start));
            start = Clock::now();
            std::ignore = Utilities::getCurrentDevice();
            settingsOnly.push_back(msSince(start));
            start = Clock::now();
            std::ignore = ZRPluginManager::instance()->isPluginRemoved(
                QStringLiteral("com.vostrel.corvalinth.system.hotkey"));
            removedOnly.push_back(msSince(start));
        }
        std::printf("parts of a titled 100 px key: compose %.3f ms, encode %.3f ms, preview %.3f "
                    "ms, current model read %.4f ms, plugin check %.4f ms\n",
                    median(composeOnly), median(encodeOnly), median(previewOnly),
                    median(settingsOnly), median(removedOnly));
        // Titles shown before (a toggle, a page of names): their lines are kept.
        const QStringList shown = {"On", "Off", "Mute", "Live", "Scene 1", "Scene 2"};
        std::ignore = timeKey(slot, 12, "", shown);
        std::printf("titled 100 px key, titles shown before in turn: slot refresh + record %.3f "
                    "ms\n",
                    median(timeKey(slot, runs, "", shown)));
    }

    // The on-screen preview with rounded corners per key size, beside the
    // same mask composed with a painter (DestinationIn) in the same run.
    for (int side : {72, 85, 100, 126}) {
        const QImage key = ZRKeyImageComposer::scaledToKey(iconImage(3), QSize(side, side))
                               .convertToFormat(QImage::Format_RGB32);
        QImage mask(key.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(QRectF(mask.rect()), 15, 15, Qt::AbsoluteSize);
        }
        std::vector<double> ours, painted;
        for (int i = 0; i < runs; ++i) {
            Clock::time_point start = Clock::now();
            const QImage rounded = ZRKeyImageComposer::roundedCorners(key, 15, 15);
            ours.push_back(msSince(start));
            start = Clock::now();
            QImage reference = key.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&reference);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(0, 0, mask);
            painter.end();
            painted.push_back(msSince(start));
        }
        std::printf("rounded preview %dx%d: median %.4f ms; painter DestinationIn %.4f ms "
                    "(%.1fx)\n",
                    side, side, median(ours), median(painted), median(painted) / median(ours));
    }

    // The noise photo on the large keys: from the key's memory (the slot),
    // and the whole ladder from quality 100 each time.
    Utilities::saveUseLargeIconFlags(true);
    ZRActionCanvasLabel noiseSlot;
    noiseSlot.setLocation(2);
    noiseSlot.resetActionData();
    noiseSlot.setActionData(titledAction("noise.png"));
    std::ignore = timeKey(noiseSlot, 10, "Noise");
    const double noiseFromMemory = median(timeKey(noiseSlot, runs / 4, "Noise"));
    std::vector<double> fullLadder;
    int fullLadderEncodes = 0;
    for (int i = 0; i < runs / 4; ++i) {
        noiseSlot.setTmpDisplayString(newTitle("Noise"));
        const Clock::time_point start = Clock::now();
        noiseSlot.updateThisPixmap();
        int hint = 100;
        std::ignore = ZRKeyImageComposer::encodeWithinLimit(noiseSlot.getComposedImage(), {},
                                                            DataFormatConversion::KeyImageMaxBytes,
                                                            hint, &fullLadderEncodes);
        fullLadder.push_back(msSince(start));
    }
    Utilities::saveUseLargeIconFlags(false);

    // A page of 15 keys whose titles all change.
    std::vector<std::unique_ptr<ZRActionCanvasLabel>> page;
    for (int i = 0; i < 15; ++i) {
        auto key = std::make_unique<ZRActionCanvasLabel>();
        key->setLocation(i + 1);
        key->resetActionData();
        key->setActionData(titledAction(QStringLiteral("page%1.png").arg(i, 2, 10, QChar('0'))));
        page.push_back(std::move(key));
    }
    std::vector<double> pageSamples;
    std::vector<double> pageCpuSamples;
    const auto pageRefresh = [&page] {
        for (size_t i = 0; i < page.size(); ++i) {
            page[i]->setTmpDisplayString(newTitle("Key"));
            page[i]->updateThisPixmap();
            std::ignore = page[i]->getThisImageDataStruct();
        }
    };
    for (int run = 0; run < 5; ++run) // the keys' memories warm
        pageRefresh();
    const int pageRounds = std::max(20, runs / 10);
    for (int turn = 0; turn < kTurns; ++turn) {
        const int count = pageRounds / kTurns + (turn < pageRounds % kTurns ? 1 : 0);
        for (int run = 0; run < count; ++run) {
            const double cpuStart = threadCpuMs();
            const Clock::time_point start = Clock::now();
            pageRefresh();
            pageSamples.push_back(msSince(start));
            pageCpuSamples.push_back(threadCpuMs() - cpuStart);
        }
        pillowSide.step(QStringLiteral("page %1").arg(count));
    }

    // Encodes per image from the key's memory and from quality 100, and how
    // often the memory ends at another step than the whole ladder.
    struct LadderCount
    {
        long long fromMemory = 0;
        long long fromTop = 0;
        int images = 0;
        int differing = 0;
    };
    const auto countLadder = [](ZRActionCanvasLabel &slot, LadderCount &count) {
        ZRKeyImageComposer::LadderMemory memory;
        for (int run = 0; run < 40; ++run) {
            slot.setTmpDisplayString(newTitle("N"));
            slot.updateThisPixmap();
            const QImage image = slot.getComposedImage();
            int encodes = 0;
            const QByteArray remembered = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, memory, &encodes);
            count.fromMemory += encodes;
            int top = 100;
            const QByteArray whole = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, top, &encodes);
            count.fromTop += encodes;
            count.differing += remembered != whole ? 1 : 0;
            ++count.images;
        }
    };
    LadderCount pageCount;
    for (auto &key : page)
        countLadder(*key, pageCount);
    LadderCount noiseCount;
    Utilities::saveUseLargeIconFlags(true);
    countLadder(noiseSlot, noiseCount);
    Utilities::saveUseLargeIconFlags(false);

    std::printf("per key size, median of %d images with changing titles:\n", runs);
    for (size_t i = 0; i < sizeFigures.size(); ++i) {
        const SizeFigures &f = sizeFigures[i];
        std::printf("  %3d px (%s): slot refresh + record %.3f ms (CPU %.3f ms); compose + "
                    "encode %.3f ms; bare libjpeg-turbo encode %.3f ms (quality %d): %.2fx, with "
                    "preview %.2fx; page faults per image %.2f and %.2f\n",
                    kKeySizes[i].side, kKeySizes[i].model, f.refresh, f.refreshCpu, f.composeEncode,
                    f.bare, f.quality, f.composeEncode / f.bare, f.refresh / f.bare,
                    f.composeEncodeFaults, f.bareFaults);
    }
    std::printf("noise 126 px key, slot refresh + record from the key's memory: median %.3f ms\n",
                noiseFromMemory);
    std::printf("noise 126 px key, slot refresh + whole ladder from quality 100: median %.3f ms "
                "(%.2f encodes)\n",
                median(fullLadder), double(fullLadderEncodes));
    std::printf("page of 15 keys, titles changing, refresh + records: median %.3f ms (CPU %.3f "
                "ms)\n",
                median(pageSamples), median(pageCpuSamples));
    std::printf("encodes per image over %d page images: %.2f from the key's memory, %.2f from "
                "quality 100; %d ended at another quality\n",
                pageCount.images, double(pageCount.fromMemory) / pageCount.images,
                double(pageCount.fromTop) / pageCount.images, pageCount.differing);
    std::printf("encodes per noise image over %d images: %.2f from the key's memory, %.2f from "
                "quality 100; %d ended at another quality\n",
                noiseCount.images, double(noiseCount.fromMemory) / noiseCount.images,
                double(noiseCount.fromTop) / noiseCount.images, noiseCount.differing);

    // Pillow's side, when it ran beside this one.
    if (!pillowSide.running()) {
        std::printf("Pillow: %s\n", qPrintable(pillowSide.failure()));
        return pillowSide.installed() ? 1 : 0;
    }
    const QJsonObject result = pillowSide.finish();
    if (result.isEmpty()) {
        std::printf("Pillow: %s\n", qPrintable(pillowSide.failure()));
        return 1;
    }
    const QString font = pillowSide.font();
    std::printf("Pillow, the same work (title font %s at %d px):\n", qPrintable(font),
                titleFont.pixelSize());
    const QJsonObject perSize = result.value("keys").toObject();
    const QJsonObject encodesPerSize = result.value("encodesPerImage").toObject();
    const QJsonObject cpuPerSize = result.value("keysCpu").toObject();
    for (size_t i = 0; i < sizeFigures.size(); ++i) {
        const QString side = QString::number(kKeySizes[i].side);
        const double p = perSize.value(side).toDouble();
        const double pCpu = cpuPerSize.value(side).toDouble();
        std::printf("  %3d px: Pillow %.3f ms, CPU %.3f ms (%.2f encodes per image); ratio %.1f "
                    "against the slot refresh + record, %.1f in CPU time\n",
                    kKeySizes[i].side, p, pCpu, encodesPerSize.value(side).toDouble(),
                    p / sizeFigures[i].refresh, pCpu / sizeFigures[i].refreshCpu);
    }
    const double pNoise = result.value("noiseKey126FullLadder").toDouble();
    const double pNoiseMemory = result.value("noiseKey126FromMemory").toDouble();
    const double pPage = result.value("page15").toDouble();
    std::printf("Pillow noise 126 px key, whole ladder: median %.3f ms, ratio %.1f\n", pNoise,
                pNoise / median(fullLadder));
    std::printf("Pillow noise 126 px key, from the key's memory: median %.3f ms (%.2f encodes "
                "per image), ratio %.1f\n",
                pNoiseMemory, result.value("noiseEncodesPerImage").toDouble(),
                pNoiseMemory / noiseFromMemory);
    const double pPageCpu = result.value("page15Cpu").toDouble();
    std::printf("Pillow page of 15 keys: median %.3f ms, CPU %.3f ms; ratio %.1f, %.1f in CPU "
                "time\n",
                pPage, pPageCpu, pPage / median(pageSamples), pPageCpu / median(pageCpuSamples));
    return 0;
}
