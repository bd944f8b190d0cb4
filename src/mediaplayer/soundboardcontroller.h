#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class SoundboardPlayer;

// Drives the soundboard keys' players by the action's play type, as the key
// canvas does on a press: one current player wired to the canvas, and players
// set aside for overlapping playbacks, each released when it ends. GUI thread.
class SoundboardController : public QObject
{
    Q_OBJECT

public:
    // The settings "actionType" of a soundboard action.
    enum PlayType { PlayOrStop = 0, PlayOrOverlap = 1, PlayOrReplay = 2, LoopOrStop = 3 };
    // Overlapping playbacks of set-aside players sounding at once; the oldest
    // is stopped when a new one would pass this.
    static constexpr int MaxOverlapping = 16;

    // Makes a player without a parent; the controller owns what it returns.
    using PlayerFactory = std::function<SoundboardPlayer *()>;

    // Without a factory the players are MediaPlayers (the first one loads the
    // sound module).
    explicit SoundboardController(PlayerFactory factory = {}, QObject *parent = nullptr);
    ~SoundboardController() override;

    // A press of a soundboard key, or a multi-action reaching a soundboard
    // item, with the action's settings "path", "volume" (percent, 50 when
    // missing), "outputType" (an output's description) and "actionType".
    // Nothing happens for an empty ActionID or path.
    void press(const QString &actionID, const QJsonObject &settings);

    // The inspector changed the play type or the output of an action: its
    // sound stops when the current player plays for it.
    void stopAction(const QString &actionID);
    // The canvas changed its display mode or the user changed the pad.
    void stopAll();
    // The inspector's volume slider moved (value of maximum).
    void setVolume(const QString &actionID, int value, int maximum);
    // Whether a redrawn key of this action keeps its "playing" state.
    bool isPlayingFor(const QString &actionID) const;

    // Null until the first press.
    SoundboardPlayer *currentPlayer() const;
    int overlappingCount() const;

    // The play types' names in the current language, in PlayType order.
    static QStringList playTypeTexts();

signals:
    // The current player started or stopped the sound of this action.
    void sigStartPlaying(const QString &actionID);
    void sigStopPlaying(const QString &actionID);

private:
    SoundboardPlayer *makeCurrent();
    void setAside(SoundboardPlayer *player);
    void release(SoundboardPlayer *player);

    PlayerFactory m_factory;
    SoundboardPlayer *m_current = nullptr;
    QList<SoundboardPlayer *> m_overlapping;
};
