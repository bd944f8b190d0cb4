// Device-link figures: the write thread's own cost per report, a key image's
// latency and the sustained throughput through the fake pad, the delay from an
// input report to sigHandleKeyEvents on the GUI thread, the GUI thread's time
// to close an attached pad, and the CPU an open, idle pad costs.

#include "usbmanager/devicebackends.h"
#include "doubles/fakepadbackend.h"
#include "usbmanager/hidbackend.h"
#include "usbmanager/usbmanager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace {

// A HID device that takes every report at once and never has input: what is
// left is the write thread's own work per report.
class NullDevice : public HidDevice
{
public:
    std::atomic<long long> writes{0};
    std::mutex lock;
    std::condition_variable closed;

    int write(const unsigned char *, size_t length) override
    {
        writes.fetch_add(1, std::memory_order_relaxed);
        return int(length);
    }
    int readTimeout(unsigned char *, size_t, int milliseconds) override
    {
        std::unique_lock<std::mutex> l(lock);
        closed.wait_for(l, std::chrono::milliseconds(milliseconds));
        return 0;
    }
    int getInputReport(unsigned char *, size_t) override { return -1; }
    int getFeatureReport(unsigned char *, size_t) override { return -1; }
    int sendFeatureReport(const unsigned char *, size_t) override { return -1; }
    int getReportDescriptor(unsigned char *, size_t) override { return -1; }
    int getManufacturerString(QString *) override { return -1; }
    int getProductString(QString *) override { return -1; }
    int getSerialNumberString(QString *) override { return -1; }
    int getIndexedString(int, QString *) override { return -1; }
    QString errorText() override { return {}; }
};

class NullBackend : public HidBackend
{
public:
    NullDevice *device = nullptr;
    int init() override { return 0; }
    int exit() override { return 0; }
    std::unique_ptr<HidDevice> open(unsigned short, unsigned short, const QString &) override
    {
        auto d = std::make_unique<NullDevice>();
        device = d.get();
        return d;
    }
    std::unique_ptr<HidDevice> openPath(const QByteArray &) override { return nullptr; }
    QList<HidDeviceInfo> enumerate(unsigned short, unsigned short) override { return {}; }
    QString errorText() override { return {}; }
};

const QString kModel = QStringLiteral("VXK310"); // 512-byte reports, no acknowledgements

ImageStruct keyImage(int size, int key)
{
    ImageStruct it;
    it.type = KeyImage;
    it.key = key;
    it.data = QByteArray(size, char(0x5A));
    return it;
}

