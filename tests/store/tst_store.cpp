#include "corvalinthstore/zrstore.h"
#include "language/languageutilities.h"
#include "nginxserver.h"
#include "testmain.h"
#include "utilities/resourcesfolder.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebSocket>

#include <atomic>

namespace {

// Answers every question box of the application with the button set.
class QuestionAnswerer : public QObject
{
public:
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool hold = false; // leaves the boxes to the test
    QStringList texts;

    QuestionAnswerer()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
            if (hold || !box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            for (QLabel *label : box->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts.append(label->text());
            if (answer == QMessageBox::NoButton)
                box->reject();
            else
                box->button(answer)->click();
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// A page connection made by the test, as the store page would make it.
class PageClient : public QObject
{
public:
    QList<QJsonObject> frames;
    QWebSocket socket;

    PageClient(const QString &origin) : socket(origin)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
    }
    bool open(quint16 port, const QString &token)
    {
        QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
        if (!token.isNull())
            url += QStringLiteral("?token=") + token;
        // When the store's usual port is taken (another store of a test run
        // in parallel), its server listens on a drawn port only half a second
        // later: a refused connection is tried again until the deadline.
        QDeadlineTimer deadline(10000);
        for (;;) {
            QSignalSpy connected(&socket, &QWebSocket::connected);
            QSignalSpy closed(&socket, &QWebSocket::disconnected);
            socket.open(QUrl(url));
            std::ignore =
                QTest::qWaitFor([&] { return connected.count() > 0 || closed.count() > 0; },
                                int(deadline.remainingTime()));
            if (connected.count() > 0)
                return true;
            if (socket.error() != QAbstractSocket::ConnectionRefusedError || deadline.hasExpired())
                return false;
            QTest::qWait(50);
        }
    }
    void send(const QString &module, const QString &event, const QJsonObject &payload = {})
    {
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("corvalinthStoreModule"), module},
                                      {QStringLiteral("corvalinthStoreEvent"), event},
                                      {QStringLiteral("payload"), payload}})
                .toJson(QJsonDocument::Compact)));
    }
    QStringList events() const
    {
        QStringList list;
        for (const QJsonObject &frame : frames)
            list.append(frame.value(QStringLiteral("corvalinthStoreEvent")).toString());
        return list;
    }
};

QString hexSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Writes a zip archive with python's zipfile: entries name -> content.
bool makeZip(const QString &path, const QMap<QString, QByteArray> &entries)
{
    QJsonObject map;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        map.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,json,zipfile,base64\n"
                                 "e=json.loads(sys.stdin.read())\n"
                                 "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                 "  [z.writestr(k, base64.b64decode(v)) for k,v in e.items()]\n"),
                  path});
    python.write(QJsonDocument(map).toJson());
    python.closeWriteChannel();
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

QJsonObject storeCache()
{
    return QJsonDocument::fromJson(TestEnv::readFile(Utilities::getCorvalinthStoreCachePath() +
                                                     QStringLiteral("/StoreCache.json")))
        .object();
}

QStringList cachedFileNames(const QString &module)
{
    QStringList names;
    for (const QJsonValue &entry : storeCache().value(module).toArray())
        names.append(entry.toObject().value(QStringLiteral("fileName")).toString());
    return names;
}

// Notes the store's refusal of a download nobody asked for.
std::atomic<bool> s_downloadRefused{false};
QtMessageHandler s_previousHandler = nullptr;

void noteRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("refused the download")))
        s_downloadRefused = true;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

QVariant runScript(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QTest::qWait(10);
    return result;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusesForeignPages_data();
    void refusesForeignPages();
    void protocol();
    void namesFromThePageArePlain_data();
    void namesFromThePageArePlain();
    void deleteAudioRemovesExactlyTheNamedFile();
    void deletedWhileItsQuestionWaits();
    void pageConnectsOnTheFallbackPort();
    void installsFromTheCatalogue();

private:
    QWebEngineView *viewOf(ZRStore &store)
    {
        return store.findChild<QWebEngineView *>(QStringLiteral("CorvalinthStorWebEngineView"));
    }
    void setCatalogue(const QString &url)
    {
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Store/CatalogueUrl"), url);
    }

    QuestionAnswerer *m_answerer = nullptr;
    QTcpServer m_blocker;
};

