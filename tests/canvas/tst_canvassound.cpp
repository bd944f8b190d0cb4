#include "../sound/fakesoundplayer.h"
#include "../sound/wavfile.h"
#include "canvasfixture.h"

#include <QTemporaryDir>

// Soundboard keys on the canvas over the fake player: the four play types,
// the key's playing state, a second sound taking over, the stop action and the
// release of overlapping players.
class TestCanvasSound : public QObject
{
    Q_OBJECT

    static constexpr const char *PlayAudio = "com.vostrel.corvalinth.soundboard.playaudio";

    CanvasFixture f;
    std::unique_ptr<ZRActionCanvasWidget> canvas;
    ZRActionCanvasLabel *keyA = nullptr;
    ZRActionCanvasLabel *keyB = nullptr;

    void bindSounds(int playType)
    {
        f.showNewProfile("Corvalinth[K15]");
        const auto sound = [playType](const QString &id, const QString &file) {
            QJsonObject entry = CanvasFixture::action(
                PlayAudio, id, {},
                QJsonObject{{"path", file}, {"volume", 50}, {"actionType", playType}});
            entry.insert("States", QJsonArray{QJsonObject{}, QJsonObject{}});
            return entry;
        };
        CanvasFixture::putActions(
            {{"0,0", sound("SOUND-A", "/tmp/a.wav")}, {"1,0", sound("SOUND-B", "/tmp/b.wav")}});
        canvas->showWithoutModeWidget();
        keyA = CanvasFixture::slotOfKey(canvas.get(), 1);
        keyB = CanvasFixture::slotOfKey(canvas.get(), 2);
        QVERIFY(keyA && keyB && keyA->haveAction() && keyB->haveAction());
    }

    void press(ZRActionCanvasLabel *key) { emit key->sigStartAudioPlay(key, -1); }

    static FakeSoundPlayer *current() { return FakeSoundPlayer::made.last(); }

private slots:
    void initTestCase()
    {
        f.setUp();
        ZRActionCanvasWidget::setSoundPlayerFactoryForTesting([] { return new FakeSoundPlayer; });
    }

    void init() { canvas = std::make_unique<ZRActionCanvasWidget>(); }

    void cleanup()
    {
        canvas.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        ZRActionCanvasWidget::setSoundPlayerFactoryForTesting({});
        f.tearDown();
    }

    // Play/Stop and Loop/Stop: a press plays and the key shows state 1, the
    // next press stops and the key shows state 0.
    void playAndStop_data()
    {
        QTest::addColumn<int>("playType");
        QTest::addColumn<int>("loops");
        QTest::newRow("play/stop") << 0 << int(SoundboardPlayer::Once);
        QTest::newRow("loop/stop") << 3 << int(SoundboardPlayer::Infinite);
    }

    void playAndStop()
    {
        QFETCH(int, playType);
        QFETCH(int, loops);
        bindSounds(playType);
        press(keyA);
        QCOMPARE(current()->state, SoundboardPlayer::PlayingState);
        QCOMPARE(current()->source, QString("/tmp/a.wav"));
        QCOMPARE(current()->volume, 0.5f);
        QCOMPARE(current()->loops, loops);
        QCOMPARE(keyA->getState(), 1);
        press(keyA);
        QCOMPARE(current()->state, SoundboardPlayer::StoppedState);
        QCOMPARE(keyA->getState(), 0);
    }

    // Play/Replay replays on every press, also while playing.
    void replay()
    {
        bindSounds(2);
        press(keyA);
        press(keyA);
        QCOMPARE(current()->calls.count("replay"), 2);
        QCOMPARE(keyA->getState(), 1);
    }

    // Play/Overlap: three presses sound at once; only the newest reports to
    // the key; the players set aside are released once they end.
    void overlap()
    {
        bindSounds(1);
        const int before = FakeSoundPlayer::alive;
        press(keyA);
        press(keyA);
        press(keyA);
        int playing = 0;
        for (FakeSoundPlayer *player : std::as_const(FakeSoundPlayer::made))
            playing += player->state == SoundboardPlayer::PlayingState ? 1 : 0;
        QCOMPARE(playing, 3);
        QCOMPARE(keyA->getState(), 1);
        const QList<FakeSoundPlayer *> players = FakeSoundPlayer::made;
        for (FakeSoundPlayer *player : players) {
            if (player != current())
                player->finish();
        }
        QCOMPARE(keyA->getState(), 1);
        // A fresh canvas makes its first player on the first press and keeps
        // the current one; only the players set aside go.
        QTRY_COMPARE_WITH_TIMEOUT(FakeSoundPlayer::alive, before + 1, 5000);
        current()->finish();
        QCOMPARE(keyA->getState(), 0);
    }

    // A second sound takes the player: the first key returns to 0. The stop
    // action stops whatever plays.
    void secondSoundAndStop()
    {
        bindSounds(0);
        press(keyA);
        QCOMPARE(keyA->getState(), 1);
        press(keyB);
        QCOMPARE(keyA->getState(), 0);
        QCOMPARE(keyB->getState(), 1);
        emit keyA->sigStopAudioPlay(QString());
        QCOMPARE(keyB->getState(), 0);
    }

    // A soundboard file: a known audio ending in any case and no video in it.
    // The content decides about video, not the ending.
    void soundboardFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString clip = TestEnv::sourceDir() + QStringLiteral("/tests/sound/data/tiny.mp4");
        const auto tone = [&dir](const QString &name) {
            const QString path = dir.filePath(name);
            return writeToneWav(path, 0.3) ? path : QString();
        };
        const auto video = [&dir, &clip](const QString &name) {
            const QString path = dir.filePath(name);
            return QFile::copy(clip, path) ? path : QString();
        };
        QVERIFY(ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("beep.MP3"))));
        QVERIFY(ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("beep.wav"))));
        QVERIFY(ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("beep.Flac"))));
        QVERIFY(!ZRActionCanvasLabel::isSoundboardFile(video(QStringLiteral("clip.mov"))));
        QVERIFY(!ZRActionCanvasLabel::isSoundboardFile(video(QStringLiteral("clip.mp4"))));
        QVERIFY(!ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("beep.ogg"))));
        QVERIFY(!ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("beep.wav.txt"))));
        QVERIFY(!ZRActionCanvasLabel::isSoundboardFile(tone(QStringLiteral("wav"))));
    }

    // A stored playing state is corrected when the player plays another sound.
    void storedStateCorrected()
    {
        bindSounds(0);
        press(keyB);
        keyA->setState(1);
        canvas->updateSomeActionStatus(keyA);
        QCOMPARE(keyA->getState(), 0);
        keyB->setState(1);
        canvas->updateSomeActionStatus(keyB);
        QCOMPARE(keyB->getState(), 1);
    }
};

CORVALINTH_TEST_MAIN(TestCanvasSound)
#include "tst_canvassound.moc"
