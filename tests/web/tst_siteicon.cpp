#include "testmain.h"

#include "loopbackhttpserver.h"
#include "reservedport.h"
#include "utilities/utilities.h"
#include "utilities/timings.h"
#include "webengineview/webenginestart.h"
#include "webengineview/zrwebview.h"

#include <QFile>

#include <QBuffer>
#include <QSignalSpy>

namespace {
QByteArray pngBytes(const QColor &color)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray PageWithIcon =
    "<!DOCTYPE html><html><head><title>t</title>"
    "<link rel=\"icon\" type=\"image/png\" href=\"/icon.png?v=1\"></head><body>page</body></html>";
// Whether a library whose file name contains the text is mapped into this process.
bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

const QByteArray PageWithoutIcon =
    "<!DOCTYPE html><html><head><title>t</title></head><body>page</body></html>";
} // namespace

// A web site's icon through a hidden web view, against pages served on loopback.
class TestSiteIcon : public QObject
{
    Q_OBJECT

private slots:
    // The engine's first start takes seconds; the time limits below are about
    // the wait for the icon, so the engine is started beforehand.
    void initTestCase()
    {
        // This test links no web engine library: the first view loads the module.
        QVERIFY(!ZRWebEngine::isLoaded());
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!mapped("libQt6Quick"));
        ZRWebEngine *engine = ZRWebEngine::instance();
        QVERIFY(engine);
        QVERIFY(mapped("libQt6WebEngineCore"));
        std::unique_ptr<ZRWebView> view(engine->createView(nullptr));
        QSignalSpy loaded(view.get(), &ZRWebView::sigLoadFinished);
        view->setHtml(QStringLiteral("<html><body>warm</body></html>"));
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded.first().first().toBool());
    }

    void iconOfAPage()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setRoute("/", {"text/html", PageWithIcon});
        server.setRoute("/icon.png", {"image/png", pngBytes(QColor(200, 30, 40))});

        // A loaded machine (the suite runs in parallel) may need more than the
        // production limit; what counts here is that the icon comes back.
        Timings::setForTesting(Timings::SiteIcon, 15000);
        QElapsedTimer clock;
        clock.start();
        const QPixmap icon = Utilities::getWebUrlIcon(server.url(QStringLiteral("/")));
        Timings::resetForTesting();
        QVERIFY2(!icon.isNull(), "no icon came back");
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.toImage().pixelColor(16, 16), QColor(200, 30, 40));
        // Answered when the icon arrived, not at the end of the limit.
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(server.requestCount("/icon.png") >= 1);
    }

    void emptyWithinTheTimeLimit_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QByteArray>("iconBody");
        QTest::newRow("page without an icon") << PageWithoutIcon << true << QByteArray();
        QTest::newRow("icon that is not an image") << PageWithIcon << true << QByteArray("not an image");
        QTest::newRow("nothing listening") << QByteArray() << false << QByteArray();
        // clang-format on
    }

    void emptyWithinTheTimeLimit()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, listening);
        QFETCH(QByteArray, iconBody);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setRoute("/", {"text/html", page});
        if (!iconBody.isEmpty())
            server.setRoute("/icon.png", {"image/png", iconBody});
        QString address = server.url(QStringLiteral("/"));
        // A port of the test's own that refuses every connection.
        const ReservedPort closed(ReservedPort::Refusing);
        if (!listening) {
            QVERIFY(closed.port() > 0);
            address = QStringLiteral("http://127.0.0.1:%1/").arg(closed.port());
        }

        QElapsedTimer clock;
        clock.start();
        const QPixmap icon = Utilities::getWebUrlIcon(address);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(icon.isNull());
        QVERIFY2(elapsed < Timings::ms(Timings::SiteIcon) + 2000,
                 qPrintable(QString::number(elapsed)));

        // Whatever the page still does after the call has returned reaches nothing.
        QTest::qWait(500);
    }
};

int main(int argc, char *argv[])
{
    TestEnv::isolateHome();
    // As the application's main does.
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    TestSiteIcon tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_siteicon.moc"
