#include "mediaplayer.h"

#include "utilities/timings.h"

#include <QAudioOutput>
#include <QDebug>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoWidget>

namespace {

const char *const kNoSource = "请设置多媒体文件！";
const char *const kUnsupportedFormat = "无法播放当前格式的多媒体文件";

const char *const kAcceptedExtensions[] = {".mp3", ".wav", ".mp4",  ".m4a", ".m4b",
                                           ".m4p", ".mov", ".aiff", ".flac"};

} // namespace

MediaPlayer::MediaPlayer(QObject *parent)
    : SoundboardPlayer(parent), m_player(new QMediaPlayer(this)), m_videoSink(nullptr),
      m_audioOutput(nullptr)
{
    connect(m_player, &QMediaPlayer::activeTracksChanged, this,
            &MediaPlayer::onActiveTracksChanged);
    connect(m_player, &QMediaPlayer::audioOutputChanged, this, &MediaPlayer::onAudioOutputChanged);
    connect(m_player, &QMediaPlayer::bufferProgressChanged, this,
            &MediaPlayer::onBufferProgressChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::onDurationChanged);
    connect(m_player, &QMediaPlayer::errorChanged, this, &MediaPlayer::onErrorChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayer::onErrorOccurred);
    connect(m_player, &QMediaPlayer::hasAudioChanged, this, &MediaPlayer::onHasAudioChanged);
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, &MediaPlayer::onHasVideoChanged);
    connect(m_player, &QMediaPlayer::loopsChanged, this, &MediaPlayer::onLoopsChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayer::onMediaStatusChanged);
    connect(m_player, &QMediaPlayer::metaDataChanged, this, &MediaPlayer::onMetaDataChanged);
    connect(m_player, &QMediaPlayer::playbackRateChanged, this,
            &MediaPlayer::onPlaybackRateChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &MediaPlayer::onPlaybackStateChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::onPositionChanged);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &MediaPlayer::onSeekableChanged);
    connect(m_player, &QMediaPlayer::sourceChanged, this, &MediaPlayer::onSourceChanged);
    connect(m_player, &QMediaPlayer::tracksChanged, this, &MediaPlayer::onTracksChanged);
    connect(m_player, &QMediaPlayer::videoOutputChanged, this, &MediaPlayer::onVideoOutputChanged);

    // Video goes to a sink that is never shown.
    m_videoSink = new QVideoWidget;
    m_videoSink->hide();
    m_player->setVideoOutput(m_videoSink);
    m_audioOutput = new QAudioOutput(this);
    m_player->setAudioOutput(m_audioOutput);
}

