#include "testmain.h"
#include "singleapplication/singleapplication.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

constexpr int kScreenOff = 600000;

class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

// Mouse presses anywhere in the application restart the pad's screen-off
// countdown, at most once per tick of the application's counter.
class TestSingleAppNotify : public QObject
{
    Q_OBJECT

private slots:
    void pressRestartsScreenOffCountdownOncePerTick()
    {
        auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        QVERIFY(app->isPrimary());
        UsbManager usb;
        auto *timer = usb.findChild<QTimer *>(QStringLiteral("screenOffTimer"));
        QVERIFY(timer);
        PressCounter widget;
        widget.resize(50, 50);
        widget.show();

        usb.resetScreenOffTimer(kScreenOff);
        QTest::qWait(Timings::ms(Timings::WakeOnPressTick) + 100);
        // A press before the manager is set: nothing to restart, but the
        // counter starts over.
        QTest::mousePress(&widget, Qt::LeftButton);
        app->setUsbManeger(&usb);
        // Within the same tick: no restart.
        QTest::mousePress(&widget, Qt::LeftButton);
        QVERIFY2(timer->remainingTime() < kScreenOff - 1000,
                 qPrintable(QString::number(timer->remainingTime())));

        QTest::qWait(Timings::ms(Timings::WakeOnPressTick) + 100);
        QTest::mousePress(&widget, Qt::LeftButton);
        QVERIFY2(timer->remainingTime() > kScreenOff - 1000,
                 qPrintable(QString::number(timer->remainingTime())));
        // Every press reached the widget as usual.
        QCOMPARE(widget.presses, 3);
        app->setUsbManeger(nullptr);
    }
};

int main(int argc, char *argv[])
{
    TestEnv::isolateHome();
    // The guard's block and socket in a folder of this run alone.
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    Timings::setForTesting(Timings::WakeOnPressTick, 2000);
    SingleApplication app(argc, argv, false, SingleApplication::UserScope, 1000, QString());
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    TestSingleAppNotify test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleappnotify.moc"
