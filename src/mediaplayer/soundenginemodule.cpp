// The sound module: the only code linked with Qt Multimedia. The application
// loads it with the first sound it plays, probes or lists
// (SoundModule::instance()) and reaches it through soundmodule.h alone.
#include "soundmodule.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

namespace {

// Translates Qt's state into the module's own enum, so that no Qt Multimedia type reaches the
// application. Whatever is neither playing nor paused counts as stopped.
SoundModule::State stateOf(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return SoundModule::State::Playing;
    case QMediaPlayer::PausedState:
        return SoundModule::State::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return SoundModule::State::Stopped;
}

// The output with that description, the default output tried first; the
// default output when none has it.
QAudioDevice outputByDescription(const QString &description)
{
    const QAudioDevice fallback = QMediaDevices::defaultAudioOutput();
    if (description.isEmpty() || fallback.description() == description)
        return fallback;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // When several outputs share a description, the first one listed wins, unless the default
    // output has it too and was returned above.
    for (const QAudioDevice &output : outputs) {
        if (!output.isNull() && output.description() == description)
            return output;
    }
    return fallback;
}

void logPlayerError(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::NoError:
        qCritical().noquote() << QStringLiteral("没有发生错误！");
        break;
    case QMediaPlayer::ResourceError:
        qCritical().noquote() << QStringLiteral("无法解析媒体资源！");
        break;
    case QMediaPlayer::FormatError:
        qCritical().noquote() << QStringLiteral(
            "不（完全）支持媒体资源的格式，可能可以播放，但是会有音频或视频缺失！");
        break;
    case QMediaPlayer::NetworkError:
        qCritical().noquote() << QStringLiteral("发生网络错误！");
        break;
    case QMediaPlayer::AccessDeniedError:
        qCritical().noquote() << QStringLiteral("没有适当的权限来播放媒体资源！");
        break;
    }
}

// Only logs. The listener is driven by playbackStateChanged, so a change here has no effect on
// what the soundboard is told.
void logMediaStatus(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia:
        qCritical().noquote() << QStringLiteral("不是当前的媒体。播放器处停止状态。");
        break;
    case QMediaPlayer::LoadingMedia:
        qCritical().noquote() << QStringLiteral("正在加载当前媒体。播放器可以处于任意状态。");
        break;
    case QMediaPlayer::LoadedMedia:
        qCritical().noquote() << QStringLiteral("当前媒体已加载。播放器处于停止状态。");
        break;
    case QMediaPlayer::StalledMedia:
        qCritical().noquote() << QStringLiteral(
            "由于缓冲区不足或其他一些中断，当前媒体的播放已停止。播放器处于播放状态或暂停状态。");
        break;
    case QMediaPlayer::BufferingMedia:
        qCritical().noquote() << QStringLiteral(
            "播放器正在缓冲数据，但有足够的数据缓冲供之后播放。播放器处于播放状态或暂停状态。");
        break;
    case QMediaPlayer::BufferedMedia:
        qCritical().noquote() << QStringLiteral(
            "播放器已完全缓冲当前媒体。播放器处于播放状态或暂停状态。");
        break;
    case QMediaPlayer::EndOfMedia:
        qCritical().noquote() << QStringLiteral("播放已达当前媒体的结尾。播放器处于停止状态。");
        break;
    case QMediaPlayer::InvalidMedia:
        qCritical().noquote() << QStringLiteral("无法播放当前媒体。播放器处于停止状态。");
        break;
    }
}