MediaPlayer::~MediaPlayer()
{
    // A released player falls silent; its listeners are told nothing more.
    disconnect(m_player, nullptr, this, nullptr);
    m_player->stop();
    m_player->setVideoOutput(static_cast<QObject *>(nullptr));
    m_videoSink->deleteLater();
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

void MediaPlayer::setAudioDevice(const QAudioDevice &device)
{
    m_device = device.isNull() ? QMediaDevices::defaultAudioOutput() : device;
    if (m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_audioOutput->setDevice(m_device);
        return;
    }
    const qint64 position = m_player->position();
    m_player->pause();
    m_audioOutput->setDevice(m_device);
    m_player->setPosition(position);
    m_player->play();
}

QAudioDevice MediaPlayer::currentAudioDevice() const
{
    return m_device;
}

void MediaPlayer::setVolume(float volume)
{
    m_audioOutput->setVolume(volume);
}

float MediaPlayer::currentVolume() const
{
    return m_audioOutput->volume();
}

void MediaPlayer::setLoops(const QMediaPlayer::Loops &loops)
{
    m_player->setLoops(loops);
}

void MediaPlayer::setOverlap(bool overlap)
{
    m_overlap = overlap;
}

void MediaPlayer::setPlaybackRate(float rate)
{
    m_player->setPlaybackRate(double(rate));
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

QMediaPlayer::PlaybackState MediaPlayer::currentPlaybackState() const
{
    return m_player->playbackState();
}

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
    if (m_source.isEmpty()) {
        qCritical().noquote() << QString::fromUtf8(kNoSource);
        return;
    }
    if (!isAcceptedSource(m_source)) {
        qCritical().noquote() << QString::fromUtf8(kUnsupportedFormat);
        return;
    }
    // A new source stops what plays, so the file always starts at its beginning.
    m_player->setSource(QUrl::fromLocalFile(m_source));
    m_player->setPosition(0);
    m_player->play();
}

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

bool MediaPlayer::hasEngineSource() const
{
    return !m_player->source().toString().isEmpty();
}

void MediaPlayer::resume()
{
    if (hasEngineSource())
        m_player->play();
}

void MediaPlayer::pause()
{
    if (hasEngineSource())
        m_player->pause();
}

void MediaPlayer::stop()
{
    if (hasEngineSource())
        m_player->stop();
}

void MediaPlayer::seek(qint64 seconds)
{
    if (hasEngineSource())
        m_player->setPosition(seconds * 1000);
}

void MediaPlayer::fastForward()
{
    if (hasEngineSource())
        m_player->setPosition(m_player->position() + m_seekStep);
}

void MediaPlayer::rewind()
{
    if (hasEngineSource())
        m_player->setPosition(m_player->position() - m_seekStep);
}

void MediaPlayer::previous() {}

void MediaPlayer::next() {}

bool MediaPlayer::hasVideoData(const QString &path)
{
    // Neither audio nor video output: the probe is silent and shows nothing,
    // and no video surface has to be started on this (waiting) thread.
    QEventLoop loop;
    QMediaPlayer probe;
    bool result = false;

    const auto finish = [&loop] {
        if (loop.isRunning())
            loop.quit();
    };
    connect(&probe, &QMediaPlayer::playbackStateChanged, &loop,
            [&](QMediaPlayer::PlaybackState state) {
                if (state == QMediaPlayer::PausedState)
                    return;
                result = probe.hasVideo();
                finish();
            });
    connect(&probe, &QMediaPlayer::hasVideoChanged, &loop, [&](bool video) {
        result = video;
        finish();
    });
    connect(&probe, &QMediaPlayer::mediaStatusChanged, &loop,
            [&](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia)
                    finish();
            });
    probe.setSource(QUrl::fromLocalFile(path));

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, finish);
    timer.start(Timings::ms(Timings::VideoProbe));
    probe.play();
    loop.exec();
    timer.stop();
    probe.stop();
    return result;
}

void MediaPlayer::onActiveTracksChanged() {}
void MediaPlayer::onAudioOutputChanged() {}
void MediaPlayer::onBufferProgressChanged(float) {}
void MediaPlayer::onDurationChanged(qint64) {}
void MediaPlayer::onErrorChanged() {}

void MediaPlayer::onErrorOccurred(QMediaPlayer::Error error, const QString &)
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

void MediaPlayer::onHasAudioChanged(bool) {}
void MediaPlayer::onHasVideoChanged(bool) {}
void MediaPlayer::onLoopsChanged() {}

void MediaPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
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

void MediaPlayer::onMetaDataChanged() {}
void MediaPlayer::onPlaybackRateChanged(double) {}

void MediaPlayer::onPlaybackStateChanged(QMediaPlayer::PlaybackState newState)
{
    switch (newState) {
    case QMediaPlayer::StoppedState:
        if (!m_overlap)
            emit sigStopPlaying(m_actionID);
        emit sigPlaybackEnded();
        break;
    case QMediaPlayer::PlayingState:
        emit sigStartPlaying(m_actionID);
        break;
    case QMediaPlayer::PausedState:
        emit sigPausePlay(m_actionID);
        break;
    }
}

void MediaPlayer::onPositionChanged(qint64) {}
void MediaPlayer::onSeekableChanged(bool) {}
void MediaPlayer::onSourceChanged(const QUrl &) {}
void MediaPlayer::onTracksChanged() {}
void MediaPlayer::onVideoOutputChanged() {}
