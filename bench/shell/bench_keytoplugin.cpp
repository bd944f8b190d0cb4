// From a pad's key report to the plugin's keyDown frame, through the whole
// application: the fake pad's read, the device link's read thread, the main
// window, the key canvas, the slot and the plugin server, to a plugin client
// on loopback (in this process), whose frames end each wait as they arrive.
// 300 presses; the median and p99 are printed. The outside-client figure is
// bench_keypath.py.

#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "platform/systemsessionobserver.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrpluginmanager/plugincode.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

class SilentSessionObserver : public SystemSessionObserver
{
public:
    explicit SilentSessionObserver(QObject *parent) : SystemSessionObserver(parent) {}
    bool start() override { return true; }
    void allowSleep() override {}
};

} // namespace

class BenchKeyToPlugin : public QObject
{
    Q_OBJECT

private slots:
    void keyReportToKeyDown()
    {
        SystemSessionObserver::setFactoryForTesting(
            [](QObject *parent) { return new SilentSessionObserver(parent); });
        FakePadBackend world;
        world.install();
        // A model that reports releases ("Q3") draws the pressed look before
        // the action runs; CORVALINTH_BENCH_MODEL picks another.
        const QString model = qEnvironmentVariableIsSet("CORVALINTH_BENCH_MODEL")
                                  ? qEnvironmentVariable("CORVALINTH_BENCH_MODEL")
                                  : QStringLiteral("Q3");
        Utilities::saveCurrentDevice(model);
        std::shared_ptr<FakePad> pad = world.plug(model);
        auto window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(window->getUsbManager()->isHidDeviceOpen(), 20000);

        // A user plugin with one action, running under a registration UUID.
        const QString folder = Utilities::getCorvalinthPluginsPath() + "/com.bench.key.sdPlugin";
        QVERIFY(QDir().mkpath(folder));
        QFile manifest(folder + "/manifest.json");
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.write(
            QJsonDocument(
                QJsonObject{{"Name", "Bench"},
                            {"CodePath", "plugin"},
                            {"Actions", QJsonArray{QJsonObject{{"UUID", "com.bench.key.action"},
                                                               {"Name", "Key"}}}}})
                .toJson());
        manifest.close();
        ZRPluginManager *plugins = ZRPluginManager::instance();
        QVERIFY(!plugins->addThirdPartyPlugin(folder).first.isEmpty());
        PluginCode code;
        code.uuid = plugins->getPluginUUID();
        code.name = QStringLiteral("com.bench.key.sdPlugin");
        code.path = folder;
        code.codePath = folder + "/plugin";
        QVERIFY(plugins->setPluginCode(code.uuid, code));

        QWebSocket client;
        QElapsedTimer clock;
        qint64 keyDownAt = -1;
        int keyUps = 0;
        // The waits below end on the frame itself: a loop that polls in
        // sleeps would add its own period to every figure.
        QEventLoop waiting;
        connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
            const QString event =
                QJsonDocument::fromJson(text.toUtf8()).object().value("event").toString();
            if (event == QLatin1String("keyDown"))
                keyDownAt = clock.nsecsElapsed();
            else if (event == QLatin1String("keyUp"))
                ++keyUps;
            waiting.quit();
        });
        const auto waitFor = [&waiting](const std::function<bool()> &done) {
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &waiting, &QEventLoop::quit);
            limit.start(5000);
            while (!done() && limit.isActive())
                waiting.exec();
            return done();
        };
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1")
                             .arg(ZRWebSocketServer::instance()->getServerPort())));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::ConnectedState, 10000);
        client.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"event", "registerPlugin"}, {"uuid", code.uuid}})
                .toJson(QJsonDocument::Compact)));
        QTest::qWait(300);

        // Every key shown is bound to the plugin's action.
        int id = 0;
        for (ZRActionCanvasLabel *slot :
             window->keyCanvas()->getCurrentDisplayActionCanvasLabel()) {
            ActionData action;
            action.UUID = QStringLiteral("com.bench.key.action");
            action.Name = QStringLiteral("Key");
            action.ActionID = QStringLiteral("BENCH-KEY-%1").arg(++id);
            action.Coordinates = slot->getActionData().Coordinates;
            slot->setActionData(action);
        }

        std::vector<double> latencies;
        const int presses = 300;
        for (int i = 0; i < presses; ++i) {
            keyDownAt = -1;
            const int upsBefore = keyUps;
            clock.start();
            pad->pressKey(1);
            QVERIFY(waitFor([&] { return keyDownAt >= 0; }));
            latencies.push_back(keyDownAt / 1e6);
            pad->releaseKey(1);
            QVERIFY(waitFor([&] { return keyUps > upsBefore; }));
        }
        std::sort(latencies.begin(), latencies.end());
        qInfo("%s: pad key report to plugin keyDown (%d presses): median %.3f ms, p99 %.3f ms, max "
              "%.3f ms",
              qPrintable(model), presses, latencies[latencies.size() / 2],
              latencies[static_cast<size_t>(latencies.size() * 0.99)], latencies.back());
        client.close();
        window.reset();
        SystemSessionObserver::setFactoryForTesting({});
        FakePadBackend::uninstall();
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    BenchKeyToPlugin bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_keytoplugin.moc"
