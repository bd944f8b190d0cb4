#pragma once

#include "soundboardplayer.h"

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QUrl>

class QAudioOutput;
class QVideoWidget;

// Plays one local sound (or audio/video) file for one soundboard action on a
// chosen output device, and reports start, pause and stop with the action's
// ActionID. GUI thread only.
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
    void setAudioDevice(const QAudioDevice &device) override;
    QAudioDevice currentAudioDevice() const;
    void setVolume(float volume) override;
    float currentVolume() const;
    void setLoops(const QMediaPlayer::Loops &loops) override;
    void setOverlap(bool overlap) override;
    void setPlaybackRate(float rate);
    // Step of fastForward() and rewind(), in milliseconds.
    void setInterval(qint64 ms);
    void setAudioActionType(int &type) override;
    int getAudioActionType() const;
    QMediaPlayer::PlaybackState currentPlaybackState() const override;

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
    // Timings::VideoProbe (1000 ms), false when nothing tells in time.
    static bool hasVideoData(const QString &path);

    // Whether a path ends in one of the accepted extensions (any case).
    static bool isAcceptedSource(const QString &path);

private slots:
    void onActiveTracksChanged();
    void onAudioOutputChanged();
    void onBufferProgressChanged(float filled);
    void onDurationChanged(qint64 duration);
    void onErrorChanged();
    void onErrorOccurred(QMediaPlayer::Error error, const QString &errorString);
    void onHasAudioChanged(bool available);
    void onHasVideoChanged(bool videoAvailable);
    void onLoopsChanged();
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onMetaDataChanged();
    void onPlaybackRateChanged(double rate);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState newState);
    void onPositionChanged(qint64 position);
    void onSeekableChanged(bool seekable);
    void onSourceChanged(const QUrl &media);
    void onTracksChanged();
    void onVideoOutputChanged();

private:
    bool hasEngineSource() const;

    QMediaPlayer *m_player;
    QVideoWidget *m_videoSink;
    QAudioDevice m_device;
    QAudioOutput *m_audioOutput;
    QString m_source;
    bool m_overlap = false;
    qint64 m_seekStep = 5000;
    int m_audioActionType = 0;
    QString m_actionID;
};
