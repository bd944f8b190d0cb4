// Timing of the key canvas: a page change (rebinding 18 slots and queueing
// the pad's redraw), a switch between three models (layout, binding and
// redraw), a redraw of 18 slots with no pad open (composition and encoding
// only, no USB transfer), and a plugin's setTitle until the new key image is
// queued for the pad, paced at 100 messages per second.
//
// The data location is a temporary folder; the pad is the fake pad; input
// goes to the recording platform.
//
//   bench_canvas [rounds]      (default 200)

#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "platform/recordingplatform.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrpages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Measures the key canvas in four parts that share one canvas, one fake pad and the application's
// singletons, so their order matters. Each part collects milliseconds per round and hands them to
// report. A sample covers only the canvas calls themselves; sending the queue and processing
// events happen between samples where a part does them. The fakes and the temporary home must be
// in place before the canvas is built, and they are taken out again before main's local objects
// are destroyed.
double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Takes the samples by value so that it can sort them, and needs at least one. The limit is only
// printed beside the figures; exceeding it does not change the exit code.
void report(const char *what, QList<double> samples, double limit)
{
    std::sort(samples.begin(), samples.end());
    // Picks the sample at index q times n, rounded down and capped at the last one. With 200
    // samples the median is index 100 and p99 is index 198.
    const auto at = [&](double q) {
        return samples.at(
            std::min<qsizetype>(samples.size() - 1, static_cast<qsizetype>(q * samples.size())));
    };
    std::printf("%-42s n=%4lld median %7.3f ms  p99 %7.3f ms  max %7.3f ms  (limit %g ms)\n", what,
                static_cast<long long>(samples.size()), at(0.5), at(0.99), samples.last(), limit);
}

// A main profile of the model with an action on every key, shown.
ProfileData fullProfile(const QString &model, int keys)
{
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();
    ZRProfileManager *profiles = ZRProfileManager::instance();
    ProfileData profile = profiles->createProfile(model);
    profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
    Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);
    QJsonObject actions;
    for (int key = 1; key <= keys; ++key) {
        // A key for which the model gives a negative x gets no action, so the profile can hold
        // fewer actions than keys.
        const QPoint position = ZRActionCanvasLabel::coordinatesOnModel(model, key);
        if (position.x() < 0)
            continue;
        actions.insert(ActionData::coordinatesText(position.x(), position.y()),
                       QJsonObject{{"UUID", "com.bench.action"},
                                   {"ActionID", QString("BENCH-%1").arg(key)},
                                   {"Name", "bench"},
                                   {"State", 0},
                                   {"States", QJsonArray{QJsonObject{
                                                  {"Title", QString("Key %1").arg(key)}}}}});
    }
    // object() returns a copy, so the changed manifest has to be put back into the profile before
    // it is saved.
    QJsonObject manifest = profile.Manifest.object();
    manifest.insert("Actions", actions);
    profile.Manifest = QJsonDocument(manifest);
    if (!profiles->saveProfileData(profile))
        std::printf("profile of %s not saved\n", qPrintable(model));
    return profile;
}

// Replaces the caller's pad: the open device is closed first, then the old pad is unplugged and a
// new one plugged in. Immediate acknowledgement is set before the device is opened, so it already
// holds for the first transfer.
bool openPad(FakePadBackend &world, std::shared_ptr<FakePad> &pad, const QString &model)
{
    UsbManager *usb = UsbManager::instance();
    if (usb->isHidDeviceOpen())
        usb->closeHidDevice();
    if (pad)
        world.unplug(pad);
    pad = world.plug(model);
    pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
    usb->setUsbDevice(model);
    return usb->openHidDevice(model);
}