void TestStore::initTestCase()
{
    ResourcesFolder::setPathForTesting(TestEnv::sourceDir() + QStringLiteral("/bundle"));
    Timings::setForTesting(Timings::StoreQuestionPace, 0);
    Timings::setForTesting(Timings::StoreListenRetry, 50);
    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(QStringLiteral("en"));
    m_answerer = new QuestionAnswerer;
    for (const QString &folder :
         {Utilities::getCorvalinthPluginsPath(), Utilities::getCorvalinthIconsPath(),
          Utilities::getCorvalinthAudioPath(), Utilities::getCorvalinthStoreCachePath()})
        QDir().mkpath(folder);
}

void TestStore::init()
{
    m_answerer->answer = QMessageBox::Ok;
    m_answerer->hold = false;
    m_answerer->texts.clear();
}

void TestStore::refusesForeignPages_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QString>("token");
    QTest::newRow("foreign origin with the token") << "http://example.org" << true << QString();
    QTest::newRow("page origin without a token") << ZRStore::pageOrigin() << false << QString();
    QTest::newRow("page origin with a wrong token")
        << ZRStore::pageOrigin() << false << QStringLiteral("0123456789abcdef");
}

void TestStore::refusesForeignPages()
{
    QFETCH(QString, origin);
    QFETCH(bool, withToken);
    QFETCH(QString, token);
    ZRStore store;
    QTRY_VERIFY(store.getServerPort() != 0);
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    PageClient client(origin);
    std::ignore = client.open(store.getServerPort(), withToken ? store.sessionToken() : token);
    if (client.socket.state() == QAbstractSocket::ConnectedState) {
        client.send(QStringLiteral("discover"), QStringLiteral("registerIndex"));
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, 10000);
    }
    QCOMPARE(accepted.count(), 0);
    QVERIFY(client.frames.isEmpty());
}

