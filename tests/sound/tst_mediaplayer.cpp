/*
 * Runs real playback of small files generated or copied into a temporary directory, and watches it
 * from three sides: the player's signals, the captured log and the position of the Qt engine
 * inside. Playback is asynchronous, so tests start it, wait for the start signal and only then act
 * or compare. Stream counts from the sound server show whether a deleted player really lets go of
 * its output. Tests that need an output begin with REQUIRE_SOUND, which skips or fails them
 * depending on the environment.
 */
#include "../web/logcapture.h"
#include "mediaplayer/mediaplayer.h"
#include "mediaplayer/soundboardcontroller.h"
#include "testmain.h"
#include "utilities/timings.h"
#include "wavfile.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

// MediaPlayer playing for real through the session's PulseAudio null sink.
// Without a sound server (a developer machine without PulseAudio) the tests
// that need one skip; where the test script started one they must pass.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

private:
    // Removes its files when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_shortWav; // 0.4 s
    QString m_longWav;  // 12 s
    QString m_mp4;

    // Upper limit in milliseconds for the polling checks. They go on as soon as their condition
    // holds, so a generous value costs time only on failure.
    static constexpr int Patience = 20000;

    static bool soundServerRequired()
    {
        return qEnvironmentVariableIsSet("CORVALINTH_SOUND_SERVER");
    }

    bool haveSound() { return !QMediaDevices::audioOutputs().isEmpty(); }

    // The sink inputs the sound server has now, -1 when it cannot be asked.
    static int sinkInputs()
    {
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        // Without PULSE_SERVER, pactl would ask whatever server it finds by default, and the count
        // could include streams of other programs.
        if (pactl.isEmpty() || !qEnvironmentVariableIsSet("PULSE_SERVER"))
            return -1;
        QProcess process;
        process.start(pactl, {QStringLiteral("list"), QStringLiteral("short"),
                              QStringLiteral("sink-inputs")});
        // waitForFinished() is also false when the program could not start, so a failed start and
        // a timeout both give -1.
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return -1;
        // Splitting empty output still gives one empty element. Counting the non-empty lines makes
        // that 0 streams instead of 1.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        return int(std::count_if(lines.begin(), lines.end(),
                                 [](const QByteArray &line) { return !line.isEmpty(); }));
    }

// A macro because QFAIL and QSKIP return from the function they stand in; inside a helper function
// they would leave the helper and the test would run on. The do/while makes it a single statement
// that takes a semicolon.
#define REQUIRE_SOUND()                                                                            \
    do {                                                                                           \
        if (!haveSound()) {                                                                        \
            if (soundServerRequired())                                                             \
                QFAIL("the session's sound server offers no output");                              \
            QSKIP("no sound output here");                                                         \
        }                                                                                          \
    } while (false)

