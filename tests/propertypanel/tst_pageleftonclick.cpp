#include "../plugins/cataloguefixture.h"
#include "../plugins/pluginclientprocess.h"
#include "fakepadmainwindow.h"
#include "mainwindowenvironment.h"
#include "testmain.h"

#include "corvalinth/corvalinth.h"
#include "platform/recordingplatform.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "webengineview/webenginestart.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <tuple>

// The main window on the fake pad with two plugins that the application
// starts itself (the plugin test client behind a small program), each
// declaring an action with an inspector page. Keys are clicked in the canvas
// as a user clicks them; each plugin records what it is told about the pages
// of its keys.
class TestInspectorClicks : public QObject
{
    Q_OBJECT

    struct PagePlugin
    {
        QString folder;
        QString action;
    };

    // The keys of the canvas the test clicks (pad key numbers).
    enum Key : int {
        FirstKey = 1,       // plugin A's action
        OtherPluginKey = 2, // plugin B's action
        SiblingKey = 3,     // plugin A's action again
        EmptyKey = 4,
        BuiltInKey = 5, // a built-in action with a form of its own
        DeletedKey = 6, // plugin A's action, deleted with the Delete key
    };

    RecordingPlatform m_platform;
    FakePadMainWindow m_app;
    // Holds the default port, so that this process's server listens on a
    // port of its own.
    QTcpServer m_portBlocker;
    PagePlugin m_a;
    PagePlugin m_b;
    QString m_device;
    int m_pluginConnections = 0;