// Opens the model's pad and waits until the start-up items are written.
void openAndSettle(UsbManager &manager)
{
    manager.setUsbDevice(kModel);
    bool started = false;
    QObject::connect(&manager, &UsbManager::sigWriteThreadHasStarted, [&] { started = true; });
    std::ignore = manager.openHidDevice(kModel);
    QElapsedTimer clock;
    clock.start();
    while (!started && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(100);
    QCoreApplication::processEvents();
}

// A pad of kModel plugged into the fake world and opened by a manager; closed
// and unplugged again when the benchmark leaves. A HID backend given here
// replaces the fake pad's own (the fake USB bus stays).
struct OpenPad
{
    FakePadBackend world;
    std::shared_ptr<FakePad> pad;
    std::unique_ptr<UsbManager> manager;

    explicit OpenPad(const std::shared_ptr<HidBackend> &hid = nullptr)
    {
        pad = world.plug(kModel);
        if (hid)
            DeviceBackends::setForTesting(hid, world.usb());
        else
            world.install();
        manager = std::make_unique<UsbManager>();
        openAndSettle(*manager);
    }
    ~OpenPad()
    {
        manager->closeHidDevice();
        manager.reset();
        FakePadBackend::uninstall();
    }
};

void BM_WriterCostPerReport(benchmark::State &state)
{
    auto backend = std::make_shared<NullBackend>();
    OpenPad open(backend);
    UsbManager &manager = *open.manager;
    const int reportsPerItem = 64; // 32 KiB in 512-byte reports
    long long reports = 0;
    for (auto _ : state) {
        const long long target = backend->device->writes + reportsPerItem;
        ImageStruct it = keyImage(reportsPerItem * 512, 1);
        it.type = SingleCommand; // no size header: data reports only
        manager.addSendData(it);
        while (backend->device->writes < target)
            std::this_thread::yield();
        reports += reportsPerItem;
        state.PauseTiming();
        QCoreApplication::processEvents(); // the log lines it sent
        state.ResumeTiming();
    }
    state.counters["ns_per_report"] = benchmark::Counter(
        double(reports), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriterCostPerReport)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Queue to last report of one 3000-byte key image ("BAT" and 6 reports).
void BM_KeyImageLatency(benchmark::State &state)
{
    OpenPad open;
    const std::shared_ptr<FakePad> &pad = open.pad;
    UsbManager &manager = *open.manager;
    int key = 0;
    for (auto _ : state) {
        pad->clearRecords();
        const int k = ++key % 15;
        manager.addSendData(keyImage(3000, k));
        pad->waitForMessage(
            [k](const PadMessage &m) {
                return m.kind == PadMessage::Kind::Data && m.tag == QLatin1String("BAT") &&
                       m.field(QStringLiteral("key")) == k;
            },
            5000);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyImageLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Sustained throughput: 200 key images of 3000 bytes queued at once.
void BM_Throughput(benchmark::State &state)
{
    OpenPad open;
    const std::shared_ptr<FakePad> &pad = open.pad;
    UsbManager &manager = *open.manager;
    const int images = 200;
    for (auto _ : state) {
        pad->clearRecords();
        QList<ImageStruct> items;
        for (int i = 0; i < images; ++i)
            items.append(keyImage(3000, i == images - 1 ? 99 : i % 15));
        manager.addSendData(items);
        pad->waitForMessage(
            [](const PadMessage &m) {
                return m.kind == PadMessage::Kind::Data && m.field(QStringLiteral("key")) == 99;
            },
            30000);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * images * 3000);
}
BENCHMARK(BM_Throughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Input report (pad side) to sigHandleKeyEvents on the GUI thread.
void BM_KeyEventToGuiThread(benchmark::State &state)
{
    OpenPad open;
    const std::shared_ptr<FakePad> &pad = open.pad;
    UsbManager &manager = *open.manager;
    QElapsedTimer clock;
    clock.start();
    qint64 received = -1;
    QEventLoop loop;
    QObject::connect(&manager, &UsbManager::sigHandleKeyEvents, &manager, [&](int, int) {
        received = clock.nsecsElapsed();
        loop.quit();
    });
    std::vector<double> micros;
    for (auto _ : state) {
        received = -1;
        const qint64 sent = clock.nsecsElapsed();
        pad->pressKey(3);
        // The GUI thread sleeps in its event loop until the signal arrives.
        if (received < 0)
            loop.exec();
        micros.push_back(double(received - sent) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_KeyEventToGuiThread)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// GUI-thread time of closeHidDevice() on a pad that is still attached and
// idle: the close comes while the read thread waits in a read.
void BM_CloseAttachedPad(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        OpenPad open;
        // A different point of the read each round.
        QThread::msleep(unsigned(20 + (round++ * 97) % 300));
        QElapsedTimer clock;
        clock.start();
        open.manager->closeHidDevice();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CloseAttachedPad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU the process uses over 5 s of its event loop with nothing to do.
void measureIdleCpu(benchmark::State &state)
{
    for (auto _ : state) {
        const double before = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_ms_per_s"] =
            (cpuSeconds() - before) * 1000.0 / (double(clock.elapsed()) / 1000.0);
    }
}

// The same without any pad: what the application's event loop costs alone.
void BM_IdleNoPadCpu(benchmark::State &state)
{
    measureIdleCpu(state);
}
BENCHMARK(BM_IdleNoPadCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// With an open pad and nothing to send.
void BM_IdleOpenPadCpu(benchmark::State &state)
{
    OpenPad open;
    measureIdleCpu(state);
}
BENCHMARK(BM_IdleOpenPadCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.info=false;*.warning=false;*.critical=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