private slots:
    void initTestCase()
    {
        // Names with "#" and "?" must still name the file.
        m_shortWav = m_dir.filePath(QStringLiteral("beep #1?.wav"));
        // The upper-case ending is deliberate too: tests that play this file also show that the
        // case of the ending does not matter.
        m_longWav = m_dir.filePath(QStringLiteral("tone?long#.WAV"));
        m_mp4 = m_dir.filePath(QStringLiteral("clip #2?.mp4"));
        QVERIFY(writeToneWav(m_shortWav, 0.4));
        QVERIFY(writeToneWav(m_longWav, 12.0));
        // QFile::copy() does not overwrite, which is no obstacle in a fresh temporary directory.
        QVERIFY(QFile::copy(TestEnv::sourceDir() + QStringLiteral("/tests/sound/data/tiny.mp4"),
                            m_mp4));
        qInfo() << "outputs:" << QMediaDevices::audioOutputs().size()
                << "default:" << QMediaDevices::defaultAudioOutput().description();
    }

    void init()
    {
        // A failed check leaves its test at once, so videoProbe() may not reach its own reset.
        // This keeps its long limit from the next test.
        Timings::resetForTesting();
    }

    void acceptedSources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        for (const char *ending : {".mp3", ".wav", ".mp4", ".m4a", ".m4b", ".m4p", ".mov", ".aiff",
                                   ".flac", ".MP3", ".Flac", ".WaV"})
            QTest::newRow(ending) << QStringLiteral("/a/b") + QLatin1String(ending) << true;
        // Near misses: in ".mp3.txt" only the last ending counts, "mp3" gives "/a/bmp3" without a
        // dot, and the empty one leaves "/a/b" with no ending at all.
        for (const char *ending : {".ogg", ".aac", ".wma", ".mp3.txt", "mp3", ""})
            QTest::newRow(ending) << QStringLiteral("/a/b") + QLatin1String(ending) << false;
    }
    void acceptedSources()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(MediaPlayer::isAcceptedSource(path), accepted);
    }

    void withoutSourceNothingHappens()
    {
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        LogCapture log;
        player.play();
        player.play(QString());
        // Both forms of play() have to complain, the one without an argument and the one given an
        // empty path, hence two messages.
        QCOMPARE(log.messages(QtCriticalMsg).count(QStringLiteral("请设置多媒体文件！")), 2);
        // With no source, the other controls must do nothing and must not report a state change
        // either.
        player.stop();
        player.pause();
        player.resume();
        player.seek(3);
        player.fastForward();
        player.rewind();
        // Lets late signals arrive; without the wait the empty spies below would prove little.
        QTest::qWait(100);
        QCOMPARE(player.currentPlaybackState(), SoundboardPlayer::StoppedState);
        QVERIFY(started.isEmpty() && stopped.isEmpty());
    }

    void wavPlaysToItsEnd()
    {
        REQUIRE_SOUND();
        MediaPlayer player;
        player.setActionID(QStringLiteral("act-1"));
        player.setVolume(0.5f);
        player.setAudioOutput(QString());
        // An empty description selects the default output, and the player reports that output's
        // real name.
        QCOMPARE(player.currentAudioOutput(), QMediaDevices::defaultAudioOutput().description());
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        // Capturing starts before play(), so messages from loading the file are included in the
        // checks below.
        LogCapture log;
        player.play(m_shortWav);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Patience);
        QCOMPARE(started[0][0].toString(), QStringLiteral("act-1"));
        // Nothing calls stop() here: the signal has to come from the 0.4 s file running out.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, Patience);
        QCOMPARE(stopped[0][0].toString(), QStringLiteral("act-1"));
        QVERIFY2(log.all().contains(QStringLiteral("播放已达当前媒体的结尾")),
                 qPrintable(log.all()));
        // The message for a refused format begins with this word, so its absence means no such
        // failure was logged on the way.
        QVERIFY2(!log.all().contains(QStringLiteral("无法")), qPrintable(log.all()));
    }

    void refusedFormatKeepsWhatPlays()
    {
        REQUIRE_SOUND();
        MediaPlayer player;
        player.setActionID(QStringLiteral("act-2"));
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        player.play(m_longWav);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Patience);

        LogCapture log;
        // song.ogg is not created. The message expected is the one about the format, so the ending
        // is judged before the absence of the file could matter.
        player.play(m_dir.filePath(QStringLiteral("song.ogg")));
        QCOMPARE(log.messages(QtCriticalMsg).count(QStringLiteral("无法播放当前格式的多媒体文件")),
                 1);
        // Gives a wrongly triggered stop or restart time to show before the state and the signal
        // counts are compared.
        QTest::qWait(200);
        QCOMPARE(player.currentPlaybackState(), SoundboardPlayer::PlayingState);
        QCOMPARE(started.size(), 1);
        QVERIFY(stopped.isEmpty());
        // The stop spy was empty until here, so this also shows that the signal still works after
        // a refusal.
        player.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, Patience);
    }

    void positionControls()
    {
        REQUIRE_SOUND();
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy paused(&player, &MediaPlayer::sigPausePlay);
        player.play(m_longWav);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Patience);
        // The engine is a child object of the player. Its position, in milliseconds, is the
        // measure for the controls below.
        QMediaPlayer *engine = player.findChild<QMediaPlayer *>();
        QVERIFY(engine);
        // A seek sent before the media is loaded far enough could be lost, so wait until the
        // engine says it can seek.
        QTRY_VERIFY_WITH_TIMEOUT(engine->isSeekable(), Patience);

        player.seek(3);
        // seek() takes seconds, the engine counts milliseconds. The window leaves room for
        // playback going on while the check polls.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 3000 && engine->position() < 6000, Patience);
        player.fastForward(); // 5 s on
        // From 3000 or more, a jump of 5000 lands at 8000 or more.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 8000, Patience);
        player.setInterval(2000);
        const qint64 before = engine->position();
        player.rewind();
        // The jump back is now 2000, but only 1000 is demanded because the sound plays on
        // meanwhile: from 8500 it lands near 6500, and anything below 7500 passes.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() < before - 1000, Patience);

        // Another output device while playing: paused, switched, resumed in place.
        const qint64 at = engine->position();
        player.setAudioOutput(QString());
        // The switch shows as one pause and a second start. Waiting for both signals makes sure
        // that it is over before state and position are read.
        QTRY_COMPARE_WITH_TIMEOUT(paused.size(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, Patience);
        QCOMPARE(player.currentPlaybackState(), SoundboardPlayer::PlayingState);
        // Not falling behind the old position is what tells a resume from a restart at zero.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= at, Patience);

        // Replay and play start again from the beginning.
        player.replay();
        // Playback was several seconds in, so a position below 2000 can only come from starting
        // over.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() < 2000, Patience);
        QCOMPARE(player.currentPlaybackState(), SoundboardPlayer::PlayingState);
        player.stop();
    }

    void overlapFlagSilencesTheStop()
    {
        REQUIRE_SOUND();
        MediaPlayer player;
        player.setOverlap(true);
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        QSignalSpy ended(&player, &MediaPlayer::sigPlaybackEnded);
        player.play(m_shortWav);
        // With the stop signal silenced, sigPlaybackEnded is the one sign that the file has ended,
        // so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, Patience);
        QCOMPARE(started.size(), 1);
        QVERIFY(stopped.isEmpty());
    }

    void videoProbe()
    {
        REQUIRE_SOUND();
        // The first probe loads the media back end; it may take longer.
        Timings::setForTesting(Timings::VideoProbe, Patience);
        QVERIFY(MediaPlayer::hasVideoData(m_mp4));
        Timings::resetForTesting();

        bool inTime = false;
        qint64 took = 0;
        // One answer under a second is enough, and the loop ends with it. Up to three attempts
        // keep a briefly busy machine from failing the test.
        for (int attempt = 0; attempt < 3 && !inTime; ++attempt) {
            QElapsedTimer clock;
            clock.start();
            const bool video = MediaPlayer::hasVideoData(m_mp4);
            took = clock.elapsed();
            inTime = video && took < 1000;
        }
        qInfo("video probe answered in %lld ms", took);
        QVERIFY2(inTime, qPrintable(QStringLiteral("took %1 ms").arg(took)));

        QElapsedTimer clock;
        clock.start();
        // Two ways to get "no video": a readable file with sound alone, and a path where no file
        // exists. Both must answer false without hanging.
        QVERIFY(!MediaPlayer::hasVideoData(m_shortWav));
        QVERIFY(!MediaPlayer::hasVideoData(m_dir.filePath(QStringLiteral("missing.mp4"))));
        // One second for each of the two probes plus 1500 ms of slack, 3500 ms together.
        QVERIFY2(clock.elapsed() < 2 * 1000 + 1500, qPrintable(QString::number(clock.elapsed())));
    }

    void releasedPlayerFallsSilent()
    {
        REQUIRE_SOUND();
        if (sinkInputs() < 0)
            QSKIP("pactl cannot reach the session's sound server");
        // Streams of earlier tests may take a moment to vanish. Starting from 0 makes the 1 below
        // belong to this player.
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, Patience);
        auto *player = new MediaPlayer;
        QSignalSpy started(player, &MediaPlayer::sigStartPlaying);
        player->play(m_longWav);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 1, Patience);
        // Deleted in the middle of a 12 s file with no stop() before it, so ending the stream is
        // left to the destructor.
        delete player;
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, Patience);
    }

    void soundboardOverlapsForReal()
    {
        REQUIRE_SOUND();
        const QString wav = m_dir.filePath(QStringLiteral("three seconds.wav"));
        // Long enough for the first sound to be still playing when the later presses come,
        // provided that playback starts promptly.
        QVERIFY(writeToneWav(wav, 3.0));
        SoundboardController controller;
        QStringList keyLog;
        connect(&controller, &SoundboardController::sigStartPlaying, this,
                [&](const QString &id) { keyLog << "start " + id; });
        connect(&controller, &SoundboardController::sigStopPlaying, this,
                [&](const QString &id) { keyLog << "stop " + id; });
        // No volume is given, so the controller's default applies.
        const QJsonObject settings{
            {"path", wav},
            {"actionType", SoundboardController::PlayOrOverlap},
            {"outputType", QMediaDevices::defaultAudioOutput().description()}};
        for (int press = 0; press < 3; ++press) {
            controller.press(QStringLiteral("K"), settings);
            // Waiting for each start makes the next press meet a player that is already sounding,
            // which is the case that sets it aside.
            QTRY_COMPARE_WITH_TIMEOUT(keyLog.count("start K"), press + 1, Patience);
        }
        // Three presses make three players: two set aside and the current one, which is not
        // counted.
        QCOMPARE(controller.overlappingCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(controller.overlappingCount(), 0, Patience);
        // The two set-aside players end silently. Just the current player's end reaches the key,
        // so there is one stop, and it comes last.
        QTRY_COMPARE_WITH_TIMEOUT(keyLog.count("stop K"), 1, Patience);
        QCOMPARE(keyLog.last(), QStringLiteral("stop K"));
    }

    // Outputs are known by their description: one that is not present (or
    // none) is the default output, as Qt's own list says.
    void outputsByDescription()
    {
        REQUIRE_SOUND();
        const QString fallback = QMediaDevices::defaultAudioOutput().description();
        SoundModule *module = SoundModule::instance();
        QVERIFY(module);
        QCOMPARE(module->defaultOutput(), fallback);
        QStringList present;
        // Kept in Qt's order, because the comparison below covers order as well as content.
        for (const QAudioDevice &output : QMediaDevices::audioOutputs())
            present << output.description();
        QCOMPARE(module->outputs(), present);

        MediaPlayer player;
        // An unknown name must not leave the player without an output.
        player.setAudioOutput(QStringLiteral("no such output"));
        QCOMPARE(player.currentAudioOutput(), fallback);
        player.setAudioOutput(present.last());
        QCOMPARE(player.currentAudioOutput(), present.last());
    }
};

CORVALINTH_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