void TestStore::protocol()
{
    ZRStore store;
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    // The store's own page connects first; the test's client then takes its
    // place as a reloaded page would, so the page never takes the client's.
    store.loadStore(QStringLiteral("tutorials"));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 30000);
    PageClient first(ZRStore::pageOrigin());
    QVERIFY(first.open(store.getServerPort(), store.sessionToken()));
    QTRY_COMPARE(accepted.count(), 2);

    // The store cache goes to the page whole and compact: white space inside
    // its texts, quotes and escapes stay as they are.
    const QJsonObject cached{
        {QStringLiteral("sounds"),
         QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("a  \"quoted\"\t\\ b")},
                                {QStringLiteral("fileName"), QStringLiteral("é \n x.mp3")},
                                {QStringLiteral("device"), QJsonArray{QStringLiteral("Q3")}}}}}};
    QVERIFY(TestEnv::writeFile(Utilities::getCorvalinthStoreCachePath() +
                                   QStringLiteral("/StoreCache.json"),
                               QJsonDocument(cached).toJson(QJsonDocument::Indented)));
    // registerIndex without a payload: hello with the remembered module.
    first.send(QStringLiteral("discover"), QStringLiteral("registerIndex"));
    QTRY_COMPARE_WITH_TIMEOUT(first.frames.size(), 1, 20000);
    const QJsonObject hello = first.frames.first();
    QCOMPARE(hello.value(QStringLiteral("corvalinthStoreEvent")).toString(),
             QStringLiteral("hello"));
    const QJsonObject payload = hello.value(QStringLiteral("payload")).toObject();
    QCOMPARE(payload.value(QStringLiteral("defaultDisplay")).toString(),
             QStringLiteral("tutorials"));
    QCOMPARE(payload.value(QStringLiteral("version")).toString(), QStringLiteral("2.9.176.112"));
    QCOMPARE(payload.value(QStringLiteral("device")).toString(), Utilities::getCurrentDevice());
    const QString cacheData = payload.value(QStringLiteral("corvalinthStoreCacheData")).toString();
    QCOMPARE(cacheData, QString::fromUtf8(QJsonDocument(cached).toJson(QJsonDocument::Compact)));
    for (const char *key :
         {"softwareUUID", "language", "discoverCustomParameter", "platform", "platformVersion",
          "corvalinthStoreCachePath", "corvalinthStoreCacheData", "catalogueUrl"})
        QVERIFY2(payload.contains(QLatin1String(key)), key);

    // A name differing in case is not an event; a cancelled question answers cancel.
    first.send(QStringLiteral("discover"), QStringLiteral("registerindex"));
    m_answerer->answer = QMessageBox::Cancel;
    first.send(QStringLiteral("plugins"), QStringLiteral("requestInstallPlugin"),
               {{QStringLiteral("title"), QStringLiteral("Tool")},
                {QStringLiteral("url"), QStringLiteral(" https://h/tool.sdPlugin.zip ")},
                {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))}});
    QTRY_COMPARE_WITH_TIMEOUT(first.frames.size(), 2, 20000);
    QCOMPARE(first.frames.at(1),
             (QJsonObject{
                 {QStringLiteral("corvalinthStoreModule"), QStringLiteral("plugins")},
                 {QStringLiteral("corvalinthStoreEvent"), QStringLiteral("cancelInstallPlugin")},
                 {QStringLiteral("payload"),
                  QJsonObject{{QStringLiteral("title"), QStringLiteral("Tool")}}}}));
    // The title from the page is shown as it stands.
    QVERIFY(m_answerer->texts.last().contains(QStringLiteral("Tool")));

    // Confirmed install: a pending record and "needToDownload" true.
    m_answerer->answer = QMessageBox::Ok;
    QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
    first.send(QStringLiteral("plugins"), QStringLiteral("requestInstallPlugin"),
               {{QStringLiteral("title"), QStringLiteral("Tool")},
                {QStringLiteral("url"), QStringLiteral("https://h/tool.sdPlugin.zip")},
                {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))}});
    // The failed download's notice may follow at once.
    QTRY_VERIFY_WITH_TIMEOUT(first.frames.size() >= 3, 20000);
    QCOMPARE(first.frames.at(2).value(QStringLiteral("corvalinthStoreEvent")).toString(),
             QStringLiteral("confirmInstallPlugin"));
    QCOMPARE(first.frames.at(2).value(QStringLiteral("payload"))[QStringLiteral("needToDownload")],
             QJsonValue(true));
    // The store downloads it; an unreachable address leaves no record behind.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Tool"));
    QCOMPARE(store.pendingDownloadCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.events().last(), QStringLiteral("installFailed"), 20000);
    first.frames.removeLast();

    // Uninstalling a plugin that is not installed: confirm, then the uninstall notice.
    first.send(QStringLiteral("plugins"), QStringLiteral("requestUninstallPlugin"),
               {{QStringLiteral("title"), QStringLiteral("Gone")},
                {QStringLiteral("url"), QStringLiteral("https://h/gone.sdPlugin.zip")}});
    QTRY_COMPARE_WITH_TIMEOUT(first.frames.size(), 5, 20000);
    QCOMPARE(first.events().mid(3),
             (QStringList{QStringLiteral("confirmUninstallPlugin"), QStringLiteral("uninstall")}));

    // An already present plugin is not downloaded again.
    QVERIFY(
        QDir().mkpath(Utilities::getCorvalinthPluginsPath() + QStringLiteral("/here.sdPlugin")));
    QSignalSpy redownloaded(&store, &ZRStore::sigShowRedownloadedPlugin);
    first.send(QStringLiteral("plugins"), QStringLiteral("requestInstallPlugin"),
               {{QStringLiteral("title"), QStringLiteral("Here")},
                {QStringLiteral("url"), QStringLiteral("https://h/here.sdPlugin.zip")},
                {QStringLiteral("sha256"), QString(64, QLatin1Char('b'))}});
    QTRY_COMPARE_WITH_TIMEOUT(first.frames.size(), 6, 20000);
    QCOMPARE(first.frames.at(5).value(QStringLiteral("payload"))[QStringLiteral("needToDownload")],
             QJsonValue(false));
    QCOMPARE(redownloaded.count(), 1);
    QCOMPARE(store.pendingDownloadCount(), 0);
    QVERIFY(cachedFileNames(QStringLiteral("plugins")).contains(QStringLiteral("here.sdPlugin")));

    // A second page connection replaces the first, which is closed.
    PageClient second(ZRStore::pageOrigin());
    QVERIFY(second.open(store.getServerPort(), store.sessionToken()));
    QTRY_COMPARE(first.socket.state(), QAbstractSocket::UnconnectedState);
    second.send(QStringLiteral("discover"), QStringLiteral("registerIndex"));
    QTRY_COMPARE_WITH_TIMEOUT(second.frames.size(), 1, 20000);

    // More frames a second than allowed: the rest is dropped.
    const int flood = ZRStore::MaxFramesPerSecond * 4;
    for (int i = 0; i < flood; ++i)
        second.send(QStringLiteral("discover"), QStringLiteral("registerIndex"));
    QTRY_VERIFY_WITH_TIMEOUT(second.frames.size() >= ZRStore::MaxFramesPerSecond, 10000);
    const qint64 floodEnd = QDateTime::currentMSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > floodEnd + 2000, 5000);
    QVERIFY(second.frames.size() < 1 + flood);
}

