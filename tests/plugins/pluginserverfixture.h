#pragma once

// Shared set-up of the plugin server tests: the real server on loopback, the
// plugin manager with plugin folders made from small manifests, the fake pad
// behind the USB manager, the recording platform, and the plugin test client
// run as a separate process.

#include "cataloguefixture.h"
#include "doubles/fakepadbackend.h"
#include "pluginclientprocess.h"
#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "testmain.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrpluginmanager/monitorapplicationstool.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>
#include <QtTest/QtTest>

#include <memory>

// Every signal of the server, in the order emitted, with its arguments.
class ServerSignalLog : public QObject
{
public:
    struct Emission
    {
        QString name;
        QVariantList args;
    };

    explicit ServerSignalLog(ZRWebSocketServer *server)
    {
        using S = ZRWebSocketServer;
        connect(server, &S::sigRegisterPlugin, this,
                [this](const QString &c) { add("sigRegisterPlugin", {c}); });
        connect(server, &S::sigRegisterPropertyInspector, this,
                [this](const QString &c) { add("sigRegisterPropertyInspector", {c}); });
        connect(server, &S::sigPropertyInspectorDidDisappear, this,
                [this](const QString &c) { add("sigPropertyInspectorDidDisappear", {c}); });
        connect(server, &S::sigSetTitle, this,
                [this](const QString &c, const QString &t, int target, int state) {
                    add("sigSetTitle", {c, t, target, state});
                });
        connect(server, &S::sigSetImage, this,
                [this](const QString &c, const QString &i, int target, int state) {
                    add("sigSetImage", {c, i, target, state});
                });
        connect(server, &S::sigShowAlert, this,
                [this](const QString &c) { add("sigShowAlert", {c}); });
        connect(server, &S::sigShowOk, this, [this](const QString &c) { add("sigShowOk", {c}); });
        connect(server, &S::sigGetSettings, this,
                [this](const QString &c) { add("sigGetSettings", {c}); });
        connect(server, &S::sigSetSettings, this,
                [this](QWebSocket *s, const QString &c, const QJsonObject &p) {
                    add("sigSetSettings", {s != nullptr, c, p});
                });
        connect(server, &S::sigGetGlobalSettings, this,
                [this](const QString &c) { add("sigGetGlobalSettings", {c}); });
        connect(server, &S::sigSetGlobalSettings, this,
                [this](QWebSocket *s, const QString &c, const QJsonObject &p) {
                    add("sigSetGlobalSettings", {s != nullptr, c, p});
                });
        connect(server, &S::sigSetState, this, [this](const QString &c, int s) {
            add("sigSetState", {c, s});
        });
        connect(server, &S::sigSwitchToProfile, this,
                [this](const QString &c, const QString &a, const QString &d, const QString &p) {
                    add("sigSwitchToProfile", {c, a, d, p});
                });
        connect(server, &S::sigSendToPropertyInspector, this,
                [this](const QString &c, const QString &m, const QString &a) {
                    add("sigSendToPropertyInspector", {c, m, a});
                });
        connect(server, &S::sigSendToPlugin, this,
                [this](const QString &c, const QString &m, const QString &a, const QJsonObject &p) {
                    add("sigSendToPlugin", {c, m, a, p});
                });
        connect(server, &S::sigPrintLog, this,
                [this](const QString &m) { add("sigPrintLog", {m}); });
    }

    QList<Emission> emissions;

    // Waits for the log line a sentinel frame gives; the emissions before it
    // (the sentinel's own left out) are handed back and the log is cleared.
    bool takeUntilSentinel(const QString &sentinel, QList<Emission> *before, int timeoutMs = 30000)
    {
        const auto index = [&] {
            for (int i = 0; i < emissions.size(); ++i) {
                if (emissions.at(i).name == QLatin1String("sigPrintLog") &&
                    emissions.at(i).args.value(0).toString() == sentinel)
                    return i;
            }
            return -1;
        };
        if (!QTest::qWaitFor([&] { return index() >= 0; }, timeoutMs))
            return false;
        const int at = index();
        *before = emissions.mid(0, at);
        emissions.clear();
        return true;
    }

private:
    void add(const char *name, const QVariantList &args)
    {
        emissions.append({QLatin1String(name), args});
    }
};

class PluginServerFixture
{
public:
    static constexpr const char *Model = "Corvalinth[K15V2]";

