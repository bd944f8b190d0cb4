#pragma once

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QObject>
#include <QString>

// What the soundboard asks of one player: the operations the play types use
// and the signals that tell the key canvas when a sound starts and stops.
// MediaPlayer plays for real; tests drive the soundboard with a fake.
class SoundboardPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setActionID(const QString &actionID) = 0;
    virtual QString getActionID() const = 0;
    virtual void setLoops(const QMediaPlayer::Loops &loops) = 0;
    virtual void setSource(const QString &path) = 0;
    // Linear volume, 0.0 to 1.0.
    virtual void setVolume(float volume) = 0;
    // A null device means the system's default output.
    virtual void setAudioDevice(const QAudioDevice &device) = 0;
    virtual void setAudioActionType(int &type) = 0;
    // While set, a stop emits no sigStopPlaying.
    virtual void setOverlap(bool overlap) = 0;
    virtual QMediaPlayer::PlaybackState currentPlaybackState() const = 0;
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
