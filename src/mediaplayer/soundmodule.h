#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The sound system: Qt Multimedia, and through it the media back end and the
// sound server's client. It lives in a module, libcorvalinth_sound.so in the
// folder of the executable, loaded with the first sound played or probed or
// the first listing of the outputs (instance()), so a start maps none of it.
// Only Qt Core's types cross between the application and the module. GUI
// thread only.
class SoundModule
{
public:
    enum class State { Stopped, Playing, Paused };

    // One sound being played, on the output named by its description.
    class Playback
    {
    public:
        using StateListener = std::function<void(State)>;

        // Stops the sound first; the listener is told nothing more.
        virtual ~Playback() = default;

        // Told of every change of the playback state, also the end of the file.
        virtual void setStateListener(StateListener listener) = 0;
        // An empty or unknown description means the default output. A sound
        // that plays is paused, moved and resumed where it was.
        virtual void setOutput(const QString &description) = 0;
        virtual QString output() const = 0;
        // Linear, 0.0 to 1.0.
        virtual void setVolume(float volume) = 0;
        virtual float volume() const = 0;
        // 1 plays once, -1 without end.
        virtual void setLoops(int loops) = 0;
        virtual void setPlaybackRate(double rate) = 0;
        // Plays the local file from its start.
        virtual void play(const QString &path) = 0;
        // Whether play() was given a file; the others act only once it was.
        virtual bool hasSource() const = 0;
        virtual void resume() = 0;
        virtual void pause() = 0;
        virtual void stop() = 0;
        virtual qint64 position() const = 0;
        virtual void setPosition(qint64 ms) = 0;
        virtual State state() const = 0;
    };

    virtual ~SoundModule() = default;

    // The engine's objects are made children of owner (tests look for them
    // there); the caller deletes the playback before the owner goes.
    virtual Playback *createPlayback(QObject *owner) = 0;
    // Descriptions of the default output and of every present output.
    virtual QString defaultOutput() const = 0;
    virtual QStringList outputs() const = 0;
    // Whether the local file has a video track, learned silently within
    // timeoutMs; false when nothing tells in time.
    virtual bool hasVideo(const QString &path, int timeoutMs) = 0;

    // Loads the module on the first call; null, logged once, when it cannot be
    // loaded (then nothing sounds and no output is listed).
    static SoundModule *instance();
    // Whether the module was loaded in this run.
    static bool isLoaded();
};

using SoundModuleEntry = SoundModule *(*)();
