// Composing and encoding key images as the key slots do for the pad:
//  - one 100 x 100 titled key (icon and title, the title changing every time
//    so that every image is encoded anew): median of compose + record;
//  - the worst case of the quality ladder, a 126 x 126 noise photo, with the
//    whole ladder from quality 100 each time and with the slot's own start;
//  - a refresh of a page of 15 keys (each key composed and encoded);
//  - encodes per image: the ladder started from the key's last quality
//    against the plain ladder from 100;
//  - the on-screen preview's rounded corners per key size, beside the same
//    mask composed with a painter;
// and, when Debian's python3-pil is installed, the same keys composed and
// encoded with Pillow (pillow_keyimage.py beside this file), with the ratio.
//
//   bench_keyimage [runs]      (default 2000)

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
#include <cstdio>
#include <vector>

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

ActionData titledAction(const QString &image, const QString &title)
{
    ActionData data;
    data.UUID = QStringLiteral("com.vostrel.corvalinth.system.hotkey");
    data.ActionID = QStringLiteral("bench-id");
    data.States = QJsonArray{QJsonObject{{"Image", image},
                                         {"Title", title},
                                         {"TitleColor", "#ffffff"},
                                         {"TitleAlignment", "bottom"},
                                         {"FontSize", 12}}};
    return data;
}

