#include "corvalinthstore/zrstore.h"
#include "language/languageutilities.h"
#include "itemserver.h"
#include "nginxserver.h"
#include "storepage.h"
#include "testtls.h"
#include "testmain.h"
#include "utilities/resourcesfolder.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"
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
#include <QWebSocket>

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>

namespace {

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

QVariant runScript(ZRWebView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QTest::qWait(10);
    return result;
}

QString pageStatus(ZRWebView *view)
{
    return runScript(view, QStringLiteral("document.getElementById('status').textContent"))
        .toString();
}

// Clicks, as the user does, the middle of the element the script expression
// finds in the page; false when the page has no such element on screen.
bool clickInPage(ZRWebView *view, const QString &element)
{
    const QVariantList middle =
        runScript(view, QStringLiteral("(function () { var e = %1; if (!e) return null;"
                                       " var r = e.getBoundingClientRect();"
                                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                            .arg(element))
            .toList();
    if (middle.size() != 2)
        return false;
    const QPoint at(qRound(middle.at(0).toDouble()), qRound(middle.at(1).toDouble()));
    QWidget *surface = view->childAt(at);
    if (!surface)
        return false;
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, surface->mapFrom(view, at));
    return true;
}

// The script expression of the button of a catalogue row: 0 installs, 1 removes.
QString rowButton(const QString &title, int button)
{
    return QStringLiteral("Array.prototype.slice.call(document.querySelectorAll('#items tbody "
                          "tr')).filter(function (r) { return r.cells[0].textContent === %1; "
                          "}).map(function (r) { return r.querySelectorAll('button')[%2]; })[0]")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact))
                 .mid(1)
                 .chopped(1))
        .arg(button);
}

