/*
 * Plays one media file through a playback object of the sound module and turns the playback's
 * state changes into signals. play() checks the stored source and hands it over; the resulting
 * states come back through the listener to onStateChanged, which adds the action ID. Without a
 * sound module m_playback stays empty: the playback settings and transport calls then do nothing,
 * the state reads as stopped and play() logs an error. Volume, output, loops and rate are held by
 * the playback, not here, so values set without one are lost.
 */
#include "mediaplayer.h"

#include "utilities/timings.h"

#include <QDebug>

namespace {

const char *const kNoSource = "请设置多媒体文件！";
const char *const kUnsupportedFormat = "无法播放当前格式的多媒体文件";
const char *const kNoSoundModule = "The sound is not played: the sound module is not loaded.";

const char *const kAcceptedExtensions[] = {".mp3", ".wav", ".mp4",  ".m4a", ".m4b",
                                           ".m4p", ".mov", ".aiff", ".flac"};

} // namespace

MediaPlayer::MediaPlayer(QObject *parent) : SoundboardPlayer(parent)
{
    if (SoundModule *module = SoundModule::instance()) {
        m_playback.reset(module->createPlayback(this));
        // The listener captures this, so the playback must not outlive the player; the destructor
        // releases it first.
        m_playback->setStateListener([this](SoundModule::State state) { onStateChanged(state); });
    }
}

MediaPlayer::~MediaPlayer()
{
    // A released player falls silent; its listeners are told nothing more.
    m_playback.reset();
}

void MediaPlayer::setActionID(const QString &actionID)
{
    m_actionID = actionID;
}

QString MediaPlayer::getActionID() const
{
    return m_actionID;
}

void MediaPlayer::setSource(const QString &path)
{
    m_source = path;
}

QString MediaPlayer::source() const
{
    return m_source;
}

void MediaPlayer::setAudioOutput(const QString &description)
{
    if (m_playback)
        m_playback->setOutput(description);
}

QString MediaPlayer::currentAudioOutput() const
{
    return m_playback ? m_playback->output() : QString();
}

void MediaPlayer::setVolume(float volume)
{
    if (m_playback)
        m_playback->setVolume(volume);
}

float MediaPlayer::currentVolume() const
{
    // Without a playback the result is 0, the same as for a muted one.
    return m_playback ? m_playback->volume() : 0.0f;
}

void MediaPlayer::setLoops(int loops)
{
    if (m_playback)
        m_playback->setLoops(loops);
}

void MediaPlayer::setOverlap(bool overlap)
{
    m_overlap = overlap;
}

void MediaPlayer::setPlaybackRate(float rate)
{
    if (m_playback)
        m_playback->setPlaybackRate(double(rate));
}

void MediaPlayer::setInterval(qint64 ms)
{
    m_seekStep = ms;
}

void MediaPlayer::setAudioActionType(int &type)
{
    m_audioActionType = type;
}

int MediaPlayer::getAudioActionType() const
{
    return m_audioActionType;
}

SoundboardPlayer::PlaybackState MediaPlayer::currentPlaybackState() const
{
    if (!m_playback)
        return StoppedState;
    switch (m_playback->state()) {
    case SoundModule::State::Playing:
        return PlayingState;
    case SoundModule::State::Paused:
        return PausedState;
    case SoundModule::State::Stopped:
        break;
    }
    return StoppedState;
}

// Looks at the end of the name only, ignoring case: "Horn.MP3" is accepted, "horn.ogg" is not, and
// the file itself is not opened.
bool MediaPlayer::isAcceptedSource(const QString &path)
{
    for (const char *extension : kAcceptedExtensions) {
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void MediaPlayer::play()
{
    // The checks run from source to format to module, so the log names the first reason that
    // applies. Nothing is emitted when one of them fails.
    if (m_source.isEmpty()) {
        qCritical().noquote() << QString::fromUtf8(kNoSource);
        return;
    }
    if (!isAcceptedSource(m_source)) {
        qCritical().noquote() << QString::fromUtf8(kUnsupportedFormat);
        return;
    }
    if (!m_playback) {
        qCritical().noquote() << kNoSoundModule << m_source;
        return;
    }
    m_playback->play(m_source);
}

// The path replaces the stored source before its format is checked, so replay() uses it even after
// a refusal. An empty path leaves the earlier source in place.
void MediaPlayer::play(const QString &path)
{
    if (path.isEmpty()) {
        qCritical().noquote() << QString::fromUtf8(kNoSource);
        return;
    }
    m_source = path;
    play();
}

void MediaPlayer::replay()
{
    play();
}

// Guards the transport calls. setSource() stores a path in this object only; the playback receives
// it in play(), so a source that was merely set does not count here.
bool MediaPlayer::hasEngineSource() const
{
    return m_playback && m_playback->hasSource();
}

void MediaPlayer::resume()
{
    if (hasEngineSource())
        m_playback->resume();
}

void MediaPlayer::pause()
{
    if (hasEngineSource())
        m_playback->pause();
}

void MediaPlayer::stop()
{
    if (hasEngineSource())
        m_playback->stop();
}

void MediaPlayer::seek(qint64 seconds)
{
    // The argument is in seconds and the playback counts in milliseconds: 90 becomes 90000.
    if (hasEngineSource())
        m_playback->setPosition(seconds * 1000);
}

void MediaPlayer::fastForward()
{
    // The step is the one given to setInterval: with 5000 ms, position 12000 moves to 17000, and
    // rewind() takes it back by the same amount.
    if (hasEngineSource())
        m_playback->setPosition(m_playback->position() + m_seekStep);
}

void MediaPlayer::rewind()
{
    if (hasEngineSource())
        m_playback->setPosition(m_playback->position() - m_seekStep);
}

void MediaPlayer::previous() {}

void MediaPlayer::next() {}

bool MediaPlayer::hasVideoData(const QString &path)
{
    SoundModule *module = SoundModule::instance();
    // False also covers a missing sound module, so it does not prove that the file has no video.
    // The probe is given a time limit.
    return module && module->hasVideo(path, Timings::ms(Timings::VideoProbe));
}

void MediaPlayer::onStateChanged(SoundModule::State state)
{
    switch (state) {
    case SoundModule::State::Stopped:
        // With overlap on, the stop of this action is not announced, but the end of playback still
        // is. A listener that must learn of each end has to use sigPlaybackEnded, which carries no
        // action ID.
        if (!m_overlap)
            emit sigStopPlaying(m_actionID);
        emit sigPlaybackEnded();
        break;
    case SoundModule::State::Playing:
        emit sigStartPlaying(m_actionID);
        break;
    case SoundModule::State::Paused:
        emit sigPausePlay(m_actionID);
        break;
    }
}
