// The store's answer to the page's hello (registerIndex) and one store-cache
// update, both with a store cache of 5,000 entries, as the page and the store
// meet them: the hello is timed from the page's frame to the reply.
#include "corvalinthstore/zrstore.h"
#include "utilities/utilities.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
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
    QWebSocket page(ZRStore::pageOrigin());
    page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2")
                       .arg(store.getServerPort())
                       .arg(store.sessionToken())));
    {
        QEventLoop loop;
        QObject::connect(&page, &QWebSocket::connected, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int rounds = 20;
    QList<double> hello;
    for (int i = 0; i < rounds; ++i) {
        QEventLoop loop;
        QElapsedTimer timer;
        auto connection =
            QObject::connect(&page, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
        timer.start();
        page.sendTextMessage(QStringLiteral("{\"corvalinthStoreModule\":\"discover\","
                                            "\"corvalinthStoreEvent\":\"registerIndex\"}"));
        loop.exec();
        hello.append(timer.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
    }
    QList<double> update;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        ZRStoreCacheHandler::updateStoreCacheData(
            QStringLiteral("icons"), QStringLiteral("New %1").arg(i),
            QStringLiteral("new%1.sdIconPack").arg(i), QStringLiteral("/x"),
            QStringLiteral("https://store.example/x"), QStringLiteral("install"));
        update.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(hello.begin(), hello.end());
    std::sort(update.begin(), update.end());
    std::printf("hello with 5,000 store-cache entries: median %.1f ms, worst %.1f ms (%d rounds)\n",
                hello.at(rounds / 2), hello.last(), rounds);
    std::printf(
        "store-cache update with 5,000 entries: median %.1f ms, worst %.1f ms (%d rounds)\n",
        update.at(rounds / 2), update.last(), rounds);
    return 0;
}
