/*
 * Puts hand-made records into the plugin manager, attaches loopback connections and child
 * processes to them, and checks what lookups, bindings and removals return. init() takes a manager
 * from the fixture before each test function and data row, and the tests count on its table
 * starting empty, so short keys such as A can recur. Records come back as copies, so a test reads
 * again after a change. Processes and sockets the manager is to destroy are heap objects watched
 * through QPointer, while a process on the stack must leave the table before its test returns.
 */
#include "cataloguefixture.h"
#include "loopbacksockets.h"

#include "zrpluginmanager/monitorapplicationstool.h"

#include <QProcess>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include <signal.h>

// The running-plugin table: issued registration UUIDs, binding a registering
// connection, the lookups, and ending records with their programs and sockets.
class TestCatalogueTable : public QObject
{
    Q_OBJECT

private:
    // Not owned here. Dropping the manager destroys the object, so this pointer dangles until it
    // is assigned again, as the release test does.
    ZRPluginManager *manager = nullptr;

    // Fills in the four text fields and leaves the rest at their defaults: id -1, null socket,
    // process and view, flags false. Tests add just the field they are about.
    PluginCode record(const QString &uuid, const QString &name, const QString &codePath)
    {
        PluginCode code;
        code.uuid = uuid;
        code.name = name;
        // Cuts the last segment from the text, and the file need not exist: "/p/a.sdPlugin/bin"
        // gives "/p/a.sdPlugin", but "/p/com.a.sdPlugin/bin/a" gives "/p/com.a.sdPlugin/bin",
        // which is below the plugin folder.
        code.path = QFileInfo(codePath).absolutePath();
        code.codePath = codePath;
        return code;
    }

private slots:
    // Qt Test calls this before each data row too, so the rows of a data-driven test do not share
    // records.
    void init() { manager = CatalogueFixture::freshManager(QString()); }
    void cleanupTestCase() { CatalogueFixture::dropManager(); }

    void issuedUUIDsAreFreshAndRecorded()
    {
        // Anchored at both ends, so a longer text that merely contains 32 such characters does not
        // pass.
        const QRegularExpression form(QStringLiteral("^[A-Z0-9]{32}$"));
        QSet<QString> seen;
        for (int i = 0; i < 500; ++i) {
            const QString uuid = manager->getPluginUUID();
            QVERIFY2(form.match(uuid).hasMatch(), qPrintable(uuid));
            // A UUID counts as issued from the moment it is handed out, before any record exists
            // under it.
            QVERIFY(manager->isIssuedPluginUUID(uuid));
            seen.insert(uuid);
        }
        // The set drops duplicates, so one repeated UUID among the 500 would leave 499 here.
        QCOMPARE(seen.size(), 500);
        QVERIFY(!manager->isIssuedPluginUUID(QString()));
        QVERIFY(!manager->isIssuedPluginUUID(QStringLiteral("NEVERISSUED")));
        // Exact text: the lower-case form of an issued UUID is another UUID.
        QVERIFY(!manager->isIssuedPluginUUID(seen.begin()->toLower()));
        // A UUID retired before it got a record cannot be used any more.
        const QString discarded = manager->getPluginUUID();
        manager->retireIssuedPluginUUID(discarded);
        QVERIFY(!manager->isIssuedPluginUUID(discarded));
    }

    void storesAndCopiesRecords()
    {
        // An empty key is refused, and the check after it shows that nothing was stored under it.
        QVERIFY(!manager->setPluginCode(QString(), PluginCode()));
        QVERIFY(manager->getAllPluginCode().isEmpty());

        PluginCode first = record(QStringLiteral("A"), QStringLiteral("a.sdPlugin"),
                                  QStringLiteral("/p/a.sdPlugin/bin"));
        QVERIFY(manager->setPluginCode(QStringLiteral("A"), first));
        // Taken before the record is replaced, to show later that a returned table does not follow
        // changes in the manager.
        const QHash<QString, PluginCode> before = manager->getAllPluginCode();
        first.name = QStringLiteral("changed.sdPlugin");
        // Storing under a key in use replaces the record; the key list further down still holds a
        // single A.
        QVERIFY(manager->setPluginCode(QStringLiteral("A"), first));
        QCOMPARE(manager->getPluginCode(QStringLiteral("A")).name,
                 QStringLiteral("changed.sdPlugin"));
        // A copy taken earlier keeps what it saw.
        QCOMPARE(before.value(QStringLiteral("A")).name, QStringLiteral("a.sdPlugin"));
        QCOMPARE(manager->getAllRegisterUUID(), QList<QString>{QStringLiteral("A")});
        // An unknown key gives an empty record, so callers test isEmpty() and need no separate
        // found flag.
        QVERIFY(manager->getPluginCode(QStringLiteral("B")).isEmpty());
    }

