// A program plugin installed from the store as the user would: the store
// page asks for it, the store downloads the archive from a server on
// loopback, checks and unpacks it, and the plugin manager starts the
// program, which registers with the real plugin server.

#include "../store/itemserver.h"
#include "../store/storepage.h"
#include "corvalinthstore/zrstore.h"
#include "pluginserverfixture.h"

#include <QTemporaryDir>

class TestStorePlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        qputenv("CORVALINTH_TESTCLIENT", PluginClientProcess::program().toLocal8Bit());
        Timings::setForTesting(Timings::StoreQuestionPace, 0);
        QVERIFY(QDir().mkpath(CatalogueFixture::userRoot()));
    }
    void cleanupTestCase()
    {
        ZRPluginManager::instance()->stopAllPlugins();
        f.tearDown();
        CatalogueFixture::clearUserRoot();
    }

    void installedProgramStartsAndRegisters()
    {
        QTemporaryDir scratch;
        const QString name = QStringLiteral("com.tests.fromstore.sdPlugin");
        const QString archive = scratch.filePath(name + QStringLiteral(".zip"));
        // The program notes that it started, then becomes the plugin test client.
        const QByteArray program = "#!/bin/sh\necho started > started.txt\n"
                                   "exec \"$CORVALINTH_TESTCLIENT\" \"$@\"\n";
        const QJsonObject manifest =
            CatalogueFixture::manifest({QStringLiteral("com.tests.fromstore.action")},
                                       {{QStringLiteral("CodePath"), QStringLiteral("plugin.sh")},
                                        {QStringLiteral("Name"), QStringLiteral("From store")}});
        QVERIFY(makeZip(
            archive, {{name + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson()},
                      {name + QStringLiteral("/plugin.sh"), program}}));
        const QByteArray bytes = TestEnv::readFile(archive);
        ItemServer server;
        QVERIFY(server.listen());
        server.setItem("/" + name.toUtf8() + ".zip", bytes, ItemServer::Mode::Whole);

        QuestionAnswerer answerer;
        ZRStore store;
        // As the main window does: a loaded plugin is started.
        connect(&store, &ZRStore::sigLoadPlugin, this,
                [](const QString &pluginName, const QString &pluginPath) {
                    std::ignore = ZRPluginManager::instance()->loadPlugin(
                        pluginPath + QLatin1Char('/') + pluginName);
                });
        QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
        PageClient page(ZRStore::pageOrigin());
        QVERIFY(page.open(store, store.sessionToken()));
        page.send(QStringLiteral("plugins"), QStringLiteral("requestInstallPlugin"),
                  {{QStringLiteral("title"), QStringLiteral("From store")},
                   {QStringLiteral("url"), server.url(QLatin1Char('/') + name + ".zip")},
                   {QStringLiteral("sha256"), hexSha256(bytes)},
                   {QStringLiteral("size"), bytes.size()}});
        QTRY_VERIFY_WITH_TIMEOUT(page.events().contains(QStringLiteral("installed")), 30000);
        QCOMPARE(failed.count(), 0);

        const QString folder = CatalogueFixture::userRoot() + QLatin1Char('/') + name;
        QTRY_VERIFY_WITH_TIMEOUT(
            ZRPluginManager::instance()->getPluginCode(QString(), folder).isConnected, 120000);
        QCOMPARE(TestEnv::readFile(folder + QStringLiteral("/started.txt")),
                 QByteArray("started\n"));
    }

private:
    PluginServerFixture f;
};

CORVALINTH_TEST_MAIN(TestStorePlugin)
#include "tst_storeplugin.moc"