QString translated(const QString &key)
{
    return LanguageUtilities::getTranslation(key, QString());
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
    void refusedWhileAskingOrTooSoon();
    void deleteAudioRemovesExactlyTheNamedFile();
    void deletedWhileItsQuestionWaits();
    void pageConnectsOnTheFallbackPort();
    void installsFromTheCatalogue();
    void downloadsEnd_data();
    void downloadsEnd();
    void installsWithProgressAndNotice_data();
    void installsWithProgressAndNotice();
    void pluginProgramIsMadeExecutable_data();
    void pluginProgramIsMadeExecutable();
    void signedItems_data();
    void signedItems();
    void leftoverStagingIsRemovedAtStart();
    void catalogueOverHttpsOnly_data();
    void catalogueOverHttpsOnly();
    void pageShowsWhyNothingWasInstalled_data();
    void pageShowsWhyNothingWasInstalled();

private:
    // Asks the store, as the page would, to install the item; the page's
    // connection is open when it returns.
    void requestInstall(PageClient &page, ZRStore &store, const QString &module,
                        const QString &event, const QString &url, const QByteArray &bytes,
                        const QJsonObject &extra = {})
    {
        QVERIFY(page.open(store, store.sessionToken()));
        QJsonObject payload{{QStringLiteral("title"), QStringLiteral("Item")},
                            {QStringLiteral("url"), url},
                            {QStringLiteral("sha256"), hexSha256(bytes)},
                            {QStringLiteral("size"), bytes.size()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        page.send(module, event, payload);
    }
    static QStringList stagingLeft()
    {
        QStringList left;
        for (const QString &folder :
             {Utilities::getCorvalinthPluginsPath(), Utilities::getCorvalinthIconsPath(),
              Utilities::getCorvalinthAudioPath()})
            left += QDir(folder).entryList({QStringLiteral(".store-*")},
                                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        return left;
    }

    ZRWebView *viewOf(ZRStore &store)
    {
        return store.findChild<ZRWebView *>(QStringLiteral("CorvalinthStorWebEngineView"));
    }
    void setCatalogue(const QString &url)
    {
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Store/CatalogueUrl"), url);
    }
    // Serves a catalogue of the one item, opens the store on it and gives its
    // page once the page lists the item (nullptr when it does not).
    ZRWebView *openOnCatalogueOf(ItemServer &server, const QJsonObject &item, ZRStore &store)
    {
        server.setItem(
            "/catalogue.json",
            QJsonDocument(QJsonObject{{QStringLiteral("items"), QJsonArray{item}}}).toJson(),
            ItemServer::Mode::Whole);
        setCatalogue(server.url(QStringLiteral("/catalogue.json")));
        QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
        store.loadStore(QStringLiteral("discover"));
        if (!QTest::qWaitFor([&accepted] { return accepted.count() > 0; }, 30000))
            return nullptr;
        ZRWebView *view = viewOf(store);
        if (!view ||
            !QTest::qWaitFor(
                [view] { return runScript(view, QStringLiteral("catalogue.length")).toInt() == 1; },
                20000))
            return nullptr;
        return view;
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
    std::ignore = client.open(store, withToken ? store.sessionToken() : token);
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
    QVERIFY(first.open(store, store.sessionToken()));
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
                {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
                {QStringLiteral("size"), 100}});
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
                {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
                {QStringLiteral("size"), 100}});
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
                {QStringLiteral("sha256"), QString(64, QLatin1Char('b'))},
                {QStringLiteral("size"), 100}});
    QTRY_COMPARE_WITH_TIMEOUT(first.frames.size(), 6, 20000);
    QCOMPARE(first.frames.at(5).value(QStringLiteral("payload"))[QStringLiteral("needToDownload")],
             QJsonValue(false));
    QCOMPARE(redownloaded.count(), 1);
    QCOMPARE(store.pendingDownloadCount(), 0);
    QVERIFY(cachedFileNames(QStringLiteral("plugins")).contains(QStringLiteral("here.sdPlugin")));

    // A second page connection replaces the first, which is closed.
    PageClient second(ZRStore::pageOrigin());
    QVERIFY(second.open(store, store.sessionToken()));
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
    QTest::addColumn<QJsonValue>("size");
    QTest::addColumn<QString>("reason"); // the refusal's "reason"
    const QString sha(64, QLatin1Char('c'));
    QTest::newRow("parent folder") << "requestInstallIconPack"
                                   << "https://h/.." << sha << QJsonValue(100) << "badAddress";
    QTest::newRow("hidden name") << "requestInstallIconPack"
                                 << "https://h/.x.zip" << sha << QJsonValue(100) << "badAddress";
    QTest::newRow("no file name") << "requestInstallPlugin"
                                  << "https://h/" << sha << QJsonValue(100) << "badAddress";
    QTest::newRow("not a web address")
        << "requestInstallPlugin"
        << "file:///etc/x.zip" << sha << QJsonValue(100) << "notHttps";
    QTest::newRow("no SHA-256") << "requestInstallPlugin"
                                << "https://h/t.sdPlugin.zip"
                                << "" << QJsonValue(100) << "noChecksum";
    QTest::newRow("delete of a parent folder") << "requestDeleteAudio"
                                               << "https://h/.."
                                               << "" << QJsonValue(100) << "badAddress";
    QTest::newRow("uninstall with a backslash") << "requestUninstallIconPack"
                                                << "https://h/a\\..\\b.zip"
                                                << "" << QJsonValue(100) << "badAddress";
    // Items come over https, or http on this computer only, and declare their size.
    QTest::newRow("plain http to another host")
        << "requestInstallPlugin"
        << "http://example.org/t.sdPlugin.zip" << sha << QJsonValue(100) << "notHttps";
    QTest::newRow("no size") << "requestInstallIconPack"
                             << "https://h/p.sdIconPack.zip" << sha << QJsonValue() << "noSize";
    QTest::newRow("size as text") << "requestDownloadAudio"
                                  << "https://h/a.mp3" << sha << QJsonValue("100") << "noSize";
    QTest::newRow("size beyond the largest item")
        << "requestInstallIconPack"
        << "https://h/p.sdIconPack.zip" << sha << QJsonValue(double(ZRStore::MaxItemSize) + 1)
        << "tooLarge";
}

void TestStore::namesFromThePageArePlain()
{
    QFETCH(QString, event);
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(QJsonValue, size);
    QFETCH(QString, reason);
    ZRStore store;
    PageClient page(ZRStore::pageOrigin());
    QVERIFY(page.open(store, store.sessionToken()));
    QSignalSpy uninstalled(&store, &ZRStore::sigUninstallIconPack);
    page.send(QStringLiteral("icons"), event,
              {{QStringLiteral("title"), QStringLiteral("T")},
               {QStringLiteral("url"), url},
               {QStringLiteral("sha256"), sha256},
               {QStringLiteral("size"), size}});
    QTRY_COMPARE_WITH_TIMEOUT(page.frames.size(), 1, 20000);
    QVERIFY(page.events().first().startsWith(QLatin1String("cancel")));
    QCOMPARE(page.frames.first().value(QStringLiteral("payload")).toObject(),
             (QJsonObject{{QStringLiteral("title"), QStringLiteral("T")},
                          {QStringLiteral("reason"), reason}}));
    QVERIFY(m_answerer->texts.isEmpty()); // refused without asking
    QCOMPARE(store.pendingDownloadCount(), 0);
    QCOMPARE(uninstalled.count(), 0);
}

