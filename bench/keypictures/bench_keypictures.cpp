// Key pictures as a user meets them:
//   build/bench/bench_keypictures        (QT_QPA_PLATFORM=offscreen is set when unset)
// - the cropper opened on a 4000 x 3000 JPEG: from the call to the dialog
//   drawn on screen (file decode, working picture, dialog, first paint), and
//   the process's peak memory after it;
// - one zoom step of that cropper, repainted;
// - the icon library window built and shown over 5 packs of 1,000 icons;
// - one search keystroke over those 5,000 icons, laid out again.
// Each figure is the median of several runs; HOME is a temporary folder.

#include "imagecropper/imagecropperdialog.h"
#include "imagecropper/imagecropperlabel.h"
#include "zriconlibrary/zriconlibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Times the image cropper and the icon library through their real windows, using a photo and icon
// packs generated in a temporary home. The cropper call blocks until its dialog closes, so the
// measuring is done from inside: an observer receives each new dialog, and a callback draws it,
// zooms and presses cancel. The library is driven directly, by showing it and setting its search
// text. Drawing is forced with grab so that painting is part of the figures. An even number of
// values gives the upper middle one as the median, and an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Reads the peak resident memory that Linux keeps for the process. A line such as "VmHWM: 51200
// kB" gives 51200; -1 means the file or the line was not there. The peak never falls during normal
// running, so a later reading includes everything before it.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void writePhoto(const QString &path)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(photo.rect(), gradient);
    // The remainders keep every rectangle inside the picture: the right edge stays below 3980 and
    // the bottom edge below 2960.
    for (int i = 0; i < 200; ++i)
        painter.fillRect((i * 97) % 3900, (i * 61) % 2900, 80, 60,
                         QColor::fromHsv((i * 23) % 360, 200, 200));
    // Painting has to be finished before the image is saved.
    painter.end();
    photo.save(path, "JPG", 90);
}