void TestStore::namesFromThePageArePlain_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sha256");
    const QString sha(64, QLatin1Char('c'));
    QTest::newRow("parent folder") << "requestInstallIconPack"
                                   << "https://h/.." << sha;
    QTest::newRow("hidden name") << "requestInstallIconPack"
                                 << "https://h/.x.zip" << sha;
    QTest::newRow("no file name") << "requestInstallPlugin"
                                  << "https://h/" << sha;
    QTest::newRow("not a web address") << "requestInstallPlugin"
                                       << "file:///etc/x.zip" << sha;
    QTest::newRow("no SHA-256") << "requestInstallPlugin"
                                << "https://h/t.sdPlugin.zip"
                                << "";
    QTest::newRow("delete of a parent folder") << "requestDeleteAudio"
                                               << "https://h/.."
                                               << "";
    QTest::newRow("uninstall with a backslash") << "requestUninstallIconPack"
                                                << "https://h/a\\..\\b.zip"
                                                << "";
}

void TestStore::namesFromThePageArePlain()
{
    QFETCH(QString, event);
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    ZRStore store;
    PageClient page(ZRStore::pageOrigin());
    QVERIFY(page.open(store.getServerPort(), store.sessionToken()));
    QSignalSpy uninstalled(&store, &ZRStore::sigUninstallIconPack);
    page.send(QStringLiteral("icons"), event,
              {{QStringLiteral("title"), QStringLiteral("T")},
               {QStringLiteral("url"), url},
               {QStringLiteral("sha256"), sha256}});
    QTRY_COMPARE_WITH_TIMEOUT(page.frames.size(), 1, 20000);
    QVERIFY(page.events().first().startsWith(QLatin1String("cancel")));
    QVERIFY(m_answerer->texts.isEmpty()); // refused without asking
    QCOMPARE(store.pendingDownloadCount(), 0);
    QCOMPARE(uninstalled.count(), 0);
}