// While a question is open, and right after one, requests are refused
// without asking, and the page says why. The page is reloaded (a device
// change) while its question is open: the reloaded page is served, and the
// old connection goes once its question is answered.
void TestStore::refusedWhileAskingOrTooSoon()
{
    const auto restore = qScopeGuard([] { Timings::setForTesting(Timings::StoreQuestionPace, 0); });
    ItemServer server;
    QVERIFY(server.listen());
    const QJsonObject song{{QStringLiteral("title"), QStringLiteral("Song")},
                           {QStringLiteral("kind"), QStringLiteral("audio")},
                           {QStringLiteral("url"), QStringLiteral("https://h/song.mp3")},
                           {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
                           {QStringLiteral("size"), 100}};
    ZRStore store;
    ZRWebView *view = openOnCatalogueOf(server, song, store);
    QVERIFY(view);
    // The reloaded page's connection.
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    auto refusal = [](const QString &reason) {
        return translated(QStringLiteral("StorePageRemoveFailedBecause"))
            .replace(QLatin1String("%2"), translated(reason))
            .replace(QLatin1String("%1"), QLatin1String("Song"));
    };
    const QString questionOpen = refusal(QStringLiteral("StoreReasonQuestionOpen"));

    // The question runs an event loop of its own: what follows happens in it.
    m_answerer->hold = true;
    m_answerer->answer = QMessageBox::Cancel;
    int stage = 0;
    bool busy = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (busy)
            return;
        busy = true;
        const auto done = qScopeGuard([&] { busy = false; });
        auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
        if (stage == 0 && box && box->isVisible()) {
            stage = 1;
            store.reloadStore();
        } else if (stage == 1 && accepted.count() > 0 &&
                   runScript(view, QStringLiteral("catalogue.length")).toInt() == 1) {
            // The reloaded page asks too (the question keeps the user's
            // clicks away from it).
            stage = 2;
            runScript(view, QStringLiteral("remove('Song'); true"));
        } else if (stage == 2 && pageStatus(view) == questionOpen) {
            stage = 3;
            m_answerer->hold = false;
        }
    });
    poll.start();
    QVERIFY(clickInPage(view, rowButton(QStringLiteral("Song"), 1)));
    QTRY_COMPARE_WITH_TIMEOUT(stage, 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    poll.stop();
    QCOMPARE(accepted.count(), 1);

    Timings::setForTesting(Timings::StoreQuestionPace, 600000);
    QVERIFY(clickInPage(view, rowButton(QStringLiteral("Song"), 1)));
    QTRY_COMPARE_WITH_TIMEOUT(pageStatus(view), refusal(QStringLiteral("StoreReasonTooSoon")),
                              20000);
}

void TestStore::deleteAudioRemovesExactlyTheNamedFile()
{
    const QString audio = Utilities::getCorvalinthAudioPath();
    QVERIFY(TestEnv::writeFile(audio + QStringLiteral("/song.mp3"), "mp3"));
    QVERIFY(TestEnv::writeFile(audio + QStringLiteral("/song"), "other"));
    ZRStore store;
    PageClient page(ZRStore::pageOrigin());
    QVERIFY(page.open(store, store.sessionToken()));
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
    QVERIFY(page.open(*store, store->sessionToken()));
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
               {QStringLiteral("sha256"), QString(64, QLatin1Char('d'))},
               {QStringLiteral("size"), 100}});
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
    ZRWebView *view = viewOf(store);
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
    const QByteArray manifest = "{\"Name\": \"Tool\", \"CodePath\": \"index.html\"}";
    QVERIFY(makeZip(www.filePath(QStringLiteral("tool.sdPlugin.zip")),
                    {{QStringLiteral("tool.sdPlugin/manifest.json"), manifest},
                     {QStringLiteral("tool.sdPlugin/index.html"), "<html></html>"}}));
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
                           {QStringLiteral("size"), bytes.isEmpty() ? 100 : bytes.size()}};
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
    ZRWebView *view = viewOf(store);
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
    // The page says it is installed.
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(view, QStringLiteral("document.getElementById('status').textContent")).toString(),
        LanguageUtilities::getTranslation(QStringLiteral("StorePageInstalled"), QString())
            .replace(QLatin1String("%1"), QLatin1String("Tool")),
        20000);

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

// Every download ends, with the page told, however its server behaves.
void TestStore::downloadsEnd_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("declared"); // 0: the file's own size
    QTest::addColumn<bool>("cancel");     // the page cancels it
    QTest::addColumn<QString>("reason");  // part of the reason given
    using M = ItemServer::Mode;
    QTest::newRow("server stalls") << int(M::Stall) << qint64(0) << false << "no data arrived";
    QTest::newRow("connection drops") << int(M::Drop) << qint64(0) << false << "";
    QTest::newRow("endless answer")
        << int(M::Endless) << qint64(300 * 1024) << false << "more than the declared";
    QTest::newRow("longer than declared")
        << int(M::Whole) << qint64(1000) << false << "the server announces";
    QTest::newRow("redirected off https") << int(M::Redirect) << qint64(0) << false << "not https";
    QTest::newRow("missing") << int(M::Missing) << qint64(0) << false << "";
    QTest::newRow("cancelled from the page") << int(M::Stall) << qint64(0) << true << "cancelled";
}

