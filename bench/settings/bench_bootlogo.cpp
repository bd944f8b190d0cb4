// Boot-logo figures: a 50-frame 480 x 854 animation from the button's upload
// call to the job on the device link's queue, and the longest the GUI event
// loop went without turning meanwhile.

#include "testmain.h"

#include "usblink/usblinkfixture.h"
#include "usbmanager/giftool.h"
#include "utilities/utilities.h"
#include "zrsetting/zrbootlogo.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

class BenchBootLogo : public QObject
{
    Q_OBJECT

private slots:
    void fiftyFrameAnimation()
    {
        QTemporaryDir dir;
        QList<QImage> frames;
        for (int i = 0; i < 50; ++i) {
            QImage frame(480, 854, QImage::Format_RGB32);
            frame.fill(QColor(i * 5, 255 - i * 5, (i * 37) % 256));
            frames << frame;
        }
        const QString path = dir.filePath(QStringLiteral("logo.gif"));
        GIFTool tool;
        QVERIFY(tool.encodeGif(frames, path, 40));

        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK620")));
        Utilities::saveCurrentDevice(QStringLiteral("VXK620"));
        ZRBootLogo logo(f.manager);
        logo.setNotifier([](const QString &, const QString &) {});
        QSignalSpy queued(&logo, &ZRBootLogo::sigQueued);

        // A 1 ms timer: the gaps between its turns are the loop's stalls.
        qint64 longestStall = 0;
        QElapsedTimer sinceTurn;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestStall = qMax(longestStall, sinceTurn.restart()); });

        QElapsedTimer clock;
        QBENCHMARK_ONCE
        {
            clock.start();
            sinceTurn.start();
            ticker.start();
            QCOMPARE(logo.uploadFile(path), ZRBootLogo::Outcome::Preparing);
            QVERIFY(queued.wait(60000));
            ticker.stop();
        }
        qInfo("prepared and queued in %lld ms; longest event-loop stall %lld ms", clock.elapsed(),
              longestStall);
    }
};

CORVALINTH_TEST_MAIN(BenchBootLogo)
#include "bench_bootlogo.moc"