    // A user plugin whose program is the plugin test client, recording the
    // frames it receives in its folder; its action has an inspector page.
    static PagePlugin installPagePlugin(const QString &id)
    {
        PagePlugin plugin;
        plugin.action = id + QStringLiteral(".action");
        const QJsonObject manifest{
            {"Name", id},
            {"Version", "1.0"},
            {"CodePath", "plugin.sh"},
            {"Actions",
             QJsonArray{QJsonObject{{"UUID", plugin.action},
                                    {"Name", id},
                                    {"PropertyInspectorPath", "pi.html"},
                                    {"States", QJsonArray{QJsonObject{{"Image", ""}}}}}}}};
        plugin.folder = CatalogueFixture::writePlugin(CatalogueFixture::userRoot(),
                                                      id + QStringLiteral(".sdPlugin"), manifest);
        if (plugin.folder.isEmpty())
            return {};
        const QString program = plugin.folder + QStringLiteral("/plugin.sh");
        const QString page = TestEnv::sourceDir() +
                             "/tests/propertypanel/fixtures/com.tests.panelpage.sdPlugin/pi.html";
        if (!TestEnv::writeFile(program, "#!/bin/sh\nexec \"$CORVALINTH_TESTCLIENT\" \"$@\" "
                                         "-record received.jsonl\n") ||
            !QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner) ||
            !QFile::copy(page, plugin.folder + QStringLiteral("/pi.html")))
            return {};
        return plugin;
    }

    // The frames of one event for one key context that the plugin received.
    static QList<QJsonObject> received(const PagePlugin &plugin, const QString &event,
                                       const QString &context = QString())
    {
        QList<QJsonObject> frames;
        QFile file(plugin.folder + QStringLiteral("/received.jsonl"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return frames;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject frame = QJsonDocument::fromJson(line).object();
            if (frame.value("event").toString() == event &&
                (context.isEmpty() || frame.value("context").toString() == context))
                frames.append(frame);
        }
        return frames;
    }

    static int count(const PagePlugin &plugin, const QString &event, const QString &context)
    {
        return int(received(plugin, event, context).size());
    }

    // The count once it has reached the expected one, or after a generous
    // ceiling.
    static int countOnceReached(const PagePlugin &plugin, const QString &event,
                                const QString &context, int expected)
    {
        std::ignore =
            QTest::qWaitFor([&] { return count(plugin, event, context) >= expected; }, 30000);
        return count(plugin, event, context);
    }

    // Where the frame last landed among those the plugin received (-1 when
    // it never did).
    static qsizetype lastPosition(const PagePlugin &plugin, const QJsonObject &frame)
    {
        QFile file(plugin.folder + QStringLiteral("/received.jsonl"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return -1;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (QJsonDocument::fromJson(lines.at(i)).object() == frame)
                return i;
        }
        return -1;
    }

    QJsonObject pageEvent(const char *event, const PagePlugin &plugin, const QString &context) const
    {
        return {{"event", QLatin1String(event)},
                {"action", plugin.action},
                {"context", context},
                {"device", m_device}};
    }

    ZRActionCanvasLabel *slot(int key) const { return m_app.slotOfPadKey(key); }

    static QString contextOf(ZRActionCanvasLabel *slot)
    {
        return slot ? slot->getContext() : QString();
    }

    // Waits until the server holds the plugins' connections and that of
    // the page shown, when one is: every other page's connection is gone.
    bool serverHolds(bool page) const
    {
        const int connections = m_pluginConnections + (page ? 1 : 0);
        return QTest::qWaitFor(
            [connections] {
                return ZRWebSocketServer::instance()->connectionCount() == connections;
            },
            30000);
    }

    // Clicks the key's slot in the canvas, as a user does.
    bool click(int key) const
    {
        ZRActionCanvasLabel *target = slot(key);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test script runs the tests under Xvfb)");
        QVERIFY(m_portBlocker.listen(QHostAddress::LocalHost, ZRWebSocketServer::DefaultPort) ||
                m_portBlocker.serverError() == QAbstractSocket::AddressInUseError);
        qputenv("CORVALINTH_TESTCLIENT", PluginClientProcess::program().toLocal8Bit());
        m_a = installPagePlugin(QStringLiteral("com.tests.clicka"));
        m_b = installPagePlugin(QStringLiteral("com.tests.clickb"));
        QVERIFY(!m_a.folder.isEmpty() && !m_b.folder.isEmpty());

        MainWindowEnvironment::prepare(&m_platform);
        m_app.open();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), 30000);
        m_app.window->move(20, 20);
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get(), 30000));

        // Both plugins started by the application and registered.
        ZRPluginManager *plugins = ZRPluginManager::instance();
        for (const PagePlugin *plugin : {&m_a, &m_b}) {
            QTRY_VERIFY_WITH_TIMEOUT(plugins->getPluginCode(QString(), plugin->folder).isConnected,
                                     30000);
        }
        m_pluginConnections = ZRWebSocketServer::instance()->connectionCount();
        QVERIFY(m_pluginConnections >= 2);
        m_device = Utilities::getDeviceUUID(Utilities::getCurrentDevice());
        QVERIFY(!m_device.isEmpty());

        QVERIFY(m_app.putAction(FirstKey, m_a.action, "A"));
        QVERIFY(m_app.putAction(OtherPluginKey, m_b.action, "B"));
        QVERIFY(m_app.putAction(SiblingKey, m_a.action, "A again"));
        QVERIFY(slot(EmptyKey) && !slot(EmptyKey)->haveAction());
        QVERIFY(m_app.putAction(BuiltInKey, "com.vostrel.corvalinth.system.website", "Website"));
        QVERIFY(m_app.putAction(DeletedKey, m_a.action, "A to delete"));
        Utilities::setShowQueryDeleteActionDialogFlag(false);
    }

    void cleanupTestCase()
    {
        if (!m_app.window)
            return;
        ZRPluginManager::instance()->stopAllPlugins();
        m_app.close();
        MainWindowEnvironment::restore();
    }

    // A key of plugin A with a page is clicked, then the page goes: another
    // key is clicked, or the key's action is deleted. Plugin A is told once
    // that the page went, with the key's action, context and device, before
    // a page of the next key appears; leaving the next key's page for the
    // first key tells that one's plugin too.
    void leavingAPageTellsItsPlugin_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("next"); // the key clicked next; 0: the action deleted
        QTest::newRow("another plugin's key") << int(FirstKey) << int(OtherPluginKey);
        QTest::newRow("the same plugin's other key") << int(FirstKey) << int(SiblingKey);
        QTest::newRow("an empty key") << int(FirstKey) << int(EmptyKey);
        QTest::newRow("a built-in key") << int(FirstKey) << int(BuiltInKey);
        QTest::newRow("its action deleted") << int(DeletedKey) << 0;
    }

    void leavingAPageTellsItsPlugin()
    {
        QFETCH(int, from);
        QFETCH(int, next);
        const QString shownContext = contextOf(slot(from));
        const QString firstContext = contextOf(slot(FirstKey));
        QVERIFY(!shownContext.isEmpty() && !firstContext.isEmpty());
        const PagePlugin *nextPlugin = next == OtherPluginKey ? &m_b
                                       : next == SiblingKey   ? &m_a
                                                              : nullptr;
        const QString nextContext = next ? contextOf(slot(next)) : QString();
        const QString appeared = QStringLiteral("propertyInspectorDidAppear");
        const QString went = QStringLiteral("propertyInspectorDidDisappear");

        // Nothing selected to begin with: the empty key.
        QVERIFY(click(EmptyKey));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.window->propertyInspector()->displayState(), 1, 30000);
        QVERIFY(serverHolds(false));

        const int appearedBefore = count(m_a, appeared, shownContext);
        QVERIFY(click(from));
        QCOMPARE(countOnceReached(m_a, appeared, shownContext, appearedBefore + 1),
                 appearedBefore + 1);
        QVERIFY(serverHolds(true));

        const int wentBefore = count(m_a, went, shownContext);
        const int nextAppearedBefore = nextPlugin ? count(*nextPlugin, appeared, nextContext) : 0;
        if (next) {
            QVERIFY(click(next));
        } else {
            QTest::keyClick(slot(from), Qt::Key_Delete);
            QTRY_VERIFY_WITH_TIMEOUT(!slot(from)->haveAction(), 30000);
        }
        QCOMPARE(countOnceReached(m_a, went, shownContext, wentBefore + 1), wentBefore + 1);
        const QJsonObject gone = pageEvent("propertyInspectorDidDisappear", m_a, shownContext);
        QCOMPARE(received(m_a, went, shownContext).last(), gone);
        if (nextPlugin) {
            QCOMPARE(countOnceReached(*nextPlugin, appeared, nextContext, nextAppearedBefore + 1),
                     nextAppearedBefore + 1);
            const QJsonObject shown =
                pageEvent("propertyInspectorDidAppear", *nextPlugin, nextContext);
            QCOMPARE(received(*nextPlugin, appeared, nextContext).last(), shown);
            if (nextPlugin == &m_a)
                QVERIFY(lastPosition(m_a, gone) < lastPosition(m_a, shown));
        }
        // The page that went has been let go by the server.
        QVERIFY(serverHolds(nextPlugin != nullptr));

        // To the first key: whatever the application still had to say about
        // the page that went reached plugin A before this appearance.
        const int firstAppearedBefore = count(m_a, appeared, firstContext);
        const int nextWentBefore = nextPlugin ? count(*nextPlugin, went, nextContext) : 0;
        QVERIFY(click(FirstKey));
        QCOMPARE(countOnceReached(m_a, appeared, firstContext, firstAppearedBefore + 1),
                 firstAppearedBefore + 1);
        QCOMPARE(count(m_a, went, shownContext), wentBefore + 1);
        if (nextPlugin) {
            QCOMPARE(countOnceReached(*nextPlugin, went, nextContext, nextWentBefore + 1),
                     nextWentBefore + 1);
            QCOMPARE(received(*nextPlugin, went, nextContext).last(),
                     pageEvent("propertyInspectorDidDisappear", *nextPlugin, nextContext));
        }
    }
};

// Like CORVALINTH_TEST_MAIN, with the web views' shared context put off as
// the application's main does.
int main(int argc, char *argv[])
{
    TestEnv::isolateHome();
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    TestEnv::limitQtThreadPool();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    TestInspectorClicks tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_pageleftonclick.moc"
