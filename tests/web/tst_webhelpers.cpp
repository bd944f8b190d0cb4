#include "testmain.h"

#include "logcapture.h"
#include "loopbackhttpserver.h"
#include "platform/platform.h"
#include "utilities/utilities.h"
#include "utilities/timings.h"

#include <QLabel>
#include <QMutex>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

// Records what the helpers ask of the desktop and answers from a fixed set.
class ScriptedPlatform : public Platform
{
public:
    bool openUrl(const QUrl &url) override
    {
        QMutexLocker locker(&mutex);
        opened << url.toString();
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        return accepted.contains(url.toString());
    }

    QStringList openedUrls()
    {
        QMutexLocker locker(&mutex);
        return opened;
    }

    QMutex mutex;
    QStringList opened;
    QSet<QString> accepted;
    bool onGuiThread = true;
};

namespace {
QString asUrl(const QString &text)
{
    return QUrl(text).toString();
}

QStringList asUrls(const QStringList &texts)
{
    QStringList result;
    for (const QString &text : texts)
        result << asUrl(text);
    return result;
}

// Gives queued openings a chance to run, then a little longer so that
// openings that should not happen would show.
void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(50);
}
} // namespace

class TestWebHelpers : public QObject
{
    Q_OBJECT

private:
    ScriptedPlatform *m_platform = nullptr;

    // Columns of the opening tests: the text handed to the helper, the addresses
    // the desktop accepts, the addresses it is asked for (in order) and the
    // critical log line expected (empty: none).
    static void addOpeningColumns()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("expectedOpened");
        QTest::addColumn<QString>("expectedLog");
    }

    // Hands the row's text to open and checks what the desktop was asked and
    // what was logged.
    void checkOpenings(const std::function<void(const QString &)> &open)
    {
        QFETCH(QString, text);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, expectedOpened);
        QFETCH(QString, expectedLog);

        for (const QString &url : accepted)
            m_platform->accepted.insert(asUrl(url));
        LogCapture log;
        open(text);
        // Nothing is opened while the caller still runs.
        QVERIFY(m_platform->openedUrls().isEmpty());
        QTRY_COMPARE(m_platform->openedUrls().size(), expectedOpened.size());
        settle();
        QCOMPARE(m_platform->openedUrls(), asUrls(expectedOpened));
        QVERIFY(m_platform->onGuiThread);
        QCOMPARE(log.messages(QtCriticalMsg),
                 expectedLog.isEmpty() ? QStringList() : QStringList{expectedLog});
    }