void TestStore::downloadsEnd()
{
    QFETCH(int, mode);
    QFETCH(qint64, declared);
    QFETCH(bool, cancel);
    QFETCH(QString, reason);
    Timings::setForTesting(Timings::DownloadStall, cancel ? 60000 : 1000);
    const auto restore = qScopeGuard([] { Timings::setForTesting(Timings::DownloadStall, 30000); });
    ItemServer server;
    QVERIFY(server.listen());
    QByteArray bytes(200 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    server.setItem("/item.sdIconPack.zip", bytes, ItemServer::Mode(mode),
                   "http://example.org/item.sdIconPack.zip");
    ZRStore store;
    QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
    PageClient page(ZRStore::pageOrigin());
    requestInstall(page, store, QStringLiteral("icons"), QStringLiteral("requestInstallIconPack"),
                   server.url(QStringLiteral("/item.sdIconPack.zip")), bytes,
                   declared > 0 ? QJsonObject{{QStringLiteral("size"), declared}} : QJsonObject());
    QTRY_VERIFY_WITH_TIMEOUT(page.events().contains(QStringLiteral("confirmInstallIconPack")),
                             20000);
    if (cancel) {
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/item.sdIconPack.zip"), 1, 20000);
        page.send(QStringLiteral("icons"), QStringLiteral("cancelDownload"),
                  {{QStringLiteral("title"), QStringLiteral("Item")}});
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QVERIFY2(failed.first().at(1).toString().contains(reason),
             qPrintable(failed.first().at(1).toString()));
    QTRY_COMPARE_WITH_TIMEOUT(page.events().last(), QStringLiteral("installFailed"), 20000);
    QCOMPARE(store.pendingDownloadCount(), 0);
    QCOMPARE(stagingLeft(), QStringList());
    QVERIFY(!QFileInfo::exists(Utilities::getCorvalinthIconsPath() +
                               QStringLiteral("/item.sdIconPack")));
    // An endless answer was cut off soon after the declared size.
    QVERIFY(server.bodyBytesSent() < 16 * 1024 * 1024);
}

// A whole download: progress while it runs, then the item in place and
// "installed" sent to the page.
void TestStore::installsWithProgressAndNotice_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("installed"); // relative to the data folder
    QTest::newRow("icon pack") << "icons"
                               << "requestInstallIconPack"
                               << "pack.sdIconPack.zip"
                               << "icons/pack.sdIconPack/manifest.json";
    QTest::newRow("sound") << "sounds"
                           << "requestDownloadAudio"
                           << "song.mp3"
                           << "audio/song.mp3";
}

void TestStore::installsWithProgressAndNotice()
{
    QFETCH(QString, module);
    QFETCH(QString, event);
    QFETCH(QString, file);
    QFETCH(QString, installed);
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(file);
    QByteArray filler(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < filler.size(); ++i)
        filler[i] = char(QRandomGenerator::global()->generate());
    if (file.endsWith(QLatin1String(".zip")))
        QVERIFY(makeZip(archive, {{QStringLiteral("pack.sdIconPack/manifest.json"), filler}}));
    else
        QVERIFY(TestEnv::writeFile(archive, filler));
    const QByteArray bytes = TestEnv::readFile(archive);
    ItemServer server;
    QVERIFY(server.listen());
    server.setItem("/" + file.toUtf8(), bytes, ItemServer::Mode::Whole);
    ZRStore store;
    QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
    PageClient page(ZRStore::pageOrigin());
    requestInstall(page, store, module, event, server.url(QLatin1Char('/') + file), bytes);
    QTRY_VERIFY_WITH_TIMEOUT(page.events().contains(QStringLiteral("installed")), 30000);
    QCOMPARE(failed.count(), 0);
    const QStringList events = page.events();
    const int progress = int(events.indexOf(QStringLiteral("downloadProgress")));
    QVERIFY(progress > 0);
    QVERIFY(progress < events.indexOf(QStringLiteral("installed")));
    // The last progress frame: all of it, out of the whole.
    QJsonObject last;
    for (const QJsonObject &frame : std::as_const(page.frames))
        if (frame.value(QStringLiteral("corvalinthStoreEvent")) ==
            QStringLiteral("downloadProgress"))
            last = frame.value(QStringLiteral("payload")).toObject();
    QCOMPARE(last.value(QStringLiteral("title")).toString(), QStringLiteral("Item"));
    QCOMPARE(last.value(QStringLiteral("received")).toInteger(), bytes.size());
    QCOMPARE(last.value(QStringLiteral("total")).toInteger(), bytes.size());
    const QString data = QFileInfo(Utilities::getCorvalinthIconsPath()).path();
    QCOMPARE(TestEnv::readFile(data + QLatin1Char('/') + installed), filler);
    QCOMPARE(stagingLeft(), QStringList());
}

// Nothing unpacked is executable but the program the plugin's manifest names.
void TestStore::pluginProgramIsMadeExecutable_data()
{
    QTest::addColumn<QJsonObject>("manifest");
    QTest::addColumn<QString>("program"); // empty: the install fails
    QTest::newRow("CodePath") << QJsonObject{{QStringLiteral("CodePath"),
                                              QStringLiteral("bin/run.sh")}}
                              << "bin/run.sh";
    QTest::newRow("CodePathMac first")
        << QJsonObject{{QStringLiteral("CodePath"), QStringLiteral("other.sh")},
                       {QStringLiteral("CodePathMac"), QStringLiteral("bin/run.sh")}}
        << "bin/run.sh";
    QTest::newRow("a page") << QJsonObject{{QStringLiteral("CodePath"), QStringLiteral("index")}}
                            << "index.html";
    QTest::newRow("outside the folder")
        << QJsonObject{{QStringLiteral("CodePath"), QStringLiteral("../bin/run.sh")}} << QString();
    QTest::newRow("a folder") << QJsonObject{{QStringLiteral("CodePath"), QStringLiteral("bin")}}
                              << QString();
    QTest::newRow("no program") << QJsonObject{{QStringLiteral("Name"), QStringLiteral("T")}}
                                << QString();
}

void TestStore::pluginProgramIsMadeExecutable()
{
    QFETCH(QJsonObject, manifest);
    QFETCH(QString, program);
    QTemporaryDir scratch;
    const QString marker = scratch.filePath(QStringLiteral("started"));
    const QByteArray script = "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n";
    const QString archive = scratch.filePath(QStringLiteral("tool.sdPlugin.zip"));
    QVERIFY(makeZip(
        archive,
        {{QStringLiteral("tool.sdPlugin/manifest.json"), QJsonDocument(manifest).toJson()},
         {QStringLiteral("tool.sdPlugin/bin/run.sh"), script},
         {QStringLiteral("tool.sdPlugin/other.sh"), script},
         {QStringLiteral("tool.sdPlugin/index.html"), "<html></html>"}},
        {QStringLiteral("tool.sdPlugin/bin/run.sh"), QStringLiteral("tool.sdPlugin/other.sh")}));
    const QByteArray bytes = TestEnv::readFile(archive);
    ItemServer server;
    QVERIFY(server.listen());
    server.setItem("/tool.sdPlugin.zip", bytes, ItemServer::Mode::Whole);
    const QString plugins = Utilities::getCorvalinthPluginsPath();
    const QString folder = plugins + QStringLiteral("/tool.sdPlugin");
    QDir(folder).removeRecursively();
    ZRStore store;
    QSignalSpy loaded(&store, &ZRStore::sigLoadPlugin);
    QSignalSpy failed(&store, &ZRStore::sigInstallFailed);
    PageClient page(ZRStore::pageOrigin());
    requestInstall(page, store, QStringLiteral("plugins"), QStringLiteral("requestInstallPlugin"),
                   server.url(QStringLiteral("/tool.sdPlugin.zip")), bytes);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() + failed.count() > 0, 30000);
    const QFileDevice::Permissions exe = QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                         QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (program.isEmpty()) {
        QCOMPARE(failed.count(), 1);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(stagingLeft(), QStringList());
        return;
    }
    QCOMPARE(loaded.count(), 1);
    for (const QString &file : {QStringLiteral("bin/run.sh"), QStringLiteral("other.sh"),
                                QStringLiteral("index.html"), QStringLiteral("manifest.json")}) {
        const bool executable = QFile::permissions(folder + QLatin1Char('/') + file) & exe;
        QVERIFY2(executable == (file == program && file.endsWith(QLatin1String(".sh"))),
                 qPrintable(file));
    }
    if (program.endsWith(QLatin1String(".sh"))) {
        // The program starts.
        QCOMPARE(QProcess::execute(folder + QLatin1Char('/') + program, {}), 0);
        QCOMPARE(TestEnv::readFile(marker), QByteArray("started\n"));
    }
    QDir(folder).removeRecursively();
}