void TestStore::deleteAudioRemovesExactlyTheNamedFile()
{
    const QString audio = Utilities::getCorvalinthAudioPath();
    QVERIFY(TestEnv::writeFile(audio + QStringLiteral("/song.mp3"), "mp3"));
    QVERIFY(TestEnv::writeFile(audio + QStringLiteral("/song"), "other"));
    ZRStore store;
    PageClient page(ZRStore::pageOrigin());
    QVERIFY(page.open(store.getServerPort(), store.sessionToken()));
    page.send(QStringLiteral("sounds"), QStringLiteral("requestDeleteAudio"),
              {{QStringLiteral("title"), QStringLiteral("Song")},
               {QStringLiteral("url"), QStringLiteral("https://h/song.mp3")}});
    QTRY_COMPARE_WITH_TIMEOUT(page.events(), QStringList{QStringLiteral("confirmDeleteAudio")},
                              20000);
    QVERIFY(!QFileInfo::exists(audio + QStringLiteral("/song.mp3")));
    QCOMPARE(TestEnv::readFile(audio + QStringLiteral("/song")), QByteArray("other"));
}

void TestStore::deletedWhileItsQuestionWaits()
{
    auto *store = new ZRStore;
    QPointer<ZRStore> guard(store);
    PageClient page(ZRStore::pageOrigin());
    QVERIFY(page.open(store->getServerPort(), store->sessionToken()));
    // The store goes while its question is open; the answer then finds no store.
    m_answerer->hold = true;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
        if (!guard || !box || !box->isVisible())
            return;
        delete store;
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    page.send(QStringLiteral("icons"), QStringLiteral("requestInstallIconPack"),
              {{QStringLiteral("title"), QStringLiteral("T")},
               {QStringLiteral("url"), QStringLiteral("https://h/p.sdIconPack.zip")},
               {QStringLiteral("sha256"), QString(64, QLatin1Char('d'))}});
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    QTest::qWait(200);
    QVERIFY(page.frames.isEmpty());
}

void TestStore::pageConnectsOnTheFallbackPort()
{
    // Someone else holds the store's port.
    const bool blocked = m_blocker.listen(QHostAddress::LocalHost, ZRStore::DefaultPort);
    ZRStore store;
    if (blocked) {
        QTRY_VERIFY(store.getServerPort() != ZRStore::DefaultPort);
        QVERIFY(store.getServerPort() >= 1024);
    }
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    setCatalogue(QString());
    // The page speaks the application's language.
    LanguageUtilities::setLanguageString(QStringLiteral("de"));
    store.loadStore(QStringLiteral("discover"));
    QTRY_VERIFY_WITH_TIMEOUT(store.isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(accepted.count() > 0, 30000);
    QWebEngineView *view = viewOf(store);
    // The page says so, in the words of the language tables.
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(view, QStringLiteral("document.getElementById('status').textContent")).toString(),
        LanguageUtilities::getTranslation(QStringLiteral("StorePageNoCatalogue"), QString()),
        20000);
    QVERIFY(runScript(view, QStringLiteral("document.getElementById('status').textContent"))
                .toString()
                .startsWith(QStringLiteral("Es ist kein Katalog eingerichtet")));
    QCOMPARE(runScript(view, QStringLiteral("hello.defaultDisplay")).toString(),
             QStringLiteral("discover"));
    QCOMPARE(runScript(view, QStringLiteral("document.getElementById('heading').textContent"))
                 .toString(),
             LanguageUtilities::getTranslation(QStringLiteral("Store"), QString()));
    QCOMPARE(runScript(view, QStringLiteral("document.querySelector('th').textContent")).toString(),
             LanguageUtilities::getTranslation(QStringLiteral("StorePageColumnTitle"), QString()));
    LanguageUtilities::setLanguageString(QStringLiteral("en"));
    m_blocker.close();
}

