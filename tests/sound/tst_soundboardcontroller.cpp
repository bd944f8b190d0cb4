/*
 * Drives SoundboardController through key presses with FakeSoundPlayer behind it, so play, stop,
 * overlap and release can be checked step by step and without waiting. Most tests press with a
 * JSON settings object, then compare the calls the fake recorded, the key states built from the
 * controller's signals and the number of fakes alive. Released players may wait for deferred
 * deletion, so flushDeletions() comes before counts that depend on it. The last test makes a real
 * MediaPlayer to see when the multimedia libraries are loaded.
 */
#include "fakesoundplayer.h"
#include "language/languageutilities.h"
#include "mediaplayer/mediaplayer.h"
#include "mediaplayer/soundboardcontroller.h"
#include "mediaplayer/soundmodule.h"
#include "testmain.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

// The soundboard's play types over players without sound.
class TestSoundboardController : public QObject
{
    Q_OBJECT

private:
    // Gives a new fake at every call. The controller takes it over: no test deletes one, yet
    // cleanup() expects none left.
    static SoundboardController::PlayerFactory fakes()
    {
        return [] { return new FakeSoundPlayer; };
    }
    // The cast is unchecked, so use it only with a controller made from fakes(). It gives null
    // before the first player exists.
    static FakeSoundPlayer *current(const SoundboardController &controller)
    {
        return static_cast<FakeSoundPlayer *>(controller.currentPlayer());
    }
    // Leaves out volume and output, so presses with these settings use the defaults, such as a
    // volume of 0.5.
    static QJsonObject settings(int type, const QString &path = QStringLiteral("/s/a.wav"))
    {
        return QJsonObject{{"path", path}, {"actionType", type}};
    }
    // The key canvas's view: the state it shows per ActionID.
    struct KeyStates
    {
        explicit KeyStates(SoundboardController &controller)
        {
            QObject::connect(&controller, &SoundboardController::sigStartPlaying, &context,
                             [this](const QString &id) {
                                 states[id] = 1;
                                 log << "start " + id;
                             });
            QObject::connect(&controller, &SoundboardController::sigStopPlaying, &context,
                             [this](const QString &id) {
                                 states[id] = 0;
                                 log << "stop " + id;
                             });
        }
        // Receiver of both connections, so they end with this object and the lambdas cannot use a
        // dead this. Declare a KeyStates after its controller: it is then destroyed first and
        // hears nothing from the controller's own destruction.
        QObject context;
        // An ActionID without any signal so far reads as 0, the same as a stopped one.
        QHash<QString, int> states;
        QStringList log;
    };

    // Whether a library whose file name contains the text is mapped into this process.
    static bool mapped(const QByteArray &library)
    {
        // Linux lists the mapped files of the process here. When the list cannot be opened the
        // answer is false, as for a library that is absent.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
    }

    static void flushDeletions()
    {
        // deleteLater() waits for an event loop, and a test that runs straight through does not
        // return to one. This deletes the waiting objects of the whole thread now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // The count is shared by the whole process, so a player left over from another test would
    // falsify the numbers here.
    void init() { QCOMPARE(FakeSoundPlayer::alive, 0); }
    void cleanup()
    {
        // Controllers local to the test are gone by now; this finishes the deletions they may have
        // left waiting.
        flushDeletions();
        QCOMPARE(FakeSoundPlayer::alive, 0);
    }

    void settingsReachThePlayerInOrder()
    {
        SoundboardController controller(fakes());
        controller.press(QStringLiteral("A"),
                         QJsonObject{{"path", "/s/a #1?.wav"}, {"volume", 80}, {"actionType", 0}});
        // Compares the complete sequence: every setting has to arrive before play. The stored 80
        // becomes 0.8, the "#" and "?" in the path stay as they are, and the missing output gives
        // an empty text after "setAudioOutput ".
        QCOMPARE(current(controller)->calls,
                 (QStringList{"setActionID A", "setLoops 1", "setSource /s/a #1?.wav",
                              "setVolume 0.8", "setAudioOutput ", "setAudioActionType 0", "play"}));
        QVERIFY(current(controller)->output.isEmpty()); // none stored: the default one
        // A stored output reaches the player by its description, as stored.
        controller.press(
            QStringLiteral("A"),
            QJsonObject{{"path", "/s/a.wav"}, {"actionType", 0}, {"outputType", "USB Headset"}});
        // The player already exists here, so this also shows that settings are passed on again at
        // a later press.
        QCOMPARE(current(controller)->output, QStringLiteral("USB Headset"));

        // Missing volume is 50 %; out-of-range values are bounded.
        controller.press(QStringLiteral("A"), settings(2));
        QCOMPARE(current(controller)->volume, 0.5f);
        controller.press(QStringLiteral("A"),
                         QJsonObject{{"path", "/s/a.wav"}, {"volume", 250}, {"actionType", 2}});
        // 250 would be 2.5 as a fraction and is cut to 1.
        QCOMPARE(current(controller)->volume, 1.0f);
    }

    void nothingWithoutActionOrPath()
    {
        // Not even a player is made (making one starts the sound system),
        // whatever else reaches the controller before a press.
        SoundboardController controller(fakes());
        controller.stopAll();
        controller.stopAction(QStringLiteral("A"));
        controller.setVolume(QStringLiteral("A"), 5, 10);
        QVERIFY(!controller.isPlayingFor(QStringLiteral("A")));
        // Three incomplete presses: no ActionID, an empty path and no settings at all.
        controller.press(QString(), settings(0));
        controller.press(QStringLiteral("A"), settings(0, QString()));
        controller.press(QStringLiteral("A"), QJsonObject{});
        QVERIFY(!controller.currentPlayer());
        QCOMPARE(FakeSoundPlayer::alive, 0);
    }

    void playOrStop()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        controller.press("A", settings(SoundboardController::PlayOrStop));
        QCOMPARE(keys.states.value("A"), 1);
        QVERIFY(controller.isPlayingFor("A"));
        controller.press("A", settings(SoundboardController::PlayOrStop));
        QCOMPARE(keys.states.value("A"), 0);
        // The anchors match whole entries, which drops the setter lines and would also keep
        // "replay" from counting as "play".
        QCOMPARE(current(controller)->calls.filter(QRegularExpression("^(play|stop)$")),
                 (QStringList{"play", "stop"}));
        QVERIFY(!controller.isPlayingFor("A"));
    }

