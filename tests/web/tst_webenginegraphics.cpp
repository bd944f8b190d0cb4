#include "testmain.h"

#include "webengineview/webenginestart.h"
#include "webengineview/webengineview.h"

#include <QOpenGLContext>
#include <QSignalSpy>
#include <QWebEngineProfile>

// The shared OpenGL context of the web views, put off at start as the
// application's main does: not made with the application object, made before
// the first web view, whose page then loads and draws.
class TestWebEngineGraphics : public QObject
{
    Q_OBJECT

private slots:
    void noContextMadeAtStart()
    {
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared);
        QVERIFY(!shared->isValid());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    }

    void firstViewMakesItAndDraws()
    {
        WebEngineView view;
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared && shared->isValid());
        QVERIFY(WebEngineStart::prepareGraphics());
        QCOMPARE(QOpenGLContext::globalShareContext(), shared);

        view.resize(240, 160);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setHtml(QStringLiteral("<html><body style='margin:0;background:#00ff00'>"
                                    "</body></html>"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(loaded.wait(60000) || !loaded.isEmpty());
        QVERIFY(loaded.first().first().toBool());
        // The page's colour reaches the widget once the compositor has drawn.
        QTRY_COMPARE_WITH_TIMEOUT(view.grab().toImage().pixelColor(120, 80), QColor(0, 255, 0),
                                  30000);

        // A second view shares the same context.
        WebEngineView second(view.page()->profile());
        QCOMPARE(QOpenGLContext::globalShareContext(), shared);
    }
};

int main(int argc, char *argv[])
{
    TestEnv::isolateHome();
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    TestWebEngineGraphics tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_webenginegraphics.moc"
