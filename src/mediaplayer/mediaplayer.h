#pragma once

#include "soundboardplayer.h"
#include "soundmodule.h"

#include <memory>

// Plays one local sound (or audio/video) file for one soundboard action on a
// chosen output, and reports start, pause and stop with the action's
// ActionID. The sound system is the sound module's (loaded by the first
// player); without it the player logs and stays silent. GUI thread only.
class MediaPlayer : public SoundboardPlayer
{
    Q_OBJECT

public:
    explicit MediaPlayer(QObject *parent = nullptr);
    // Stops the playback first (without a sigStopPlaying).
    ~MediaPlayer() override;

    void setActionID(const QString &actionID) override;
    QString getActionID() const override;
    // The path is handed to the engine at the next play().
    void setSource(const QString &path) override;
    QString source() const;
    void setAudioOutput(const QString &description) override;
    // The description of the output the sound goes to.
    QString currentAudioOutput() const;
    void setVolume(float volume) override;
    float currentVolume() const;
    void setLoops(int loops) override;
    void setOverlap(bool overlap) override;
    void setPlaybackRate(float rate);
    // Step of fastForward() and rewind(), in milliseconds.
    void setInterval(qint64 ms);
    void setAudioActionType(int &type) override;
    int getAudioActionType() const;
    PlaybackState currentPlaybackState() const override;

    // Plays the stored source from its start when it names a file of an
    // accepted kind; otherwise logs why and leaves the engine as it was.
    void play() override;
    void play(const QString &path);
    void replay() override;
    // These act only once the engine has a source.
    void resume();
    void pause();
    void stop() override;
    void seek(qint64 seconds);
    void fastForward();
    void rewind();
    void previous();
    void next();

    // Whether the local file has a video track; learned silently within
    // Timings::VideoProbe (1000 ms), false when nothing tells in time or the
    // sound module cannot be loaded.
    static bool hasVideoData(const QString &path);

    // Whether a path ends in one of the accepted extensions (any case).
    static bool isAcceptedSource(const QString &path);

private:
    void onStateChanged(SoundModule::State state);
    bool hasEngineSource() const;

    std::unique_ptr<SoundModule::Playback> m_playback;
    QString m_source;
    bool m_overlap = false;
    qint64 m_seekStep = 5000;
    int m_audioActionType = 0;
    QString m_actionID;
};
