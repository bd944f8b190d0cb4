#pragma once

#include "mediaplayer/soundboardplayer.h"

#include <QStringList>

// A soundboard player without sound: it records what it is asked and changes
// state the way MediaPlayer does (a new play stops what plays first). Tests
// end its file with finish().
class FakeSoundPlayer : public SoundboardPlayer
{
    Q_OBJECT

public:
    static inline int alive = 0;
    static inline QList<FakeSoundPlayer *> made;

    FakeSoundPlayer()
    {
        ++alive;
        made << this;
    }
    ~FakeSoundPlayer() override
    {
        --alive;
        made.removeOne(this);
    }

    void setActionID(const QString &id) override
    {
        actionID = id;
        calls << QStringLiteral("setActionID ") + id;
    }
    QString getActionID() const override { return actionID; }
    void setLoops(const QMediaPlayer::Loops &value) override
    {
        loops = value;
        calls << QStringLiteral("setLoops %1").arg(int(value));
    }
    void setSource(const QString &path) override
    {
        source = path;
        calls << QStringLiteral("setSource ") + path;
    }
    void setVolume(float value) override
    {
        volume = value;
        calls << QStringLiteral("setVolume ") + QString::number(double(value), 'g', 4);
    }
    void setAudioDevice(const QAudioDevice &value) override
    {
        device = value;
        calls << QStringLiteral("setAudioDevice ") + value.description();
    }
    void setAudioActionType(int &type) override
    {
        actionType = type;
        calls << QStringLiteral("setAudioActionType %1").arg(type);
    }
    void setOverlap(bool value) override { overlap = value; }
    QMediaPlayer::PlaybackState currentPlaybackState() const override { return state; }
    void play() override
    {
        calls << QStringLiteral("play");
        if (state != QMediaPlayer::StoppedState)
            setState(QMediaPlayer::StoppedState);
        setState(QMediaPlayer::PlayingState);
    }
    void replay() override
    {
        calls << QStringLiteral("replay");
        if (state != QMediaPlayer::StoppedState)
            setState(QMediaPlayer::StoppedState);
        setState(QMediaPlayer::PlayingState);
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        if (state != QMediaPlayer::StoppedState)
            setState(QMediaPlayer::StoppedState);
    }

    // The end of the file: a looping player starts over.
    void finish()
    {
        if (state == QMediaPlayer::PlayingState && loops != QMediaPlayer::Infinite)
            setState(QMediaPlayer::StoppedState);
    }

    QString actionID;
    QString source;
    int loops = 1;
    float volume = -1;
    QAudioDevice device;
    int actionType = -1;
    bool overlap = false;
    QMediaPlayer::PlaybackState state = QMediaPlayer::StoppedState;
    QStringList calls;

private:
    void setState(QMediaPlayer::PlaybackState next)
    {
        state = next;
        if (next == QMediaPlayer::StoppedState) {
            if (!overlap)
                emit sigStopPlaying(actionID);
            emit sigPlaybackEnded();
        } else if (next == QMediaPlayer::PlayingState) {
            emit sigStartPlaying(actionID);
        } else {
            emit sigPausePlay(actionID);
        }
    }
};
