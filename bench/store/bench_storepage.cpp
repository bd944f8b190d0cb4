// The store's answer to the page's hello (registerIndex) and one store-cache
// update, both with a store cache of 5,000 entries, as the page and the store
// meet them: the hello is timed from the page's frame to the reply. Both run
// on this one thread, so its CPU time is given beside the wall time (the
// machine's load, printed before and after, stretches the wall time only).
//
// Run: build/bench/bench_storepage. It needs no display or D-Bus session:
// without DISPLAY it uses the offscreen platform, and as root it switches the
// web engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX=1), as the engine
// refuses to start otherwise.
#include "corvalinthstore/zrstore.h"
#include "utilities/utilities.h"
#include "webengineview/webenginestart.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

void report(const char *what, QList<double> wall, QList<double> cpu)
{
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const int n = int(wall.size());
    std::printf("%s: median %.1f ms (CPU %.1f ms), worst %.1f ms (CPU %.1f ms), %d rounds\n", what,
                wall.at(n / 2), cpu.at(n / 2), wall.last(), cpu.last(), n);
}

} // namespace

int main(int argc, char *argv[])
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("load before: %s\n", loadAverage().constData());
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    // As the application does: the web engine's module is loaded with the
    // first web view, its shared context made then.
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    // 5,000 entries over the four sections.
    QJsonObject cache;
    const char *modules[] = {"plugins", "icons", "music", "sounds"};
    for (int m = 0; m < 4; ++m) {
        QJsonArray entries;
        for (int i = 0; i < 1250; ++i) {
            const QString name = QStringLiteral("item%1-%2").arg(m).arg(i);
            entries.append(QJsonObject{
                {QStringLiteral("title"), name},
                {QStringLiteral("fileName"), name + QStringLiteral(".sdPlugin")},
                {QStringLiteral("localFile"), QStringLiteral("/somewhere/") + name},
                {QStringLiteral("serverFile"), QStringLiteral("https://store.example/") + name},
                {QStringLiteral("device"),
                 QJsonArray{QStringLiteral("Q3"), QStringLiteral("K1")}}});
        }
        cache.insert(QLatin1String(modules[m]), entries);
    }
    QDir().mkpath(Utilities::getCorvalinthStoreCachePath());
    QFile file(Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(cache).toJson());
    file.close();

    ZRStore store;
    // The store listens on its own port, or, when that is taken, on another
    // one a moment later: the page connects once it listens.
    QWebSocket page(ZRStore::pageOrigin());
    bool connected = false;
    QElapsedTimer waited;
    waited.start();
    while (!connected && waited.elapsed() < 30000) {
        QEventLoop loop;
        QObject::connect(&page, &QWebSocket::connected, &loop, [&] {
            connected = true;
            loop.quit();
        });
        QObject::connect(&page, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2")
                           .arg(store.getServerPort())
                           .arg(store.sessionToken())));
        loop.exec();
        if (!connected) {
            page.abort();
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    if (!connected) {
        std::fprintf(stderr, "the store's server could not be reached\n");
        return 1;
    }
    const int rounds = 20;
    QList<double> hello;
    QList<double> helloCpu;
    for (int i = 0; i < rounds; ++i) {
        QEventLoop loop;
        QElapsedTimer timer;
        auto connection =
            QObject::connect(&page, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
        const double cpu = threadCpuMs();
        timer.start();
        page.sendTextMessage(QStringLiteral("{\"corvalinthStoreModule\":\"discover\","
                                            "\"corvalinthStoreEvent\":\"registerIndex\"}"));
        loop.exec();
        hello.append(timer.nsecsElapsed() / 1e6);
        helloCpu.append(threadCpuMs() - cpu);
        QObject::disconnect(connection);
    }
    QList<double> update;
    QList<double> updateCpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        ZRStoreCacheHandler::updateStoreCacheData(
            QStringLiteral("icons"), QStringLiteral("New %1").arg(i),
            QStringLiteral("new%1.sdIconPack").arg(i), QStringLiteral("/x"),
            QStringLiteral("https://store.example/x"), QStringLiteral("install"));
        update.append(timer.nsecsElapsed() / 1e6);
        updateCpu.append(threadCpuMs() - cpu);
    }
    report("hello with 5,000 store-cache entries", hello, helloCpu);
    report("store-cache update with 5,000 entries", update, updateCpu);
    std::printf("load after: %s\n", loadAverage().constData());
    return 0;
}
