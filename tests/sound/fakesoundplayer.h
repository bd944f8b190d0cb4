/*
 * Takes the place of a real player behind the SoundboardPlayer interface. Setters store their
 * value, and nearly all of them also add a readable line to calls, so a test can compare the order
 * of requests as well as the result. Playback requests go through setState(), which emits the
 * signals at once, without an event loop. The static members follow the living instances, so tests
 * can reach players they did not make and notice leaked ones.
 */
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
    // Oldest first. The destructor edits this list, so loop over a copy when the loop may destroy
    // players.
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
    void setLoops(int value) override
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
        // Four digits hide the widening from float: 0.8f becomes 0.80000001... as a double and is
        // logged as 0.8.
        calls << QStringLiteral("setVolume ") + QString::number(double(value), 'g', 4);
    }
    void setAudioOutput(const QString &value) override
    {
        output = value;
        calls << QStringLiteral("setAudioOutput ") + value;
    }
    void setAudioActionType(int &type) override
    {
        actionType = type;
        calls << QStringLiteral("setAudioActionType %1").arg(type);
    }
    // Leaves no line in calls, so expected call lists do not show it.
    void setOverlap(bool value) override { overlap = value; }
    PlaybackState currentPlaybackState() const override { return state; }
    void play() override
    {
        calls << QStringLiteral("play");
        // A play over a playing sound thus emits a stop and then a start; from the stopped state
        // it emits just the start.
        if (state != StoppedState)
            setState(StoppedState);
        setState(PlayingState);
    }
    void replay() override
    {
        calls << QStringLiteral("replay");
        if (state != StoppedState)
            setState(StoppedState);
        setState(PlayingState);
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        if (state != StoppedState)
            setState(StoppedState);
    }

    // The end of the file: a looping player starts over.
    void finish()
    {
        // Ends like stop(), but without a line in calls, since nobody asked for it.
        if (state == PlayingState && loops != Infinite)
            setState(StoppedState);
    }

    QString actionID;
    QString source;
    int loops = 1;
    float volume = -1;
    QString output;
    int actionType = -1;
    bool overlap = false;
    PlaybackState state = StoppedState;
    QStringList calls;

private:
    void setState(PlaybackState next)
    {
        // Stored before the signals, so a slot that asks for the state sees the new one.
        state = next;
        if (next == StoppedState) {
            // An overlapping player hides its stop from the key, while sigPlaybackEnded still
            // tells its owner that it is done.
            if (!overlap)
                emit sigStopPlaying(actionID);
            emit sigPlaybackEnded();
        } else if (next == PlayingState) {
            emit sigStartPlaying(actionID);
        } else {
            emit sigPausePlay(actionID);
        }
    }
};
