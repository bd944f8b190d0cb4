// Latency of a soundboard key press until the player reports that it plays
// (real playback on the session's default output), and the cost of one
// performance-sampler tick against the live /proc.

#include "mediaplayer/soundboardcontroller.h"
#include "mediaplayer/soundmodule.h"
#include "systemperformance/qtcpuusagehelper.h"
#include "systemperformance/qtmemoryusagehelper.h"
#include "../../tests/sound/wavfile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class BenchSoundboard : public QObject
{
    Q_OBJECT

    // Asking loads the sound module, so the first press below pays for the
    // media back end, not for the module.
    static bool haveOutput()
    {
        const SoundModule *module = SoundModule::instance();
        return module && !module->outputs().isEmpty();
    }

private slots:
    void pressToStartPlaying()
    {
        if (!haveOutput())
            QSKIP("no sound output (start a PulseAudio server first)");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(writeToneWav(wav, 5.0));
        SoundboardController controller;
        int starts = 0;
        connect(&controller, &SoundboardController::sigStartPlaying, this, [&] { ++starts; });
        const QJsonObject settings{{"path", wav},
                                   {"actionType", SoundboardController::PlayOrReplay}};

        QElapsedTimer cold;
        cold.start();
        controller.press(QStringLiteral("K"), settings);
        QVERIFY(QTest::qWaitFor([&] { return starts > 0; }, 20000));
        qInfo("first press (back end loading): %lld ms", cold.elapsed());

        // Pressing another key each time: a new player, a new pipeline.
        int key = 0;
        QBENCHMARK
        {
            const int before = starts;
            controller.press(QStringLiteral("K%1").arg(++key), settings);
            QVERIFY(QTest::qWaitFor([&] { return starts > before; }, 20000));
        }
        controller.stopAll();
    }

    void pressToStartPlayingSameKey()
    {
        if (!haveOutput())
            QSKIP("no sound output (start a PulseAudio server first)");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(writeToneWav(wav, 5.0));
        SoundboardController controller;
        int starts = 0;
        connect(&controller, &SoundboardController::sigStartPlaying, this, [&] { ++starts; });
        const QJsonObject settings{{"path", wav},
                                   {"actionType", SoundboardController::PlayOrReplay}};
        controller.press(QStringLiteral("K"), settings);
        QVERIFY(QTest::qWaitFor([&] { return starts > 0; }, 20000));
        QBENCHMARK
        {
            const int before = starts;
            controller.press(QStringLiteral("K"), settings);
            QVERIFY(QTest::qWaitFor([&] { return starts > before; }, 20000));
        }
        controller.stopAll();
    }

    void samplerTick()
    {
        QtCpuUsageHelper cpu;
        QtMemoryUsageHelper memory;
        QString texts;
        QBENCHMARK
        {
            texts = QStringLiteral("%1%").arg(cpu.GetSystemCurrentCPUUsage()) +
                    QStringLiteral("%1%").arg(memory.GetSystemCurrentMemoryUsage());
        }
        QVERIFY(!texts.isEmpty());
    }
};

QTEST_MAIN(BenchSoundboard)
#include "bench_soundboard.moc"
