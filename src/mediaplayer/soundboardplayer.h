#pragma once

#include <QObject>
#include <QString>

// What the soundboard asks of one player: the operations the play types use
// and the signals that tell the key canvas when a sound starts and stops.
// MediaPlayer plays for real; tests drive the soundboard with a fake.
class SoundboardPlayer : public QObject
{
    Q_OBJECT

public:
    enum PlaybackState { StoppedState, PlayingState, PausedState };
    // Plays of the file before the player stops by itself.
    enum Loops { Infinite = -1, Once = 1 };

    using QObject::QObject;

    virtual void setActionID(const QString &actionID) = 0;
    virtual QString getActionID() const = 0;
    virtual void setLoops(int loops) = 0;
    virtual void setSource(const QString &path) = 0;
    // Linear volume, 0.0 to 1.0.
    virtual void setVolume(float volume) = 0;
    // The output's description (the setting "outputType"); an empty or
    // unknown one means the system's default output.
    virtual void setAudioOutput(const QString &description) = 0;
    virtual void setAudioActionType(int &type) = 0;
    // While set, a stop emits no sigStopPlaying.
    virtual void setOverlap(bool overlap) = 0;
    virtual PlaybackState currentPlaybackState() const = 0;
    // Plays the source from its start.
    virtual void play() = 0;
    virtual void replay() = 0;
    virtual void stop() = 0;

signals:
    void sigStartPlaying(const QString &actionID);
    void sigPausePlay(const QString &actionID);
    void sigStopPlaying(const QString &actionID);
    // Every stop (also at the end of the file), whether overlapping or not.
    void sigPlaybackEnded();
};