// In a build with a store key, only items signed with it are installed.
void TestStore::signedItems_data()
{
    QTest::addColumn<QString>("signer"); // the key that signs; empty: no signature
    QTest::addColumn<bool>("installs");
    QTest::newRow("signed with the store key") << "store" << true;
    QTest::newRow("signed with another key") << "other" << false;
    QTest::newRow("not signed") << "" << false;
}

void TestStore::signedItems()
{
    QFETCH(QString, signer);
    QFETCH(bool, installs);
    QTemporaryDir keys;
    for (const char *name : {"store", "other"})
        QVERIFY(TestTls::openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                  QStringLiteral("ed25519"), QStringLiteral("-out"),
                                  QLatin1String(name) + QStringLiteral(".pem")},
                                 keys.path()));
    QVERIFY(TestTls::openssl(
        {"pkey", "-in", "store.pem", "-pubout", "-outform", "DER", "-out", "store.der"},
        keys.path()));
    ZRStore::setStoreKeyForTesting(TestEnv::readFile(keys.filePath("store.der")).right(32));
    const auto restore = qScopeGuard([] { ZRStore::setStoreKeyForTesting(QByteArray()); });
    const QString song = keys.filePath(QStringLiteral("tune.mp3"));
    QVERIFY(TestEnv::writeFile(song, "a tune"));
    QJsonObject extra;
    if (!signer.isEmpty()) {
        QVERIFY(TestTls::openssl({"pkeyutl", "-sign", "-inkey", signer + ".pem", "-rawin", "-in",
                                  "tune.mp3", "-out", "tune.sig"},
                                 keys.path()));
        extra.insert(QStringLiteral("signature"),
                     QString::fromLatin1(TestEnv::readFile(keys.filePath("tune.sig")).toBase64()));
    }
    const QByteArray bytes = TestEnv::readFile(song);
    ItemServer server;
    QVERIFY(server.listen());
    server.setItem("/tune.mp3", bytes, ItemServer::Mode::Whole);
    const QString installed = Utilities::getCorvalinthAudioPath() + QStringLiteral("/tune.mp3");
    QFile::remove(installed);
    ZRStore store;
    PageClient page(ZRStore::pageOrigin());
    requestInstall(page, store, QStringLiteral("sounds"), QStringLiteral("requestDownloadAudio"),
                   server.url(QStringLiteral("/tune.mp3")), bytes, extra);
    if (signer.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(page.events(), QStringList{QStringLiteral("cancelDownloadAudio")},
                                  20000);
        QCOMPARE(server.requestCount("/tune.mp3"), 0);
    } else {
        const QString end =
            installs ? QStringLiteral("installed") : QStringLiteral("installFailed");
        QTRY_VERIFY_WITH_TIMEOUT(page.events().contains(end), 20000);
    }
    QCOMPARE(QFileInfo::exists(installed), installs);
    QCOMPARE(stagingLeft(), QStringList());
}