void writePacks(const QString &folder, int packs, int icons)
{
    QImage icon(72, 72, QImage::Format_ARGB32);
    for (int p = 0; p < packs; ++p) {
        const QString pack = folder + QStringLiteral("/Pack%1.sdIconPack").arg(p);
        QDir().mkpath(pack + QStringLiteral("/icons"));
        QJsonArray entries;
        for (int i = 0; i < icons; ++i) {
            const QString name = QStringLiteral("icon%1.png").arg(i);
            icon.fill(QColor::fromHsv((i * 7) % 360, 180, 220));
            icon.save(pack + QStringLiteral("/icons/") + name, "PNG");
            // The first tag is shared by every 50th icon, so 20 of 1,000 have it, while the second
            // is unique within its pack. Icon 123 gets tag23 and word123.
            entries.append(QJsonObject{{"path", name},
                                       {"name", name},
                                       {"tags", QJsonArray{QStringLiteral("tag%1").arg(i % 50),
                                                           QStringLiteral("word%1").arg(i)}}});
        }
        QFile manifest(pack + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(
            QJsonDocument(QJsonObject{{"Name", QStringLiteral("Pack %1").arg(p)}, {"Version", "1"}})
                .toJson());
        QFile list(pack + QStringLiteral("/icons.json"));
        list.open(QIODevice::WriteOnly);
        list.write(QJsonDocument(entries).toJson());
    }
}

// Replaced for each run, while the observer that calls it is registered once. It must be set
// before a dialog opens, because the observer calls it without checking for an empty function.
std::function<void(ImageCropperDialogPrivate *)> s_onDialog;

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    // A platform chosen by the user is kept, so the same program can also run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application data folder, where the icon packs are written later, depends on these two
    // names.
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    ImageCropperDialog::setDialogObserverForTesting(
        [](ImageCropperDialogPrivate *dialog) { s_onDialog(dialog); });

    // ---- the cropper on a 4000 x 3000 JPEG ----
    const QString photo = home.filePath(QStringLiteral("photo.jpg"));
    writePhoto(photo);
    // Taken after the photo is drawn and written, because its 4000 x 3000 pixels at 4 bytes each,
    // about 46 MB, already raise the peak.
    const long baseline = peakKilobytes();
    QList<double> openTimes;
    QList<double> zoomTimes;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        double opened = 0;
        s_onDialog = [&](ImageCropperDialogPrivate *dialog) {
            // Runs from the event loop once the dialog is being executed. The dialog pointer is
            // copied because the outer function has returned by then; timer and opened are
            // captured by reference and stay alive until the cropping call returns.
            QTimer::singleShot(0, dialog, [&, dialog] {
                dialog->grab(); // drawn as on screen
                // Recorded before the zoom steps, so they do not count towards the opening time.
                opened = timer.nsecsElapsed() / 1e6;
                ImageCropperLabel *label = dialog->cropperLabel();
                for (int step = 0; step < 4; ++step) {
                    QElapsedTimer zoom;
                    zoom.start();
                    label->enlargeTheImage();
                    label->grab();
                    zoomTimes.append(zoom.nsecsElapsed() / 1e6);
                }
                // Cancelling closes the dialog and lets the blocked cropping call return, so the
                // next run can start.
                dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            });
        };
        // Started only after the observer is ready, so the figure begins at the call itself and
        // includes decoding the file.
        timer.start();
        std::ignore = ImageCropperDialog::cropImageFile(photo, 4000, 3000, CropperShape::Rect);
        openTimes.append(opened);
    }
    std::printf("cropper open on 4000x3000 JPEG: median %.1f ms (runs: %lld)\n", median(openTimes),
                static_cast<long long>(openTimes.size()));
    std::printf("process peak memory after the runs: %.1f MB (peak before them, with the "
                "4000x3000 test photo drawn and written: %.1f MB)\n",
                peakKilobytes() / 1024.0, baseline / 1024.0);
    std::printf("cropper zoom step: median %.1f ms, max %.1f ms (steps: %lld)\n", median(zoomTimes),
                *std::max_element(zoomTimes.begin(), zoomTimes.end()),
                static_cast<long long>(zoomTimes.size()));

    // ---- the icon library over 5 packs of 1,000 icons ----
    const QString icons = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                          QStringLiteral("/icons");
    writePacks(icons, 5, 1000);
    QList<double> buildTimes;
    QList<double> keystrokeTimes;
    QList<double> firstKeystrokes;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *library = new ZRIconLibrary();
        library->resize(480, 700);
        library->show();
        library->grab();
        buildTimes.append(timer.nsecsElapsed() / 1e6);

        auto *field = library->findChild<QLineEdit *>();
        // The text grows to tag12, steps back one character and then changes to another word, so
        // the search both narrows and widens. With 3 runs this gives 24 samples.
        const QStringList typed = {"t", "ta", "tag", "tag1", "tag12", "tag1", "w", "wo"};
        for (const QString &text : typed) {
            QElapsedTimer keystroke;
            keystroke.start();
            field->setText(text);
            // Processing events inside the timed part includes the layout and repaint work that
            // the new text has queued.
            QCoreApplication::processEvents();
            keystrokeTimes.append(keystroke.nsecsElapsed() / 1e6);
            // The first keystroke on a new window is also kept apart, since its extra cost would
            // hardly show in the median of all keystrokes.
            if (text == typed.first())
                firstKeystrokes.append(keystrokeTimes.last());
        }
        delete library;
    }
    std::printf("icon library built over 5 x 1000 icons: median %.1f ms\n", median(buildTimes));
    std::printf("search keystroke over 5000 icons: median %.1f ms, max %.1f ms\n",
                median(keystrokeTimes),
                *std::max_element(keystrokeTimes.begin(), keystrokeTimes.end()));
    std::printf("first keystroke (every pack opens): median %.1f ms\n", median(firstKeystrokes));
    return 0;
}