private slots:
    void init()
    {
        m_platform = new ScriptedPlatform;
        Platform::setInstance(m_platform);
    }

    void cleanup()
    {
        settle();
        Platform::setInstance(nullptr);
        delete m_platform;
        m_platform = nullptr;
        Timings::resetForTesting();
    }

    void openWebUrl_data()
    {
        // clang-format off
        addOpeningColumns();

        QTest::newRow("https opened once, unchanged")
            << "https://example.org/a?b=1" << QStringList{"https://example.org/a?b=1"}
            << QStringList{"https://example.org/a?b=1"} << QString();
        QTest::newRow("blanks around the address are dropped")
            << "  \thttp://example.org/ \n" << QStringList{"http://example.org/"}
            << QStringList{"http://example.org/"} << QString();
        QTest::newRow("bare host tried as http first")
            << "example.org" << QStringList{"http://example.org"} << QStringList{"http://example.org"} << QString();
        QTest::newRow("https only when http fails")
            << "example.org" << QStringList{"https://example.org"}
            << QStringList{"http://example.org", "https://example.org"} << QString();
        QTest::newRow("upper-case scheme counts as a bare text")
            << "HTTP://example.org" << QStringList{"http://HTTP://example.org"}
            << QStringList{"http://HTTP://example.org"} << QString();
        QTest::newRow("other schemes become part of an http address")
            << "javascript:alert(1)" << QStringList{}
            << QStringList{"http://javascript:alert(1)", "https://javascript:alert(1)"}
            << QString::fromUtf8("无法打开网页Url：https://javascript:alert(1)");
        QTest::newRow("failed https is logged")
            << "https://example.org/page" << QStringList{} << QStringList{"https://example.org/page"}
            << QString::fromUtf8("无法打开网页Url：https://example.org/page");
        QTest::newRow("logged address keeps no credentials or query")
            << "user:secret@example.org/p?token=secret#frag" << QStringList{}
            << QStringList{"http://user:secret@example.org/p?token=secret#frag",
                           "https://user:secret@example.org/p?token=secret#frag"}
            << QString::fromUtf8("无法打开网页Url：https://example.org/p");
        // clang-format on
    }

    void openWebUrl()
    {
        checkOpenings([](const QString &text) { Utilities::openWebUrl(text); });
    }

    // Callers on worker threads (plugin host, request threads) still get the
    // address opened on the GUI thread.
    void openingsFromWorkerThreadsRunOnTheGuiThread()
    {
        m_platform->accepted = {asUrl("https://example.org/"), asUrl("file:///tmp")};
        QThread *worker = QThread::create([] {
            Utilities::openWebUrl(QStringLiteral("https://example.org/"));
            Utilities::openFileUrl(QStringLiteral("/tmp"));
        });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QTRY_COMPARE(m_platform->openedUrls().size(), 2);
        QVERIFY(m_platform->onGuiThread);
    }

    void openFileUrl_data()
    {
        // clang-format off
        addOpeningColumns();

        QTest::newRow("absolute path opened at its file address")
            << "/srv/data/a b.txt" << QStringList{"file:///srv/data/a b.txt"}
            << QStringList{"file:///srv/data/a b.txt"} << QString();
        QTest::newRow("blanks around the path are dropped")
            << "  /srv/data \n" << QStringList{"file:///srv/data"}
            << QStringList{"file:///srv/data"} << QString();
        QTest::newRow("file address is not prefixed twice")
            << "file:///srv/data" << QStringList{"file:///srv/data"} << QStringList{"file:///srv/data"}
            << QString();
        QTest::newRow("a failing opening is logged with the file address")
            << " /srv/nothing " << QStringList{} << QStringList{"file:///srv/nothing"}
            << QString::fromUtf8("无法打开文件Url：file:///srv/nothing");
        // clang-format on
    }

    void openFileUrl()
    {
        checkOpenings([](const QString &text) { Utilities::openFileUrl(text); });
    }

    void openFileOpensOnlyWhatExists()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("present.txt"));
        QFile(file).open(QIODevice::WriteOnly);
        m_platform->accepted.insert(QUrl::fromLocalFile(file).toString());

        LogCapture log;
        Utilities::openFile(dir.filePath(QStringLiteral("absent.txt")));
        Utilities::openFile(file);
        QTRY_COMPARE(m_platform->openedUrls(), QStringList{QUrl::fromLocalFile(file).toString()});
        settle();
        QCOMPARE(m_platform->openedUrls().size(), 1);
        QVERIFY2(log.all().isEmpty(), qPrintable(log.all()));
    }

    void requestMethodsAndHeaders_data()
    {
        // clang-format off
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("0 is GET") << 0 << QByteArray("GET");
        QTest::newRow("1 is POST") << 1 << QByteArray("POST");
        QTest::newRow("2 is GET") << 2 << QByteArray("GET");
        QTest::newRow("3 is PUT") << 3 << QByteArray("PUT");
        QTest::newRow("4 is DELETE") << 4 << QByteArray("DELETE");
        QTest::newRow("other numbers are GET") << 9 << QByteArray("GET");
        // clang-format on
    }

    void requestMethodsAndHeaders()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, verb);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setRoute("/hook", {"application/json", "{}"});
        QString address =
            QStringLiteral("  ") + server.url(QStringLiteral("/hook?x=1")) + QStringLiteral(" \n");

        LogCapture log;
        Utilities::sendHttpReqult(address, method);
        QCOMPARE(address, server.url(QStringLiteral("/hook?x=1")));

        QTRY_COMPARE(server.requests().size(), 1);
        const LoopbackHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, verb);
        QCOMPARE(request.target, QByteArray("/hook?x=1"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(request.body.isEmpty());
        // The answer is taken and the connection released without a complaint.
        QTRY_COMPARE(server.closedConnections(), 1);
        QVERIFY2(log.messages(QtCriticalMsg).isEmpty(), qPrintable(log.all()));
    }

    // Only web addresses are requested: a local file is not read, and a bare
    // host is asked over http.
    void onlyWebAddressesAreRequested()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setRoute("/bare", {"application/json", "{}"});
        QTemporaryDir folder;
        const QString local = folder.filePath(QStringLiteral("probe.json"));
        QFile probe(local);
        QVERIFY(probe.open(QIODevice::WriteOnly) && probe.write("{}") == 2);
        probe.close();
        QString fileAddress = QUrl::fromLocalFile(local).toString();
        QString other = QStringLiteral("ftp://127.0.0.1/x?token=secret");

        LogCapture log;
        Utilities::sendHttpReqult(fileAddress, 2);
        Utilities::sendHttpReqult(other, 2);
        QCOMPARE(log.messages(QtWarningMsg).filter(QStringLiteral("not an http or https")).size(),
                 2);
        QVERIFY2(!log.all().contains(QStringLiteral("secret")), qPrintable(log.all()));

        QString bare = server.url(QStringLiteral("/bare")).mid(QStringLiteral("http://").size());
        Utilities::sendHttpReqult(bare, 2);
        QTRY_COMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/bare"));
    }

    void failedRequestIsLoggedWithoutSecrets()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        QString address = server.url(QStringLiteral("/missing?token=secret"));

        LogCapture log;
        Utilities::sendHttpReqult(address, 1);
        QTRY_COMPARE(log.messages(QtCriticalMsg).size(), 1);
        const QString line = log.messages(QtCriticalMsg).first();
        QVERIFY2(
            line.startsWith(QStringLiteral("request protobufHttp found error ... code: 404 %1\n")
                                .arg(int(QNetworkReply::ContentNotFoundError))),
            qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("/missing")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }

    void silentServerEndsAfterTheTimeOut()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setSilent(true);
        Timings::setForTesting(Timings::WebRequest, 400);
        QString address = server.url(QStringLiteral("/slow?token=secret"));

        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        Utilities::sendHttpReqult(address, 2);
        QTRY_COMPARE(server.requests().size(), 1);
        // The request gives up: the connection is closed and a line says why.
        QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 10000);
        QVERIFY(clock.elapsed() >= 400);
        QTRY_VERIFY(!log.messages(QtWarningMsg).filter(QStringLiteral("400 ms")).isEmpty());
        QVERIFY2(!log.all().contains(QStringLiteral("secret")), qPrintable(log.all()));
        QVERIFY2(log.messages(QtWarningMsg)
                     .filter(QStringLiteral("400 ms"))
                     .first()
                     .contains(QStringLiteral("/slow")),
                 qPrintable(log.all()));
    }

    void urlForLog_data()
    {
        // clang-format off
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain address unchanged") << "https://example.org/a/b" << "https://example.org/a/b";
        QTest::newRow("query and fragment removed") << "https://example.org/a?key=1#x" << "https://example.org/a";
        QTest::newRow("user information removed")
            << "https://me:pw@example.org:8080/a" << "https://example.org:8080/a";
        QTest::newRow("unreadable address still cut")
            << "http://me:pw@exa mple.org/%%?token=1" << "http://exa mple.org/%%";
        // clang-format on
    }

    void urlForLog()
    {
        QFETCH(QString, address);
        QFETCH(QString, logged);
        QCOMPARE(Utilities::urlForLog(address), logged);
    }

    void resizeImageCentresWithoutScaling_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("small image") << QSize(100, 50) << int(QImage::Format_ARGB32) << QPoint(190, 402);
        QTest::newRow("odd margins truncate") << QSize(101, 51) << int(QImage::Format_RGB32) << QPoint(189, 401);
        QTest::newRow("larger image cropped on all sides")
            << QSize(600, 900) << int(QImage::Format_RGB888) << QPoint(-60, -23);
        QTest::newRow("negative halves truncate toward zero")
            << QSize(481, 855) << int(QImage::Format_ARGB32) << QPoint(0, 0);
        QTest::newRow("indexed image keeps its format")
            << QSize(100, 50) << int(QImage::Format_Indexed8) << QPoint(190, 402);
        // clang-format on
    }

    void resizeImageCentresWithoutScaling()
    {
        QFETCH(QSize, source);
        QFETCH(int, format);
        QFETCH(QPoint, offset);

        QImage image(source, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 7 * 30 + 10, y % 7 * 30 + 10, 200));
        }
        image = image.convertToFormat(QImage::Format(format));

        const QImage result = Utilities::resizeImage(image, 480, 854, Qt::black);
        QCOMPARE(result.size(), QSize(480, 854));
        QCOMPARE(int(result.format()), format);

        // Every canvas pixel is either the source pixel under it or black.
        const QRect placed(offset, source);
        for (int y = 0; y < 854; y += 13) {
            for (int x = 0; x < 480; x += 7) {
                const QRgb expected = placed.contains(x, y)
                                          ? image.pixel(x - offset.x(), y - offset.y())
                                          : qRgb(0, 0, 0);
                if (result.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
        // The placed rectangle's edges, exactly.
        if (placed.left() > 0) {
            QCOMPARE(result.pixel(placed.left() - 1, placed.top()), qRgb(0, 0, 0));
            QCOMPARE(result.pixel(placed.left(), placed.top()), image.pixel(0, 0));
        }
        if (placed.left() < 0)
            QCOMPARE(result.pixel(0, 0), image.pixel(-offset.x(), -offset.y()));
    }

    void pixmapIsOnly48Bit_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QPoint>>("opaque");
        QTest::addColumn<bool>("only48");
        QTest::newRow("transparent") << QSize(96, 96) << QList<QPoint>{} << true;
        QTest::newRow("under 50 high, fully drawn") << QSize(96, 49) << QList<QPoint>{{-1, -1}} << true;
        QTest::newRow("pixel at 49,49") << QSize(96, 96) << QList<QPoint>{{49, 49}} << false;
        QTest::newRow("far corner") << QSize(96, 96) << QList<QPoint>{{95, 95}} << false;
        QTest::newRow("column 48 is not looked at") << QSize(96, 96) << QList<QPoint>{{48, 95}} << true;
        QTest::newRow("row 48 is not looked at") << QSize(96, 96) << QList<QPoint>{{95, 48}} << true;
        QTest::newRow("first 49 columns and rows drawn")
            << QSize(96, 96) << QList<QPoint>{{0, 0}, {48, 48}, {10, 90}, {90, 10}} << true;
        // clang-format on
    }

    void pixmapIsOnly48Bit()
    {
        QFETCH(QSize, size);
        QFETCH(QList<QPoint>, opaque);
        QFETCH(bool, only48);

        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (const QPoint &point : opaque) {
            if (point == QPoint(-1, -1))
                image.fill(Qt::red);
            else
                image.setPixel(point, qRgba(0, 0, 0, 1));
        }
        QCOMPARE(Utilities::pixmapIsOnly48Bit(QPixmap::fromImage(image)), only48);
    }

    void labelDisplaysTextAdaptively()
    {
        QVERIFY(!Utilities::QLabelDisplaysTextAdaptively(nullptr));

        for (bool heightForWidth : {false, true}) {
            QLabel label;
            QSizePolicy before(QSizePolicy::Fixed, QSizePolicy::Minimum, QSizePolicy::Label);
            before.setHorizontalStretch(3);
            before.setVerticalStretch(2);
            before.setHeightForWidth(heightForWidth);
            label.setSizePolicy(before);

            QVERIFY(Utilities::QLabelDisplaysTextAdaptively(&label));
            const QSizePolicy after = label.sizePolicy();
            QCOMPARE(after.horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(after.verticalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(after.horizontalStretch(), 0);
            QCOMPARE(after.verticalStretch(), 0);
            QCOMPARE(after.hasHeightForWidth(), heightForWidth);
            QVERIFY(label.wordWrap());
        }
    }

    void applicationFileName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("only the last suffix goes") << "/opt/tools/archive.tar.gz" << "archive.tar";
        QTest::newRow("no suffix") << "/usr/bin/gimp" << "gimp";
        QTest::newRow("bundle-like name on this platform") << "/Applications/Tool Box.app" << "Tool Box";
        // clang-format on
    }

    void applicationFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Utilities::getApplicationFileName(path), name);
    }

    void applicationIconIsEmptyForMissingPath()
    {
        QTemporaryDir dir;
        QVERIFY(Utilities::getApplicationIcon(dir.filePath(QStringLiteral("absent"))).isNull());
    }

    void executableStartsInItsCanonicalFolderWithoutArguments()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")),
                            dir.filePath(QStringLiteral("alias"))));
        const QString script = dir.filePath(QStringLiteral("real/tool.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$(pwd) $#\" > \"$(dirname \"$0\")/ran.txt\"\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));

        Utilities::openExecutableFile(dir.filePath(QStringLiteral("alias/tool.sh")));
        const QString ran = dir.filePath(QStringLiteral("real/ran.txt"));
        QTRY_VERIFY(QFileInfo(ran).size() > 0);
        QFile output(ran);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(output.readAll()).trimmed(),
                 QFileInfo(dir.filePath(QStringLiteral("real"))).canonicalFilePath() +
                     QStringLiteral(" 0"));
    }

    void executableWithEmptyPathIsRefused()
    {
        LogCapture log;
        Utilities::openExecutableFile(QString());
        QCOMPARE(log.messages(QtCriticalMsg).size(), 1);
        QVERIFY(log.messages(QtCriticalMsg)
                    .first()
                    .contains(QString::fromUtf8("要打开的文件路径不能为空的！")));
        Utilities::openExecutableFile(QStringLiteral("/nonexistent/program"));
    }
};

CORVALINTH_TEST_MAIN(TestWebHelpers)
#include "tst_webhelpers.moc"