// What a download left when the application ended is gone at the next start.
void TestStore::leftoverStagingIsRemovedAtStart()
{
    const QString plugins = Utilities::getCorvalinthPluginsPath();
    const QString icons = Utilities::getCorvalinthIconsPath();
    QVERIFY(QDir().mkpath(plugins + QStringLiteral("/.store-1234")));
    QVERIFY(TestEnv::writeFile(icons + QStringLiteral("/.store-5678/p.zip"), "part"));
    QVERIFY(QDir().mkpath(plugins + QStringLiteral("/kept.sdPlugin")));
    ZRStore store;
    QCOMPARE(stagingLeft(), QStringList());
    QVERIFY(QFileInfo(plugins + QStringLiteral("/kept.sdPlugin")).isDir());
    QDir(plugins + QStringLiteral("/kept.sdPlugin")).removeRecursively();
}

// The page reads its catalogue over https, or plain http from this computer
// only; it shows a download's progress and offers to cancel it.
void TestStore::catalogueOverHttpsOnly_data()
{
    QTest::addColumn<QString>("address"); // where the catalogue's server listens
    QTest::addColumn<bool>("redirected"); // the page is sent there from 127.0.0.1
    QTest::addColumn<bool>("read");
    QTest::newRow("http on this computer") << "127.0.0.1" << false << true;
    QTest::newRow("http on this computer over IPv6") << "::1" << false << true;
    QTest::newRow("http elsewhere") << "127.0.0.2" << false << false;
    QTest::newRow("redirected elsewhere") << "127.0.0.2" << true << false;
}