    // Call in initTestCase. The default port is held while the server starts,
    // so every test process serves on a port of its own.
    bool setUp()
    {
        Platform::setInstance(&platform);
        world = std::make_unique<FakePadBackend>();
        world->install();
        Timings::setForTesting(Timings::VersionQueryPause, 20);
        Timings::setForTesting(Timings::ReadTimeout, 200);
        Utilities::saveCurrentDevice(QLatin1String(Model));
        Utilities::initDeviceUUID();

        // One built-in plugin of the test's own.
        builtInRoot = TestEnv::homePath() + QStringLiteral("/builtin-plugins");
        if (CatalogueFixture::writePlugin(
                builtInRoot, QStringLiteral("com.vostrel.corvalinth.system.hotkey.sdPlugin"),
                CatalogueFixture::manifest({QStringLiteral("com.tests.builtin.action")}))
                .isEmpty())
            return false;
        ZRPluginManager::setPrivatePluginsRootForTesting(builtInRoot);
        std::ignore = ZRPluginManager::instance()->getPrivatePluginsData();

        blockedDefaultPort =
            blocker.listen(QHostAddress::LocalHost, ZRWebSocketServer::DefaultPort);
        server = ZRWebSocketServer::instance();
        listeningAtOnce = server->isListening();
        if (!QTest::qWaitFor([this] { return server->isListening(); }, 20000))
            return false;
        port = server->getServerPort();
        return true;
    }

    // Call in cleanupTestCase.
    void tearDown()
    {
        MonitorApplicationsTool::release();
        ZRWebSocketServer::release();
        CatalogueFixture::dropManager();
        if (UsbManager *usb = UsbManager::instance()) {
            usb->closeHidDevice();
            UsbManager::release();
        }
        FakePadBackend::uninstall();
        world.reset();
        Platform::setInstance(nullptr);
        Timings::resetForTesting();
    }

    // Plugs a pad of the model and opens it; its records are then cleared.
    bool openPad()
    {
        UsbManager *usb = UsbManager::instance();
        if (usb->isHidDeviceOpen())
            return true;
        pad = world->plug(QLatin1String(Model));
        pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
        usb->setUsbDevice(QLatin1String(Model));
        if (!usb->openHidDevice(QLatin1String(Model)))
            return false;
        if (!pad->waitForMessage([](const PadMessage &m) { return m.tag == QLatin1String("DIS"); },
                                 15000))
            return false;
        if (!QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000))
            return false;
        QTest::qWait(50);
        pad->clearRecords();
        return true;
    }

    struct Plugin
    {
        QString name; // folder name
        QString path;
        QString uuid; // registration UUID
    };

    // A user plugin folder declaring the actions, catalogued and started (a
    // running-plugin record under a newly issued registration UUID).
    Plugin addPlugin(const QString &id, const QJsonArray &actions, const QJsonObject &extra = {})
    {
        QJsonObject manifestObject = extra;
        manifestObject.insert(QStringLiteral("Actions"), actions);
        manifestObject.insert(QStringLiteral("Name"), id);
        manifestObject.insert(QStringLiteral("CodePath"), QStringLiteral("plugin"));
        Plugin plugin;
        plugin.name = id + QStringLiteral(".sdPlugin");
        plugin.path = CatalogueFixture::writePlugin(CatalogueFixture::userRoot(), plugin.name,
                                                    manifestObject);
        ZRPluginManager *manager = ZRPluginManager::instance();
        if (plugin.path.isEmpty() || manager->addThirdPartyPlugin(plugin.path).first.isEmpty())
            return {};
        plugin.uuid = startRecord(plugin);
        return plugin;
    }

    // A new running-plugin record for a catalogued plugin (as a restart makes).
    QString startRecord(const Plugin &plugin)
    {
        ZRPluginManager *manager = ZRPluginManager::instance();
        PluginCode code;
        code.uuid = manager->getPluginUUID();
        code.name = plugin.name;
        code.path = plugin.path;
        code.codePath = QDir::toNativeSeparators(plugin.path + QStringLiteral("/plugin"));
        if (!manager->setPluginCode(code.uuid, code))
            return {};
        return code.uuid;
    }

    static QJsonObject action(const QString &uuid, const QJsonObject &extra = {})
    {
        QJsonObject object = extra;
        object.insert(QStringLiteral("UUID"), uuid);
        object.insert(QStringLiteral("Name"), uuid);
        return object;
    }

    // Starts the client under the UUID and waits until the server has bound it.
    bool registerClient(PluginClientProcess &client, const QString &uuid,
                        const QString &event = QStringLiteral("registerPlugin"))
    {
        const bool inspector = event == QLatin1String("registerPropertyInspector");
        QSignalSpy spy(server, inspector ? &ZRWebSocketServer::sigRegisterPropertyInspector
                                         : &ZRWebSocketServer::sigRegisterPlugin);
        if (!client.start(port, uuid, event))
            return false;
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : std::as_const(spy)) {
                    if (args.value(0).toString() == uuid)
                        return true;
                }
                return false;
            },
            20000);
    }

    // A new property-inspector registration UUID.
    static QString issueInspectorUUID()
    {
        return ZRPluginManager::instance()->getPropertyInspectorUUID();
    }

    RecordingPlatform platform;
    std::unique_ptr<FakePadBackend> world;
    std::shared_ptr<FakePad> pad;
    QTcpServer blocker;
    bool blockedDefaultPort = false;
    // The server listened as soon as it was made (on a fallback port when the
    // default one was taken), before any plugin could be told its port.
    bool listeningAtOnce = false;
    QString builtInRoot;
    ZRWebSocketServer *server = nullptr;
    quint16 port = 0;
};