    void lookupsByFieldFindTheirRecordOnly()
    {
        LoopbackSockets sockets;
        QVERIFY(sockets.isListening());
        QWebSocket *socket = sockets.connect();
        QVERIFY(socket);
        // Not started: the lookup compares the pointer, so the address of an idle process is
        // enough.
        QProcess process;

        PluginCode code = record(QStringLiteral("A"), QStringLiteral("a.sdPlugin"),
                                 QStringLiteral("/p/a.sdPlugin/bin"));
        code.id = 7;
        code.socket = socket;
        code.process = &process;
        QVERIFY(manager->setPluginCode(QStringLiteral("A"), code));
        // B keeps the default id and null pointers. Without it the checks for -1 and null below
        // would pass merely because no record held such values.
        QVERIFY(manager->setPluginCode(QStringLiteral("B"),
                                       record(QStringLiteral("B"), QStringLiteral("b.sdPlugin"),
                                              QStringLiteral("/p/b.sdPlugin/bin"))));

        // The argument's type chooses the field that is searched: an integer the id, a pointer the
        // socket, process or view, and a text the key.
        QCOMPARE(manager->getPluginCode(7).uuid, QStringLiteral("A"));
        QCOMPARE(manager->getPluginCode(socket).uuid, QStringLiteral("A"));
        QCOMPARE(manager->getPluginCode(&process).uuid, QStringLiteral("A"));
        // Null pointers and -1 never match, although record B holds them.
        QVERIFY(manager->getPluginCode(-1).isEmpty());
        // The cast is needed to choose an overload, since a bare nullptr fits several pointer
        // types.
        QVERIFY(manager->getPluginCode(static_cast<QWebSocket *>(nullptr)).isEmpty());
        QVERIFY(manager->getPluginCode(static_cast<QProcess *>(nullptr)).isEmpty());
        QVERIFY(manager->getPluginCode(static_cast<ZRWebView *>(nullptr)).isEmpty());
        QVERIFY(manager->getPluginCode(8).isEmpty());
        // The stack-owned process must not be deleted by the manager.
        QVERIFY(manager->setPluginCode(QStringLiteral("A"), PluginCode()));
    }