// Runs the event loop until the USB queue is empty, so that one round's images do not weigh on the
// next sample. It gives up after 20 seconds rather than hang when nothing empties the queue.
void drain()
{
    UsbManager *usb = UsbManager::instance();
    QElapsedTimer timer;
    timer.start();
    while (usb->pendingItemCount() > 0 && timer.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // These must be set before QApplication is constructed, because Qt picks its platform plugin
    // there, and before any settings or data path is looked up.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least 10 rounds are run. Text that is not a number parses as 0 and so also gives 10.
    const int rounds = argc > 1 ? std::max(10, QString(argv[1]).toInt()) : 200;

    RecordingPlatform platform;
    Platform::setInstance(&platform);
    FakePadBackend world;
    world.install();
    std::shared_ptr<FakePad> pad;

    ZRActionCanvasWidget canvas;

    // Page change on the 18-key model: main page and page 2, each full.
    fullProfile("Corvalinth[K15S]", 18);
    if (!openPad(world, pad, "Corvalinth[K15S]"))
        std::printf("pad not opened\n");
    canvas.showWithoutModeWidget();
    const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
    const QJsonArray pageIds = canvas.pages()->getPages().value("Pages").toArray();
    // With fewer than two pages listed, both names are the main page, and the rounds then reload
    // it instead of changing page.
    const QString secondPage = pageIds.size() > 1 ? pageIds.at(1).toString() : mainName;
    {
        QList<double> samples;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            // Even rounds go to the second page and odd ones back to the main page. The main page
            // is on show at the start, so the first round is a real change too.
            canvas.onPageChanged(i % 2 ? mainName : secondPage);
            samples << msSince(start);
            drain();
        }
        report("page change (18 slots, queued)", samples, 30);
    }

    // Redraw of 18 slots with no pad open: no USB transfer.
    {
        canvas.onPageChanged(mainName);
        // Closed only after the main page has been selected, so that the timed redraws have no
        // device to send to.
        UsbManager::instance()->closeHidDevice();
        QList<double> samples;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            canvas.refreshDisplay();
            samples << msSince(start);
        }
        report("redraw 18 slots (no USB transfer)", samples, 20);
    }

    // setTitle to the queued key image, 100 messages per second.
    {
        if (!openPad(world, pad, "Corvalinth[K15S]"))
            std::printf("pad not opened\n");
        drain();
        ZRActionCanvasLabel *slot = canvas.getCurrentDisplayActionCanvasLabel().first();
        const QString context = slot->getContext();
        QList<double> samples;
        // Twice the rounds, but at least 100: the default of 200 rounds gives 400 messages, about
        // 4 seconds at this pace.
        const int messages = std::max(100, rounds * 2);
        for (int i = 0; i < messages; ++i) {
            const auto start = Clock::now();
            // The number in the title makes every message differ from the one before it.
            canvas.onSetTitle(context, QString("T%1").arg(i), 0, -1);
            samples << msSince(start);
            // The next message is due 10 ms after the start of this one, not after its end, which
            // holds the rate at 100 per second while a call takes less than that. Events are
            // processed in the remaining time, outside the sample.
            const auto paced = start + std::chrono::milliseconds(10);
            while (Clock::now() < paced) {
                QCoreApplication::processEvents();
                QThread::usleep(200);
            }
        }
        report("setTitle to queued image (100/s)", samples, 5);
    }

    // Switching between three models: layout, binding and the pad's redraw.
    {
        const QStringList models = {"Corvalinth[K15]", "Corvalinth[K15S]", "Corvalinth[K19]"};
        QList<ProfileData> profiles;
        // All three profiles are created and saved before the timing starts. This leaves the last
        // model current, so round 0, which selects the first, is already a switch.
        for (const QString &model : models)
            profiles << fullProfile(model, 18);
        QList<double> samples;
        for (int i = 0; i < rounds; ++i) {
            const int m = i % models.size();
            const auto start = Clock::now();
            // The device and its profile are changed before the canvas is hidden and shown again,
            // so the canvas is laid out for the new model.
            Utilities::saveCurrentDevice(models.at(m));
            ZRProfileManager::instance()->setCurrentProfile(profiles.at(m).FolderName,
                                                            profiles.at(m).FolderPath);
            canvas.willDisappear();
            canvas.showWithoutModeWidget();
            canvas.displayCurrentScreen();
            samples << msSince(start);
        }
        report("model switch (3 models, layout+redraw)", samples, 100);
    }

    // The device is closed and the manager released while the fake backend is still installed. The
    // platform pointer is cleared last, because it refers to a local object of main.
    UsbManager::instance()->closeHidDevice();
    UsbManager::release();
    FakePadBackend::uninstall();
    Platform::setInstance(nullptr);
    return 0;
}