// Joins a QMediaPlayer, its audio output and a hidden video widget into one playback. The player
// and the audio output are children of the owner but are also deleted by the destructor, so this
// object has to go before the owner does; otherwise it would delete them a second time.
class MediaPlayback : public SoundModule::Playback
{
public:
    // The video widget gets no parent here, so the destructor has to dispose of it. The
    // connections use the player as their context and end with it, but the state handler also
    // captures this object, which is why the destructor cuts them first.
    explicit MediaPlayback(QObject *owner)
        : m_player(new QMediaPlayer(owner)), m_audioOutput(new QAudioOutput(owner)),
          m_videoSink(new QVideoWidget)
    {
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [](QMediaPlayer::Error error, const QString &) { logPlayerError(error); });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, &logMediaStatus);
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             if (m_listener)
                                 m_listener(stateOf(state));
                         });
        // Video goes to a sink that is never shown.
        m_videoSink->hide();
        m_player->setVideoOutput(m_videoSink);
        m_player->setAudioOutput(m_audioOutput);
        // Remembered here so that output() has a description to return before setOutput() is first
        // called.
        m_output = QMediaDevices::defaultAudioOutput();
    }

    ~MediaPlayback() override
    {
        // A released player falls silent; its listener is told nothing more.
        QObject::disconnect(m_player, nullptr, nullptr, nullptr);
        // Stopping can raise playbackStateChanged, so it comes after the disconnect; in the other
        // order the listener would be called while its owner is being torn down.
        m_player->stop();
        m_player->setVideoOutput(static_cast<QObject *>(nullptr));
        // The player has let go of the widget by now. The widget itself is deleted later, by the
        // event loop, while the player and the audio output go at once.
        m_videoSink->deleteLater();
        delete m_player;
        delete m_audioOutput;
    }

    void setStateListener(StateListener listener) override { m_listener = std::move(listener); }

    void setOutput(const QString &description) override
    {
        m_output = outputByDescription(description);
        // A stopped or paused player just gets the new device and keeps its state; calling play()
        // here would start a sound that nobody asked for.
        if (m_player->playbackState() != QMediaPlayer::PlayingState) {
            m_audioOutput->setDevice(m_output);
            return;
        }
        // The position is read before the pause and set again after the switch, so a sound at
        // 12300 ms goes on from 12300 ms on the new device. The listener can see Paused and then
        // Playing during this, although no one paused the sound.
        const qint64 at = m_player->position();
        m_player->pause();
        m_audioOutput->setDevice(m_output);
        m_player->setPosition(at);
        m_player->play();
    }

    QString output() const override { return m_output.description(); }
    void setVolume(float volume) override { m_audioOutput->setVolume(volume); }
    float volume() const override { return m_audioOutput->volume(); }
    // The values pass through unchanged because SoundboardPlayer's Once (1) and Infinite (-1)
    // equal the constants of QMediaPlayer.
    void setLoops(int loops) override { m_player->setLoops(loops); }
    void setPlaybackRate(double rate) override { m_player->setPlaybackRate(rate); }

    void play(const QString &path) override
    {
        // A new source stops what plays, so the file always starts at its beginning.
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->setPosition(0);
        m_player->play();
    }

    bool hasSource() const override { return !m_player->source().isEmpty(); }
    // Continues from the current position, unlike play(path), which sets the source and goes back
    // to 0.
    void resume() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    qint64 position() const override { return m_player->position(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    SoundModule::State state() const override { return stateOf(m_player->playbackState()); }

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_audioOutput;
    QVideoWidget *m_videoSink;
    QAudioDevice m_output;
    StateListener m_listener;
};

class MediaSoundModule : public SoundModule
{
public:
    // The caller owns the returned playback. The owner argument becomes the parent of the Qt
    // objects inside it, not of the playback itself.
    Playback *createPlayback(QObject *owner) override { return new MediaPlayback(owner); }

    QString defaultOutput() const override
    {
        return QMediaDevices::defaultAudioOutput().description();
    }

    QStringList outputs() const override
    {
        QStringList descriptions;
        const QList<QAudioDevice> present = QMediaDevices::audioOutputs();
        for (const QAudioDevice &output : present)
            descriptions << output.description();
        return descriptions;
    }

    // Starts a throwaway player and waits in a nested event loop until a signal settles the answer
    // or the time is up. Other events of this thread are delivered during the wait, so slots of
    // the application can run before this returns, and callers must be ready for that.
    bool hasVideo(const QString &path, int timeoutMs) override
    {
        // Neither audio nor video output: the probe is silent and shows nothing,
        // and no video surface has to be started on this (waiting) thread.
        QEventLoop loop;
        QMediaPlayer probe;
        bool result = false;

        // A signal can arrive before exec() has started the loop, when quitting has no effect. The
        // result it stored is kept, and the loop then ends with a later signal or the timer.
        const auto finish = [&loop] {
            if (loop.isRunning())
                loop.quit();
        };
        // Starting to play or stopping both settle the question, since the player can then be
        // asked for its tracks. A pause tells nothing and is passed over.
        QObject::connect(&probe, &QMediaPlayer::playbackStateChanged, &loop,
                         [&](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::PausedState)
                                 return;
                             result = probe.hasVideo();
                             finish();
                         });
        QObject::connect(&probe, &QMediaPlayer::hasVideoChanged, &loop, [&](bool video) {
            result = video;
            finish();
        });
        // A file that cannot be played ends the wait early with the result as it stands, instead
        // of using up the whole timeout.
        QObject::connect(&probe, &QMediaPlayer::mediaStatusChanged, &loop,
                         [&](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia)
                                 finish();
                         });
        probe.setSource(QUrl::fromLocalFile(path));

        QTimer timer;
        // Qt's default coarse timer may be off by 5 percent, which is 50 ms for a timeout of 1000
        // ms.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, finish);
        timer.start(timeoutMs);
        probe.play();
        loop.exec();
        timer.stop();
        // If this changes the state, the first handler runs again and rereads hasVideo() into the
        // result before it is returned; finish() then finds the loop already ended and does
        // nothing.
        probe.stop();
        return result;
    }
};

} // namespace

// C linkage keeps the exported name unmangled, because the application looks it up as text. The
// name must match the string in SoundModule::instance() and the signature must match
// SoundModuleEntry, as the cast there checks neither. The module object is static, so callers must
// not delete it.
extern "C" Q_DECL_EXPORT SoundModule *corvalinthSoundModule()
{
    static MediaSoundModule module;
    return &module;
}