    // Name and path are the two arguments of the lookup. Expected is the UUID of the record found,
    // empty when nothing may match.
    void lookupByPluginFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder path")
            << QString() << QStringLiteral("/p/com.a.sdPlugin") << QStringLiteral("A");
        // A trailing separator must make no difference to the folder that is meant.
        QTest::newRow("folder path with separator")
            << QString() << QStringLiteral("/p/com.a.sdPlugin/") << QStringLiteral("A");
        QTest::newRow("sibling with the same beginning")
            << QString() << QStringLiteral("/p/com.a.sdPlugin2.sdPlugin") << QStringLiteral("S");
        // With both given, the path is the root and the name the folder in it: "/p" and
        // "com.a.sdPlugin" mean "/p/com.a.sdPlugin".
        QTest::newRow("name under root")
            << QStringLiteral("com.a.sdPlugin") << QStringLiteral("/p") << QStringLiteral("A");
        // A name without a path is looked for in the user plugin folder, where record U has its
        // code file.
        QTest::newRow("name under user root")
            << QStringLiteral("com.u.sdPlugin") << QString() << QStringLiteral("U");
        // Folder names are compared with their case, so this finds nothing although A differs from
        // it in case alone.
        QTest::newRow("other case")
            << QString() << QStringLiteral("/p/COM.A.sdPlugin") << QString();
        // Two empty arguments must not act as a prefix that fits whichever record comes first.
        QTest::newRow("nothing") << QString() << QString() << QString();
    }

    // The same three records are stored for each row; the row chooses just the question. The code
    // files of A and S lie in a bin folder and that of U directly in its plugin folder, so both
    // depths are covered.
    void lookupByPluginFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QVERIFY(manager->setPluginCode(QStringLiteral("A"),
                                       record(QStringLiteral("A"), QStringLiteral("com.a.sdPlugin"),
                                              QStringLiteral("/p/com.a.sdPlugin/bin/a"))));
        // A sibling whose name begins with the other's full name: a bare
        // prefix test would hand the first plugin's events to it, or back.
        QVERIFY(manager->setPluginCode(
            QStringLiteral("S"),
            record(QStringLiteral("S"), QStringLiteral("com.a.sdPlugin2.sdPlugin"),
                   QStringLiteral("/p/com.a.sdPlugin2.sdPlugin/bin/s"))));
        const QString userCode = CatalogueFixture::userRoot() + QStringLiteral("/com.u.sdPlugin/u");
        QVERIFY(manager->setPluginCode(
            QStringLiteral("U"),
            record(QStringLiteral("U"), QStringLiteral("com.u.sdPlugin"), userCode)));
        // When nothing matches, the returned record is empty and so is its uuid, which is what the
        // rows with an empty expectation compare.
        QCOMPARE(manager->getPluginCode(name, path).uuid, expected);
    }

    void bindsOnlyIssuedUUIDs()
    {
        LoopbackSockets sockets;
        QWebSocket *socket = sockets.connect();
        QVERIFY(socket);

        // bindPluginWebSocket tells why it refused, whereas setPluginWebSocket, used further down,
        // gives a plain yes or no.
        QCOMPARE(manager->bindPluginWebSocket(QStringLiteral("NEVERISSUED"), socket),
                 ZRPluginManager::BindResult::NotIssued);
        QCOMPARE(manager->bindPluginWebSocket(QString(), socket),
                 ZRPluginManager::BindResult::NotIssued);
        // A refused binding must leave no record behind, or unknown UUIDs could fill the table.
        QVERIFY(manager->getAllPluginCode().isEmpty());

        // An inspector page: issued, no record yet; the binding makes one
        // holding only the socket and the connected flag.
        const QString inspector = manager->getPluginUUID();
        QVERIFY(manager->setPluginWebSocket(inspector, socket));
        const PluginCode bound = manager->getPluginCode(inspector);
        QCOMPARE(bound.socket, socket);
        QVERIFY(bound.isConnected);
        // The uuid field stays empty although the record is stored under that UUID. Code that
        // needs the key of such a record cannot take it from the field.
        QVERIFY(bound.uuid.isEmpty() && bound.name.isEmpty() && !bound.process && bound.id == -1 &&
                !bound.isPropertyInspector && !bound.isLoaded);
        // The same connection registering again stays bound.
        QCOMPARE(manager->bindPluginWebSocket(inspector, socket),
                 ZRPluginManager::BindResult::Bound);
    }

    // Walks one UUID through three connections: the first is bound, the second is refused and
    // later accepted, and the third replaces a second that has closed.
    void secondConnectionIsRefusedWhileTheFirstIsOpen()
    {
        LoopbackSockets sockets;
        QWebSocket *first = sockets.connect();
        QWebSocket *second = sockets.connect();
        QWebSocket *third = sockets.connect();
        QVERIFY(first && second && third);

        const QString uuid = manager->getPluginUUID();
        PluginCode code =
            record(uuid, QStringLiteral("com.a.sdPlugin"), QStringLiteral("/p/com.a.sdPlugin/a"));
        // Stored before any binding, so the later checks can show that changing connections keeps
        // the name.
        QVERIFY(manager->setPluginCode(uuid, code));
        QCOMPARE(manager->bindPluginWebSocket(uuid, first), ZRPluginManager::BindResult::Bound);
        QCOMPARE(manager->bindPluginWebSocket(uuid, second),
                 ZRPluginManager::BindResult::AlreadyBound);
        // The refusal must also leave the holder in place; otherwise a newcomer could cut off the
        // running plugin.
        QCOMPARE(manager->getPluginCode(uuid).socket, first);

        // Asleep: the first connection closes and its record keeps no socket;
        // the plugin registers again after the wake on a new connection.
        QVERIFY(sockets.closeClientOf(first));
        // Replaces the first connection by null in the record that holds it. Just the socket
        // changes: the connected flag stays set, as checked below.
        QVERIFY(manager->updatePluginCodeSocket(first, nullptr));
        const PluginCode kept = manager->getPluginCode(uuid);
        QVERIFY(!kept.socket);
        QVERIFY(kept.isConnected);
        QCOMPARE(kept.name, QStringLiteral("com.a.sdPlugin"));
        // The connection refused earlier is accepted now, so a refusal does not rule it out for
        // later.
        QCOMPARE(manager->bindPluginWebSocket(uuid, second), ZRPluginManager::BindResult::Bound);

        // A record still holding a connection that has closed does not keep
        // the plugin out either.
        QVERIFY(sockets.closeClientOf(second));
        // This time nobody cleared the socket, so the record still points at the second
        // connection. Binding has to look at whether that connection is open, not just whether the
        // pointer is set.
        QCOMPARE(manager->bindPluginWebSocket(uuid, third), ZRPluginManager::BindResult::Bound);
        QCOMPARE(manager->getPluginCode(uuid).socket, third);
        QCOMPARE(manager->getPluginCode(uuid).name, QStringLiteral("com.a.sdPlugin"));
    }

    // The table is empty here, so no record holds the socket or the name. Updating and removing
    // must then report false.
    void updateSocketNeedsAHolder()
    {
        LoopbackSockets sockets;
        QWebSocket *socket = sockets.connect();
        QVERIFY(socket);
        QVERIFY(!manager->updatePluginCodeSocket(nullptr, socket));
        QVERIFY(!manager->updatePluginCodeSocket(socket, nullptr));
        QVERIFY(!manager->removePluginCode(socket));
        QVERIFY(!manager->removePluginCode(static_cast<QWebSocket *>(nullptr)));
        QVERIFY(!manager->removePluginCode(QStringLiteral("unknown.sdPlugin")));
        QVERIFY(!manager->removePluginCode(QString()));
    }

    // Ends a record found by its socket and follows what hangs on it: process, connection, watched
    // applications and UUID. The record goes at once, while the process and the socket go on later
    // turns of the event loop.
    void endingARecordStopsItsProgramAndRetiresItsUUID()
    {
        LoopbackSockets sockets;
        QWebSocket *socket = sockets.connect();
        QVERIFY(socket);
        // Turns null when the socket is deleted, so the test can see the deletion without touching
        // a freed object.
        QPointer<QWebSocket> socketGuard(socket);

        // On the heap because the manager deletes it when the record ends.
        auto *process = new QProcess;
        // Runs longer than the waits below, so its end within 20 seconds comes from being killed
        // and not from finishing by itself.
        process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(process->waitForStarted(20000));
        // Kept now because the QProcess is gone by the time the id is checked.
        const qint64 pid = process->processId();
        QPointer<QProcess> processGuard(process);

        const QString uuid = manager->getPluginUUID();
        PluginCode code =
            record(uuid, QStringLiteral("com.a.sdPlugin"), QStringLiteral("/p/com.a.sdPlugin/a"));
        code.process = process;
        QVERIFY(manager->setPluginCode(uuid, code));
        QVERIFY(manager->setPluginWebSocket(uuid, socket));
        // Gives the UUID a watched application, so that the empty answer after the removal has
        // something to show.
        MonitorApplicationsTool::instance(nullptr)->addMonitorApplication(
            uuid, {ApplicationToMonitor{QStringLiteral("someapp"), false}});

        // Must exist before the removal: the signal is sent during that call and a later spy would
        // miss it.
        QSignalSpy released(manager, &ZRPluginManager::sigPluginSocketReleased);
        QVERIFY(manager->removePluginCode(socket));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).value<QWebSocket *>(), socket);
        QVERIFY(manager->getPluginCode(uuid).isEmpty());
        QVERIFY(MonitorApplicationsTool::instance(nullptr)
                    ->isPluginMonitorApplicationLaunched(uuid)
                    .isEmpty());
        // Killed at once, reaped once its end is seen.
        QTRY_VERIFY_WITH_TIMEOUT(!processGuard, 20000);
        // Signal 0 delivers nothing and just asks whether the process exists. A zombie still
        // exists, so a failure here means that it was reaped too.
        QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!socketGuard, 20000);

        // Nobody registers under the UUID of an ended record.
        QVERIFY(!manager->isIssuedPluginUUID(uuid));
        // A new, open connection, so that the refusal can come from the retired UUID and not from
        // a closed socket.
        QWebSocket *again = sockets.connect();
        QVERIFY(again);
        QCOMPARE(manager->bindPluginWebSocket(uuid, again), ZRPluginManager::BindResult::NotIssued);
        QVERIFY(manager->getAllPluginCode().isEmpty());
        // The monitor tool is shared through instance(), so it is released before other tests use
        // it.
        MonitorApplicationsTool::release();
    }

    void endingANeverRegisteredPluginReleasesNoSocket()
    {
        auto *process = new QProcess;
        process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(process->waitForStarted(20000));
        QPointer<QProcess> processGuard(process);
        const QString uuid = manager->getPluginUUID();
        PluginCode code =
            record(uuid, QStringLiteral("com.a.sdPlugin"), QStringLiteral("/p/com.a.sdPlugin/a"));
        code.process = process;
        QVERIFY(manager->setPluginCode(uuid, code));

        QSignalSpy released(manager, &ZRPluginManager::sigPluginSocketReleased);
        // Removed by plugin name, as there is no connection to find the record by.
        QVERIFY(manager->removePluginCode(QStringLiteral("com.a.sdPlugin")));
        QTRY_VERIFY_WITH_TIMEOUT(!processGuard, 20000);
        // Read after the process has gone, so a signal sent late during the shutdown would be
        // counted as well.
        QCOMPARE(released.count(), 0);
        QVERIFY(!manager->isIssuedPluginUUID(uuid));
    }

    // Dropping the manager has to finish its work before it returns: the guards are checked
    // straight afterwards, without the timed waits used when a single record ends.
    void releasingTheManagerStopsEverything()
    {
        LoopbackSockets sockets;
        QWebSocket *socket = sockets.connect();
        QVERIFY(socket);
        QPointer<QWebSocket> socketGuard(socket);
        bool toldOfClosing = false;
        // The lambda writes to a local variable, which works because the socket is destroyed
        // before this function returns.
        connect(socket, &QWebSocket::disconnected, this,
                [&toldOfClosing] { toldOfClosing = true; });

        auto *process = new QProcess;
        process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(process->waitForStarted(20000));
        QPointer<QProcess> processGuard(process);

        const QString uuid = manager->getPluginUUID();
        PluginCode code =
            record(uuid, QStringLiteral("com.a.sdPlugin"), QStringLiteral("/p/com.a.sdPlugin/a"));
        code.process = process;
        QVERIFY(manager->setPluginCode(uuid, code));
        QVERIFY(manager->setPluginWebSocket(uuid, socket));

        QPointer<ZRPluginManager> managerGuard(manager);
        CatalogueFixture::dropManager();
        QVERIFY(!managerGuard);
        QVERIFY(!processGuard);
        QVERIFY(!socketGuard);
        // The socket went without its disconnected signal reaching this listener, so handlers for
        // a closing connection do not run during the release.
        QVERIFY(!toldOfClosing);
        // A new manager knows nothing of the old one's UUIDs.
        manager = ZRPluginManager::instance();
        QVERIFY(!manager->isIssuedPluginUUID(uuid));
    }

    // A record counts as a program when it has a process or an id. The process here is not even
    // started; holding the pointer is enough to be marked.
    void supervisionMarksRunningProgramsOnly()
    {
        QProcess process;
        PluginCode withProcess = record(QStringLiteral("P"), QStringLiteral("p.sdPlugin"),
                                        QStringLiteral("/p/p.sdPlugin/p"));
        withProcess.process = &process;
        PluginCode withId = record(QStringLiteral("I"), QStringLiteral("i.sdPlugin"),
                                   QStringLiteral("/p/i.sdPlugin/i"));
        withId.id = 3;
        PluginCode inspector;
        // Has neither process nor id, so the call below must leave its loaded flag clear.
        inspector.isPropertyInspector = true;
        QVERIFY(manager->setPluginCode(QStringLiteral("P"), withProcess));
        QVERIFY(manager->setPluginCode(QStringLiteral("I"), withId));
        QVERIFY(manager->setPluginCode(QStringLiteral("N"), inspector));
        manager->changeReststartPluginProgressLoadedState();
        QVERIFY(manager->getPluginCode(QStringLiteral("P")).isLoaded);
        QVERIFY(manager->getPluginCode(QStringLiteral("I")).isLoaded);
        QVERIFY(!manager->getPluginCode(QStringLiteral("N")).isLoaded);
        // The stack-owned process must not be deleted by the manager.
        QVERIFY(manager->setPluginCode(QStringLiteral("P"), PluginCode()));
    }

    void watchedApplicationsFromTheManifest_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two") << QByteArray(
                                    R"({"ApplicationsToMonitor":{"mac":["com.a.app","Other"]}})")
                             << QStringList{QStringLiteral("com.a.app"), QStringLiteral("Other")};
        // An entry that is no text becomes an empty string and keeps its place, so the list stays
        // as long as the manifest's.
        QTest::newRow("number gives empty text")
            << QByteArray(R"({"ApplicationsToMonitor":{"mac":["x",5]}})")
            << QStringList{QStringLiteral("x"), QString()};
        QTest::newRow("no mac list")
            << QByteArray(R"({"ApplicationsToMonitor":{"windows":["x"]}})") << QStringList();
        // Valid JSON whose top level is an array: it gives an empty list, as broken JSON does in
        // the next row.
        QTest::newRow("not an object") << QByteArray(R"(["x"])") << QStringList();
        QTest::newRow("invalid JSON") << QByteArray("{\"ApplicationsToMonitor\":") << QStringList();
    }

    void watchedApplicationsFromTheManifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        // Writes the bytes as given, which lets the rows use manifests that a JSON writer could
        // not produce.
        const QString folder =
            CatalogueFixture::writeRawManifest(root.path(), QStringLiteral("w.sdPlugin"), manifest);
        QVERIFY(!folder.isEmpty());
        // No plugin was loaded before this, so the answer comes from the folder's manifest and not
        // from a running record.
        QCOMPARE(manager->getApplicationToMonitorByPluginPath(folder), expected);
    }

    void watchedApplicationsOfAnAction()
    {
        QTemporaryDir builtIn;
        // Replaces the manager from init() by one whose built-in folder is empty, which leaves the
        // plugin written below as the one with this action.
        manager = CatalogueFixture::freshManager(builtIn.path());
        CatalogueFixture::clearUserRoot();
        CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.w.sdPlugin"),
            CatalogueFixture::manifest(
                {QStringLiteral("com.w.act")},
                {{QStringLiteral("ApplicationsToMonitor"),
                  QJsonObject{{QStringLiteral("mac"), QJsonArray{QStringLiteral("watched")}}}}}));
        // Before a scan the action is unknown even though its manifest is already on disk.
        QVERIFY(
            manager->getApplicationToMonitorByActionUUID(QStringLiteral("com.w.act")).isEmpty());
        // Called for its effect: the scan makes the action known to the lookup. The returned list
        // is not needed.
        std::ignore = manager->getThirdPartyPluginsData();
        QCOMPARE(manager->getApplicationToMonitorByActionUUID(QStringLiteral("com.w.act")),
                 QStringList{QStringLiteral("watched")});
        QVERIFY(manager->getApplicationToMonitorByActionUUID(QStringLiteral("nope")).isEmpty());
        QVERIFY(manager->getApplicationToMonitorByPluginPath(QStringLiteral("/no/such")).isEmpty());
        // The user folder outlives this test, so the plugin is taken out again.
        CatalogueFixture::clearUserRoot();
    }
};

CORVALINTH_TEST_MAIN(TestCatalogueTable)
#include "tst_cataloguetable.moc"
