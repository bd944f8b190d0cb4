/*
 * Turns presses of soundboard keys into calls on one current player. press() reads the settings,
 * decides whether that player is kept, replaced or set aside, hands it the settings and then
 * starts or stops it by play type. A set-aside player no longer forwards its start and stop
 * signals and stays in m_overlapping until its playback ends or newer ones push it out. The
 * controller deletes the players itself, since the factory gives them no parent.
 */
#include "soundboardcontroller.h"

#include "language/languageutilities.h"
#include "mediaplayer.h"

namespace {

// The setting may be stored as a number or as text: 75 and " 75 " both give 75, while 7.5, "7.5"
// and a missing key give the fallback.
int intSetting(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    if (value.isDouble())
        return value.toInt(fallback);
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? number : fallback;
    }
    return fallback;
}

} // namespace

SoundboardController::SoundboardController(PlayerFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return new MediaPlayer; };
    // The first player is made on the first press: making one starts the
    // sound system (its threads, and on a first run its plugin scan).
}

SoundboardController::~SoundboardController()
{
    for (SoundboardPlayer *player : std::as_const(m_overlapping))
        delete player;
    delete m_current;
}

SoundboardPlayer *SoundboardController::makeCurrent()
{
    SoundboardPlayer *player = m_factory();
    connect(player, &SoundboardPlayer::sigStartPlaying, this,
            &SoundboardController::sigStartPlaying);
    connect(player, &SoundboardPlayer::sigStopPlaying, this, &SoundboardController::sigStopPlaying);
    return player;
}

// Deletion is deferred because this can run inside a signal of the very player being released.
void SoundboardController::release(SoundboardPlayer *player)
{
    m_overlapping.removeOne(player);
    player->deleteLater();
}

void SoundboardController::setAside(SoundboardPlayer *player)
{
    // The forwarding goes first, so nothing this player does later reaches the canvas as a start
    // or stop of the action, which by then belongs to its successor.
    disconnect(player, nullptr, this, nullptr);
    player->setOverlap(true);
    // A stopped player has no playback end left to wait for, so it would stay in the list if it
    // were added.
    if (player->currentPlaybackState() == SoundboardPlayer::StoppedState) {
        player->deleteLater();
        return;
    }
    connect(player, &SoundboardPlayer::sigPlaybackEnded, this, [this, player] {
        disconnect(player, nullptr, this, nullptr);
        release(player);
    });
    m_overlapping.append(player);
    while (m_overlapping.size() > MaxOverlapping) {
        SoundboardPlayer *oldest = m_overlapping.first();
        // Disconnected before stop(), because the stop emits sigPlaybackEnded and its handler
        // would release the same player a second time. A 17th playback removes the first and
        // leaves 16.
        disconnect(oldest, nullptr, this, nullptr);
        oldest->stop();
        release(oldest);
    }
}

void SoundboardController::press(const QString &actionID, const QJsonObject &settings)
{
    const QString path = settings.value(QStringLiteral("path")).toString();
    if (actionID.isEmpty() || path.isEmpty())
        return;
    int type = intSetting(settings, "actionType", PlayOrStop);
    const int volume = qBound(0, intSetting(settings, "volume", 50), 100);
    const QString output = settings.value(QStringLiteral("outputType")).toString();
    if (!m_current)
        m_current = makeCurrent();

    const QString currentID = m_current->getActionID();
    // Another action's player is stopped while still connected, so its stop can reach the canvas.
    // A new player has an empty ActionID and is used as it is.
    if (!currentID.isEmpty() && currentID != actionID) {
        m_current->stop();
        m_current->deleteLater();
        m_current = makeCurrent();
    } else if (currentID == actionID && type == PlayOrOverlap) {
        setAside(m_current);
        m_current = makeCurrent();
    }

    m_current->setActionID(actionID);
    // Undoes the endless looping that an earlier LoopOrStop press may have left on a kept player.
    m_current->setLoops(SoundboardPlayer::Once);
    m_current->setSource(path);
    m_current->setVolume(float(volume) / 100.0f);
    m_current->setAudioOutput(output);
    m_current->setAudioActionType(type);

    // A paused player counts as not playing, so PlayOrStop and LoopOrStop start it from the
    // beginning rather than stop it.
    const bool playing = m_current->currentPlaybackState() == SoundboardPlayer::PlayingState;
    switch (type) {
    case PlayOrStop:
        playing ? m_current->stop() : m_current->play();
        break;
    case PlayOrOverlap:
        m_current->play();
        break;
    case PlayOrReplay:
        m_current->replay();
        break;
    case LoopOrStop:
        m_current->setLoops(SoundboardPlayer::Infinite);
        playing ? m_current->stop() : m_current->play();
        break;
    default:
        break;
    }
}

// Looks at the current player alone; set-aside playbacks of the same action sound on to their end.
void SoundboardController::stopAction(const QString &actionID)
{
    if (m_current && !actionID.isEmpty() && m_current->getActionID() == actionID)
        m_current->stop();
}

void SoundboardController::stopAll()
{
    if (m_current)
        m_current->stop();
}

void SoundboardController::setVolume(const QString &actionID, int value, int maximum)
{
    // A maximum of 0 is refused before the division. A value of 30 with a maximum of 120 gives
    // 0.25.
    if (maximum <= 0 || !m_current || m_current->getActionID() != actionID)
        return;
    m_current->setVolume(qBound(0.0f, float(value) / float(maximum), 1.0f));
}

bool SoundboardController::isPlayingFor(const QString &actionID) const
{
    if (!m_current)
        return false;
    const QString currentID = m_current->getActionID();
    return m_current->currentPlaybackState() == SoundboardPlayer::PlayingState &&
           (currentID.isEmpty() || currentID == actionID);
}

SoundboardPlayer *SoundboardController::currentPlayer() const
{
    return m_current;
}

int SoundboardController::overlappingCount() const
{
    return int(m_overlapping.size());
}

QStringList SoundboardController::playTypeTexts()
{
    return {LanguageUtilities::getTranslation(QStringLiteral("PlayOrStop"),
                                              QStringLiteral("播放/停止")),
            LanguageUtilities::getTranslation(QStringLiteral("PlayOrOverlap"),
                                              QStringLiteral("播放/重叠")),
            LanguageUtilities::getTranslation(QStringLiteral("PlayOrReplay"),
                                              QStringLiteral("播放/重播")),
            LanguageUtilities::getTranslation(QStringLiteral("LoopOrStop"),
                                              QStringLiteral("循环/停止"))};
}