// Compose and record with a title that changes every run; milliseconds per run.
std::vector<double> timeKey(ZRActionCanvasLabel &slot, const QString &image, int runs)
{
    // No title of the user's: the changing title below is what the key shows,
    // so every image is composed and encoded anew.
    slot.setActionData(titledAction(image, QString()));
    std::vector<double> samples;
    samples.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        slot.setTmpDisplayString(QStringLiteral("Title %1").arg(i));
        const Clock::time_point start = Clock::now();
        slot.updateThisPixmap();
        const ImageStruct record = slot.getThisImageDataStruct();
        samples.push_back(msSince(start));
        if (record.data.isEmpty() || record.data.size() > DataFormatConversion::KeyImageMaxBytes)
            std::fprintf(stderr, "record out of limits: %lld bytes\n",
                         static_cast<long long>(record.data.size()));
    }
    return samples;
}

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
    const int runs = argc > 1 ? std::max(20, atoi(argv[1])) : 2000;

    const QString model = "Corvalinth[K15]";
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();
    Utilities::saveUseLargeIconFlags(false);
    const ProfileData profile = ZRProfileManager::instance()->createProfile(model);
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

    ZRActionCanvasLabel slot;
    slot.setLocation(1);
    slot.resetActionData();
    std::ignore = timeKey(slot, "icon.png", 50); // fonts and caches warm
    const double titled = median(timeKey(slot, "icon.png", runs));
    // Composing and encoding alone (no on-screen preview), as Pillow does it.
    std::vector<double> composeEncode;
    {
        int hint = 100;
        for (int i = 0; i < runs; ++i) {
            slot.setTmpDisplayString(QStringLiteral("Title %1").arg(i));
            const Clock::time_point start = Clock::now();
            const QImage image = slot.getThisImage();
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, ZRKeyImageComposer::orientationOf(Utilities::getCurrentDevice(), 0),
                DataFormatConversion::KeyImageMaxBytes, hint);
            composeEncode.push_back(msSince(start));
        }
    }
    const double titledNoPreview = median(composeEncode);

    // Where the time of one titled key goes.
    {
        std::vector<double> composeOnly, encodeOnly, previewOnly, settingsOnly, removedOnly;
        slot.setActionData(titledAction("icon.png", QString()));
        int hint = 100;
        for (int i = 0; i < runs; ++i) {
            slot.setTmpDisplayString(QStringLiteral("Title %1").arg(i));
            Clock::time_point start = Clock::now();
            const QImage image = slot.getThisImage();
            composeOnly.push_back(msSince(start));
            start = Clock::now();
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, hint);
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
        std::printf("parts of a titled key: compose %.3f ms, encode %.3f ms, preview %.3f ms, "
                    "current model read %.3f ms, plugin check %.3f ms\n",
                    median(composeOnly), median(encodeOnly), median(previewOnly),
                    median(settingsOnly), median(removedOnly));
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

    // The noise photo on the large keys.
    Utilities::saveUseLargeIconFlags(true);
    ZRActionCanvasLabel noiseSlot;
    noiseSlot.setLocation(2);
    noiseSlot.resetActionData();
    const double noiseWithStart = median(timeKey(noiseSlot, "noise.png", runs / 4));
    noiseSlot.updateThisPixmap();
    const QImage noiseKey = noiseSlot.getComposedImage();
    std::vector<double> fullLadder;
    int fullLadderEncodes = 0;
    for (int i = 0; i < runs / 4; ++i) {
        int hint = 100;
        const Clock::time_point start = Clock::now();
        std::ignore = ZRKeyImageComposer::encodeWithinLimit(
            noiseKey, {}, DataFormatConversion::KeyImageMaxBytes, hint, &fullLadderEncodes);
        fullLadder.push_back(msSince(start));
    }
    Utilities::saveUseLargeIconFlags(false);

    // A page of 15 keys.
    std::vector<std::unique_ptr<ZRActionCanvasLabel>> page;
    for (int i = 0; i < 15; ++i) {
        auto key = std::make_unique<ZRActionCanvasLabel>();
        key->setLocation(i + 1);
        key->resetActionData();
        key->setActionData(
            titledAction(QStringLiteral("page%1.png").arg(i, 2, 10, QChar('0')), QString()));
        page.push_back(std::move(key));
    }
    std::vector<double> pageSamples;
    for (int run = 0; run < std::max(20, runs / 10); ++run) {
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < page.size(); ++i) {
            page[i]->setTmpDisplayString(QStringLiteral("%1/%2").arg(i).arg(run));
            page[i]->updateThisPixmap();
            std::ignore = page[i]->getThisImageDataStruct();
        }
        pageSamples.push_back(msSince(start));
    }

    // Encodes per image: a sequence of changing titles on each of the 16 keys.
    long long withStart = 0;
    long long fromTop = 0;
    int images16 = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        int hint = 100;
        for (int run = 0; run < 40; ++run) {
            page[i]->setTmpDisplayString(QStringLiteral("N %1").arg(run * 7919 % 1000));
            page[i]->updateThisPixmap();
            const QImage image = page[i]->getComposedImage();
            int count = 0;
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, hint, &count);
            withStart += count;
            int top = 100;
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, top, &count);
            fromTop += count;
            ++images16;
        }
    }

    // The same for the noise key, whose images fit only below quality 100.
    long long noiseWithStartEncodes = 0;
    long long noiseFromTopEncodes = 0;
    {
        Utilities::saveUseLargeIconFlags(true);
        int hint = 100;
        for (int run = 0; run < 40; ++run) {
            noiseSlot.setTmpDisplayString(QStringLiteral("N %1").arg(run * 7919 % 1000));
            noiseSlot.updateThisPixmap();
            const QImage image = noiseSlot.getComposedImage();
            int count = 0;
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, hint, &count);
            noiseWithStartEncodes += count;
            int top = 100;
            std::ignore = ZRKeyImageComposer::encodeWithinLimit(
                image, {}, DataFormatConversion::KeyImageMaxBytes, top, &count);
            noiseFromTopEncodes += count;
        }
        Utilities::saveUseLargeIconFlags(false);
    }

    std::printf("titled 100x100 key, slot refresh (compose, preview) + record: median %.3f ms "
                "(%d runs)\n",
                titled, runs);
    std::printf("titled 100x100 key, compose + encode: median %.3f ms\n", titledNoPreview);
    std::printf("noise 126x126 key, compose + encode from the key's last quality: median %.3f ms\n",
                noiseWithStart);
    std::printf("noise 126x126 key, whole ladder from quality 100: median %.3f ms (%d encodes)\n",
                median(fullLadder), fullLadderEncodes);
    std::printf("page of 15 keys, compose + encode: median %.3f ms\n", median(pageSamples));
    std::printf("encodes per image over %d images: %.2f from the key's last quality, %.2f from "
                "quality 100\n",
                images16, double(withStart) / images16, double(fromTop) / images16);
    std::printf("encodes per noise image over 40 images: %.2f from the key's last quality, %.2f "
                "from quality 100\n",
                double(noiseWithStartEncodes) / 40, double(noiseFromTopEncodes) / 40);

    // Pillow, when installed.
    const QString script = QStringLiteral(CORVALINTH_BENCH_DIR "/pillow_keyimage.py");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import PIL")});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        std::printf("Pillow: not installed (python3-pil); comparison skipped\n");
        return 0;
    }
    QProcess fcMatch;
    fcMatch.start(QStringLiteral("fc-match"),
                  {QStringLiteral("-f"), QStringLiteral("%{file}"), QStringLiteral("sans")});
    fcMatch.waitForFinished(10000);
    const QString font = QString::fromLocal8Bit(fcMatch.readAllStandardOutput()).trimmed();
    QProcess pillow;
    pillow.start(QStringLiteral("/usr/bin/python3"),
                 {script, font, images + "/icon.png", images + "/noise.png", pageFolder,
                  QString::number(runs)});
    if (!pillow.waitForFinished(600000) || pillow.exitCode() != 0) {
        std::printf("Pillow: the script failed: %s\n", pillow.readAllStandardError().constData());
        return 1;
    }
    const QJsonObject result = QJsonDocument::fromJson(pillow.readAllStandardOutput()).object();
    const double pTitled = result.value("titledKey100").toDouble();
    const double pNoise = result.value("noiseKey126FullLadder").toDouble();
    const double pPage = result.value("page15").toDouble();
    std::printf("Pillow titled 100x100 key: median %.3f ms, ratio %.1f (%.1f against the slot "
                "refresh with preview)\n",
                pTitled, pTitled / titledNoPreview, pTitled / titled);
    std::printf("Pillow noise 126x126 key, whole ladder: median %.3f ms, ratio %.1f\n", pNoise,
                pNoise / median(fullLadder));
    std::printf("Pillow page of 15 keys: median %.3f ms, ratio %.1f\n", pPage,
                pPage / median(pageSamples));
    return 0;
}