void TestStore::catalogueOverHttpsOnly()
{
    QFETCH(QString, address);
    QFETCH(bool, redirected);
    QFETCH(bool, read);
    ItemServer server;
    if (!server.listen(QHostAddress(address)))
        QSKIP("this loopback address cannot be listened on here");
    ItemServer redirector;
    QVERIFY(redirector.listen());
    redirector.setItem("/catalogue.json", QByteArray(), ItemServer::Mode::Redirect,
                       server.url(QStringLiteral("/catalogue.json")).toUtf8());
    const QJsonObject item{{QStringLiteral("title"), QStringLiteral("Tool")},
                           {QStringLiteral("kind"), QStringLiteral("plugin")},
                           {QStringLiteral("url"), QStringLiteral("https://h/tool.sdPlugin.zip")},
                           {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
                           {QStringLiteral("size"), 4096}};
    server.setItem("/catalogue.json",
                   QJsonDocument(QJsonObject{{QStringLiteral("items"), QJsonArray{item}}}).toJson(),
                   ItemServer::Mode::Whole);
    setCatalogue((redirected ? redirector : server).url(QStringLiteral("/catalogue.json")));
    ZRStore store;
    QSignalSpy accepted(&store, &ZRStore::sigPageConnected);
    store.loadStore(QStringLiteral("discover"));
    QTRY_VERIFY_WITH_TIMEOUT(accepted.count() > 0, 30000);
    ZRWebView *view = viewOf(store);
    const QString status = QStringLiteral("document.getElementById('status').textContent");
    if (!read) {
        const QString unreadable = LanguageUtilities::getTranslation(
                                       QStringLiteral("StorePageCatalogueUnreadable"), QString())
                                       .section(QLatin1String("%1"), 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(runScript(view, status).toString().startsWith(unreadable), 20000);
        QCOMPARE(runScript(view, QStringLiteral("catalogue.length")).toInt(), 0);
        QCOMPARE(redirector.requestCount("/catalogue.json"), redirected ? 1 : 0);
        // Straight away, the page does not even ask.
        if (!redirected)
            QCOMPARE(server.requestCount("/catalogue.json"), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(runScript(view, QStringLiteral("catalogue.length")).toInt(), 1,
                              20000);
    // A download's progress, as the store reports it, and the cancel it offers.
    runScript(view, QStringLiteral("onFrame({corvalinthStoreEvent: 'downloadProgress', payload: "
                                   "{title: 'Tool', received: 2048, total: 4096}}); true"));
    QCOMPARE(runScript(view, status).toString(),
             LanguageUtilities::getTranslation(QStringLiteral("StorePageProgress"), QString())
                 .replace(QLatin1String("%1"), QLatin1String("Tool"))
                 .replace(QLatin1String("%2"), QLatin1String("2"))
                 .replace(QLatin1String("%3"), QLatin1String("4")));
    QCOMPARE(runScript(view, QStringLiteral("document.getElementById('download').hidden")),
             QVariant(false));
    QCOMPARE(runScript(view, QStringLiteral("document.getElementById('progress').value")).toInt(),
             2048);
    QCOMPARE(
        runScript(view, QStringLiteral("document.getElementById('cancel').textContent")).toString(),
        LanguageUtilities::getTranslation(QStringLiteral("StorePageCancel"), QString()));
    runScript(view, QStringLiteral("onFrame({corvalinthStoreEvent: 'installFailed', payload: "
                                   "{title: 'Tool'}}); true"));
    QCOMPARE(runScript(view, QStringLiteral("document.getElementById('download').hidden")),
             QVariant(true));
}

// The page shows why an item it asked for was not installed (or removed),
// whether the store refused it before asking the user or its download or
// check failed afterwards: the user clicks the item's button in the real page
// and reads the status line.
void TestStore::pageShowsWhyNothingWasInstalled_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("url"); // empty: the item server's
    QTest::addColumn<int>("mode");
    QTest::addColumn<QJsonValue>("size"); // null: the file's own; undefined: none
    QTest::addColumn<bool>("wrongSha256");
    QTest::addColumn<QString>("signature"); // "": none; else a store key is set
    QTest::addColumn<int>("button");        // 0 installs, 1 removes
    QTest::addColumn<QString>("reason");    // the reason's key in the language tables
    using M = ItemServer::Mode;
    const QJsonValue own = QJsonValue::Null;
    // Refused before the user is asked.
    QTest::newRow("plain http elsewhere") << "plugin"
                                          << "tool.sdPlugin.zip"
                                          << "http://example.org/tool.sdPlugin.zip" << int(M::Whole)
                                          << own << false << "" << 0 << "StoreReasonNotHttps";
    QTest::newRow("no size") << "iconPack"
                             << "pack.sdIconPack.zip"
                             << "" << int(M::Whole) << QJsonValue(QJsonValue::Undefined) << false
                             << "" << 0 << "StoreReasonNoSize";
    QTest::newRow("over 1 GiB") << "audio"
                                << "song.mp3"
                                << "" << int(M::Whole)
                                << QJsonValue(double(ZRStore::MaxItemSize) + 1) << false << "" << 0
                                << "StoreReasonTooLarge";
    QTest::newRow("unsigned where the build has a store key")
        << "audio"
        << "song.mp3"
        << "" << int(M::Whole) << own << false << "none" << 0 << "StoreReasonNoSignature";
    QTest::newRow("removal of no plain file")
        << "audio"
        << ".."
        << "https://h/.." << int(M::Whole) << own << false << "" << 1 << "StoreReasonBadAddress";
    // Failed after the user said yes.
    QTest::newRow("stalled") << "iconPack"
                             << "pack.sdIconPack.zip"
                             << "" << int(M::Stall) << own << false << "" << 0
                             << "StoreReasonStalled";
    QTest::newRow("larger than declared") << "plugin"
                                          << "tool.sdPlugin.zip"
                                          << "" << int(M::Whole) << QJsonValue(1000) << false << ""
                                          << 0 << "StoreReasonLargerThanDeclared";
    QTest::newRow("checksum") << "plugin"
                              << "tool.sdPlugin.zip"
                              << "" << int(M::Whole) << own << true << "" << 0
                              << "StoreReasonChecksum";
    QTest::newRow("redirected off https")
        << "iconPack"
        << "pack.sdIconPack.zip"
        << "" << int(M::Redirect) << own << false << "" << 0 << "StoreReasonNotHttps";
    QTest::newRow("signature refused")
        << "audio"
        << "song.mp3"
        << "" << int(M::Whole) << own << false << "forged" << 0 << "StoreReasonSignature";
}

void TestStore::pageShowsWhyNothingWasInstalled()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, url);
    QFETCH(int, mode);
    QFETCH(QJsonValue, size);
    QFETCH(bool, wrongSha256);
    QFETCH(QString, signature);
    QFETCH(int, button);
    QFETCH(QString, reason);
    Timings::setForTesting(Timings::DownloadStall,
                           ItemServer::Mode(mode) == ItemServer::Mode::Stall ? 1000 : 30000);
    const auto restore = qScopeGuard([] {
        Timings::setForTesting(Timings::DownloadStall, 30000);
        ZRStore::setStoreKeyForTesting(QByteArray());
    });
    if (!signature.isEmpty())
        ZRStore::setStoreKeyForTesting(QByteArray(32, '\x01'));
    QByteArray bytes(200 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    ItemServer server;
    QVERIFY(server.listen());
    server.setItem("/" + file.toUtf8(), bytes, ItemServer::Mode(mode),
                   "http://example.org/" + file.toUtf8());
    QJsonObject item{
        {QStringLiteral("title"), QStringLiteral("Item")},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("url"), url.isEmpty() ? server.url(QLatin1Char('/') + file) : url},
        {QStringLiteral("sha256"), wrongSha256 ? QString(64, QLatin1Char('0')) : hexSha256(bytes)}};
    if (size.isNull())
        item.insert(QStringLiteral("size"), bytes.size());
    else if (!size.isUndefined())
        item.insert(QStringLiteral("size"), size);
    if (signature == QLatin1String("forged"))
        item.insert(QStringLiteral("signature"),
                    QString::fromLatin1(QByteArray(64, 'x').toBase64()));

    ZRStore store;
    ZRWebView *view = openOnCatalogueOf(server, item, store);
    QVERIFY(view);
    QVERIFY(clickInPage(view, rowButton(QStringLiteral("Item"), button)));

    const QString because =
        translated(button == 0 ? QStringLiteral("StorePageInstallFailedBecause")
                               : QStringLiteral("StorePageRemoveFailedBecause"));
    const QString why = translated(reason);
    QVERIFY2(!because.isEmpty() && !why.isEmpty(), "the texts are in the language tables");
    const QString expected = QString(because)
                                 .replace(QLatin1String("%2"), why)
                                 .replace(QLatin1String("%1"), QLatin1String("Item"));
    QTRY_COMPARE_WITH_TIMEOUT(pageStatus(view), expected, 30000);
    // One line, and the download's progress is gone.
    QVERIFY(!expected.contains(QLatin1Char('\n')));
    QCOMPARE(runScript(view, QStringLiteral("document.getElementById('download').hidden")),
             QVariant(true));
    QCOMPARE(store.pendingDownloadCount(), 0);
    QCOMPARE(stagingLeft(), QStringList());
}

CORVALINTH_TEST_MAIN(TestStore)
#include "tst_store.moc"