    void playOrReplay()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        controller.press("A", settings(SoundboardController::PlayOrReplay));
        controller.press("A", settings(SoundboardController::PlayOrReplay));
        // The stop in the middle comes from the player, which ends the running sound before it
        // starts again.
        QCOMPARE(keys.log, (QStringList{"start A", "stop A", "start A"}));
        // Even the first press, with nothing playing yet, goes through replay().
        QCOMPARE(current(controller)->calls.filter("replay").size(), 2);
        // The same player is used again; a second one would mean that the press had been treated
        // as an overlap.
        QCOMPARE(FakeSoundPlayer::alive, 1);
    }

    void loopOrStop()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        controller.press("A", settings(SoundboardController::LoopOrStop));
        FakeSoundPlayer *player = current(controller);
        QCOMPARE(player->loops, int(SoundboardPlayer::Infinite));
        // With endless loops the fake ignores the end of its file, so no stop may reach the key.
        player->finish(); // loops on
        QCOMPARE(keys.states.value("A"), 1);
        controller.press("A", settings(SoundboardController::LoopOrStop));
        QCOMPARE(keys.states.value("A"), 0);
        QCOMPARE(player->state, SoundboardPlayer::StoppedState);
    }

    void unknownTypePlaysNothing()
    {
        SoundboardController controller(fakes());
        controller.press("A", settings(7));
        // The type is passed to the player although nothing is played for it: settings are applied
        // whether or not the type is known.
        QCOMPARE(current(controller)->actionType, 7);
        QVERIFY(!current(controller)->calls.contains("play"));
    }

    void secondKeyStopsTheFirst()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        controller.press("A", settings(SoundboardController::PlayOrStop));
        // A QPointer turns null when its object is destroyed, which is how the release is seen
        // below.
        QPointer<FakeSoundPlayer> first = current(controller);
        controller.press("B", settings(SoundboardController::PlayOrStop, "/s/b.wav"));
        // The first key must be reported stopped before the second one starts, otherwise the
        // canvas would briefly show both as playing.
        QCOMPARE(keys.log, (QStringList{"start A", "stop A", "start B"}));
        QVERIFY(current(controller) != first);
        flushDeletions();
        QVERIFY(first.isNull());
        QCOMPARE(FakeSoundPlayer::alive, 1);
    }

    void overlapPlaysOnAndIsReleasedWhenItEnds()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        for (int press = 0; press < 3; ++press)
            controller.press("A", settings(SoundboardController::PlayOrOverlap));
        // The first press plays, and the next two each set the sounding player aside and go on
        // with a new one.
        QCOMPARE(controller.overlappingCount(), 2);
        QCOMPARE(FakeSoundPlayer::alive, 3);
        int sounding = 0;
        for (FakeSoundPlayer *player : std::as_const(FakeSoundPlayer::made))
            sounding += player->state == SoundboardPlayer::PlayingState ? 1 : 0;
        QCOMPARE(sounding, 3);
        // No stop appears, although the player behind the key changed twice.
        QCOMPARE(keys.log, (QStringList{"start A", "start A", "start A"}));

        // The set-aside players end unnoticed by the key and are released.
        const QList<FakeSoundPlayer *> players = FakeSoundPlayer::made;
        // Loops over a copy, since an ending player may be released and would then leave the
        // shared list.
        for (FakeSoundPlayer *player : players) {
            if (player != current(controller))
                player->finish();
        }
        // The current player still sounds, so the key stays lit while the others end.
        QCOMPARE(keys.states.value("A"), 1);
        QCOMPARE(controller.overlappingCount(), 0);
        flushDeletions();
        QCOMPARE(FakeSoundPlayer::alive, 1);
        // The current player does not carry the overlap flag, so its end is reported and the key
        // goes dark.
        current(controller)->finish();
        QCOMPARE(keys.states.value("A"), 0);
    }

    void overlapPlayersStayBounded()
    {
        SoundboardController controller(fakes());
        // After presses 0, 4, 8 and so on the current sound has ended and needs no setting aside.
        // The other presses find it playing, so without a limit more than 70 players would pile
        // up.
        for (int press = 0; press < 100; ++press) {
            controller.press("A", settings(SoundboardController::PlayOrOverlap));
            // Every fourth playback has ended by the next press.
            if (press % 4 == 0)
                current(controller)->finish();
        }
        flushDeletions();
        QVERIFY(controller.overlappingCount() <= SoundboardController::MaxOverlapping);
        // One more than the limit, for the current player.
        QVERIFY(FakeSoundPlayer::alive <= SoundboardController::MaxOverlapping + 1);
        const QList<FakeSoundPlayer *> players = FakeSoundPlayer::made;
        for (FakeSoundPlayer *player : players)
            player->finish();
        flushDeletions();
        QCOMPARE(controller.overlappingCount(), 0);
        // The current player is finished too, but it is kept for the next press; only those set
        // aside are released.
        QCOMPARE(FakeSoundPlayer::alive, 1);
    }

    void inspectorAndCanvasStops()
    {
        SoundboardController controller(fakes());
        KeyStates keys(controller);
        controller.press("A", settings(SoundboardController::PlayOrStop));
        // A stop for a key that is not playing must leave the playing one alone.
        controller.stopAction("B");
        QCOMPARE(keys.states.value("A"), 1);
        controller.setVolume("B", 10, 100);
        // The change meant for B is ignored, and A keeps the default of 0.5.
        QCOMPARE(current(controller)->volume, 0.5f);
        controller.setVolume("A", 30, 200);
        // The arguments are a value and its maximum: 30 of 200 is 0.15.
        QCOMPARE(current(controller)->volume, 0.15f);
        QVERIFY(controller.isPlayingFor("A"));
        QVERIFY(!controller.isPlayingFor("B"));
        controller.stopAction("A");
        QCOMPARE(keys.states.value("A"), 0);
        controller.press("A", settings(SoundboardController::PlayOrStop));
        controller.stopAll();
        QCOMPARE(keys.states.value("A"), 0);
    }

    void playTypeNamesInEveryLanguage()
    {
        LanguageUtilities::initLanguage();
        const QStringList keys{"PlayOrStop", "PlayOrOverlap", "PlayOrReplay", "LoopOrStop"};
        const QStringList codes{"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_CN"};
        for (const QString &code : codes) {
            // value() gives an empty text for an unknown language as well as for a missing key, so
            // one check covers both, and the message names the pair.
            for (const QString &key : keys)
                QVERIFY2(!LanguageUtilities::languageHash.value(code).value(key).isEmpty(),
                         qPrintable(code + " " + key));
        }
        LanguageUtilities::setLanguageString("en");
        // The order matters as well as the wording.
        QCOMPARE(SoundboardController::playTypeTexts(),
                 (QStringList{"Play/Stop", "Play/Overlap", "Play/Replay", "Loop/Stop"}));
    }

    // Qt Multimedia (with the sound server's client) is mapped only with the
    // first real player: the soundboard's libraries do not link it, and
    // presses over other players, or none, leave it unloaded.
    void soundSystemLoadsWithTheFirstPlayer()
    {
        // Holds only while no real player has been made in this process. The tests before this one
        // use fakes, and a MediaPlayer in any of them would break this check.
        QVERIFY(!mapped("libQt6Multimedia"));
        {
            SoundboardController controller(fakes());
            controller.press(QStringLiteral("A"), settings(0));
            // Made without a factory of its own, so a press would need a real player. Stopping and
            // asking must not create one.
            SoundboardController idle;
            idle.stopAll();
            QVERIFY(!idle.isPlayingFor(QStringLiteral("A")));
        }
        flushDeletions();
        QVERIFY(!SoundModule::isLoaded());
        QVERIFY(!mapped("libQt6Multimedia"));

        // Constructing it is enough to load the libraries; nothing is played.
        MediaPlayer player;
        QVERIFY(SoundModule::isLoaded());
        QVERIFY(mapped("libcorvalinth_sound.so"));
        QVERIFY(mapped("libQt6Multimedia"));
        QCOMPARE(player.currentPlaybackState(), SoundboardPlayer::StoppedState);
    }
};

CORVALINTH_TEST_MAIN(TestSoundboardController)
#include "tst_soundboardcontroller.moc"
