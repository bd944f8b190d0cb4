#include "testmain.h"
#include "webengineview/zrwebview.h"

#include <QFile>
#include <QtTest>

// A program that makes its application object without first calling
// WebEngineStart::deferGraphics(): the module is refused with a logged reason
// instead of being loaded into a process it would take down.
class TestWebEngineLateLoad : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutTheSharedContext()
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("web engine module was not loaded"));
        QCOMPARE(ZRWebEngine::instance(), nullptr);
        QVERIFY(!ZRWebEngine::isLoaded());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6WebEngineCore"));
        // Asked again, it says nothing more and stays unloaded.
        QCOMPARE(ZRWebEngine::instance(), nullptr);
    }
};

CORVALINTH_TEST_MAIN(TestWebEngineLateLoad)
#include "tst_webenginelateload.moc"