void TestStore::installsFromTheCatalogue()
{
    if (!NginxServer::available())
        QSKIP("nginx is not installed");
    QTemporaryDir www;
    const QByteArray manifest = "{\"Name\": \"Tool\"}";
    QVERIFY(makeZip(www.filePath(QStringLiteral("tool.sdPlugin.zip")),
                    {{QStringLiteral("tool.sdPlugin/manifest.json"), manifest}}));
    QVERIFY(makeZip(www.filePath(QStringLiteral("pack.sdIconPack.zip")),
                    {{QStringLiteral("pack.sdIconPack/manifest.json"), "{\"v\": 1}"}}));
    QVERIFY(makeZip(www.filePath(QStringLiteral("second.sdIconPack.zip")),
                    {{QStringLiteral("second.sdIconPack/manifest.json"), "{}"}}));
    QDir().mkpath(www.filePath(QStringLiteral("broken")));
    QVERIFY(makeZip(www.filePath(QStringLiteral("broken/pack.sdIconPack.zip")),
                    {{QStringLiteral("elsewhere/manifest.json"), "{\"v\": 2}"}}));
    QVERIFY(makeZip(www.filePath(QStringLiteral("evil.sdPlugin.zip")),
                    {{QStringLiteral("evil.sdPlugin/manifest.json"), "{}"}}));
    NginxServer nginx;
    // The page is local: the catalogue's server allows any origin to read it.
    nginx.setServerLines("  add_header Access-Control-Allow-Origin *;\n");
    QVERIFY(nginx.start(www.path()));
    const QString base = nginx.baseUrl();
    auto item = [&](const QString &title, const QString &kind, const QString &file,
                    const QString &sha = QString()) {
        const QByteArray bytes = TestEnv::readFile(www.filePath(file));
        return QJsonObject{{QStringLiteral("title"), title},
                           {QStringLiteral("kind"), kind},
                           {QStringLiteral("url"), base + QLatin1Char('/') + file},
                           {QStringLiteral("sha256"), sha.isEmpty() ? hexSha256(bytes) : sha},
                           {QStringLiteral("size"), bytes.size()}};
    };
    const QJsonArray items{
        item(QStringLiteral("Tool"), QStringLiteral("plugin"), QStringLiteral("tool.sdPlugin.zip")),
        item(QStringLiteral("Pack"), QStringLiteral("iconPack"),
             QStringLiteral("pack.sdIconPack.zip")),
        item(QStringLiteral("Second"), QStringLiteral("iconPack"),
             QStringLiteral("second.sdIconPack.zip")),
        item(QStringLiteral("Pack update"), QStringLiteral("iconPack"),
             QStringLiteral("broken/pack.sdIconPack.zip")),
        item(QStringLiteral("Tampered"), QStringLiteral("plugin"),
             QStringLiteral("evil.sdPlugin.zip"), QString(64, QLatin1Char('0'))),
        item(QStringLiteral("Missing"), QStringLiteral("plugin"),
             QStringLiteral("missing.sdPlugin.zip"), QString(64, QLatin1Char('1')))};
    QVERIFY(
        TestEnv::writeFile(www.filePath(QStringLiteral("catalogue.json")),
                           QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()));
    setCatalogue(base + QStringLiteral("/catalogue.json"));

    ZRStore store;
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    QSignalSpy loadedPlugins(&store, &ZRStore::sigLoadPlugin);
    QSignalSpy loadedPacks(&store, &ZRStore::sigLoadIconPack);
    QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
    QSignalSpy uninstalledPacks(&store, &ZRStore::sigUninstallIconPack);
    QSignalSpy uninstalledPlugins(&store, &ZRStore::sigUninstallPlugin);
    store.loadStore(QStringLiteral("discover"));
    QTRY_VERIFY_WITH_TIMEOUT(accepted.count() > 0, 30000);
    QWebEngineView *view = viewOf(store);
    QTRY_COMPARE_WITH_TIMEOUT(runScript(view, QStringLiteral("catalogue.length")).toInt(), 6,
                              20000);

    const QString plugins = Utilities::getCorvalinthPluginsPath();
    const QString icons = Utilities::getCorvalinthIconsPath();
    // A plugin: downloaded, checked, unpacked into plugins, listed, loaded.
    runScript(view, QStringLiteral("install('Tool')"));
    QTRY_COMPARE_WITH_TIMEOUT(loadedPlugins.count(), 1, 30000);
    QCOMPARE(loadedPlugins.first(), (QVariantList{QStringLiteral("tool.sdPlugin"), plugins}));
    QCOMPARE(TestEnv::readFile(plugins + QStringLiteral("/tool.sdPlugin/manifest.json")), manifest);
    QVERIFY(cachedFileNames(QStringLiteral("plugins")).contains(QStringLiteral("tool.sdPlugin")));
    QVERIFY(!QFileInfo::exists(plugins + QStringLiteral("/tool.sdPlugin.zip")));

    // A download the store did not start for a confirmed item is refused.
    s_downloadRefused = false;
    s_previousHandler = qInstallMessageHandler(noteRefusals);
    runScript(view, QStringLiteral("var link = document.createElement('a');"
                                   "link.href = '%1/second.sdIconPack.zip';"
                                   "link.download = 'second.sdIconPack.zip';"
                                   "document.body.appendChild(link); link.click(); true")
                        .arg(base));
    QTRY_VERIFY_WITH_TIMEOUT(s_downloadRefused, 20000);
    qInstallMessageHandler(s_previousHandler);
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(icons + QStringLiteral("/second.sdIconPack")));
    QVERIFY(QDir(icons).entryList({QStringLiteral("second*")}).isEmpty());

    // A tampered archive and a missing one install nothing and leave no record.
    runScript(view, QStringLiteral("install('Tampered')"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    runScript(view, QStringLiteral("install('Missing')"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 30000);
    QVERIFY(!QFileInfo::exists(plugins + QStringLiteral("/evil.sdPlugin")));
    QVERIFY(!cachedFileNames(QStringLiteral("plugins")).contains(QStringLiteral("evil.sdPlugin")));
    QCOMPARE(store.pendingDownloadCount(), 0);

    // Two icon packs at once: each loaded once.
    runScript(view, QStringLiteral("install('Pack'); install('Second')"));
    QTRY_COMPARE_WITH_TIMEOUT(loadedPacks.count(), 2, 30000);
    QStringList packNames{loadedPacks.at(0).first().toString(),
                          loadedPacks.at(1).first().toString()};
    packNames.sort();
    QCOMPARE(packNames,
             (QStringList{QStringLiteral("pack.sdIconPack"), QStringLiteral("second.sdIconPack")}));
    QVERIFY(cachedFileNames(QStringLiteral("icons")).contains(QStringLiteral("pack.sdIconPack")));

    // A failed update keeps the installed pack.
    runScript(view, QStringLiteral("install('Pack update')"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 3, 30000);
    QCOMPARE(TestEnv::readFile(icons + QStringLiteral("/pack.sdIconPack/manifest.json")),
             QByteArray("{\"v\": 1}"));
    // Neither of the two packs was loaded a second time meanwhile.
    QCOMPARE(loadedPacks.count(), 2);

    // Removing the icon pack and the plugin from the page.
    runScript(view, QStringLiteral("remove('Pack')"));
    QTRY_COMPARE_WITH_TIMEOUT(uninstalledPacks.count(), 1, 20000);
    QCOMPARE(uninstalledPacks.first(), (QVariantList{QStringLiteral("pack.sdIconPack"), icons}));
    QVERIFY(!cachedFileNames(QStringLiteral("icons")).contains(QStringLiteral("pack.sdIconPack")));
    runScript(view, QStringLiteral("remove('Tool')"));
    QTRY_COMPARE_WITH_TIMEOUT(uninstalledPlugins.count(), 1, 20000);
    QCOMPARE(uninstalledPlugins.first(), (QVariantList{QStringLiteral("tool.sdPlugin"), plugins}));

    // No staging folders are left behind.
    for (const QString &folder : {plugins, icons})
        QVERIFY(QDir(folder)
                    .entryList({QStringLiteral(".store-*")},
                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

CORVALINTH_TEST_MAIN(TestStore)
#include "tst_store.moc"
