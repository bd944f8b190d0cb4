#pragma once

#include "applescriptcontrol/applescriptcontrol.h"

#include <QMutex>
#include <QObject>

// The built-in system actions: system applications, system shortcuts, the
// media, volume and brightness keys, sleep, restart and shut down. The key
// canvas makes one object per press, calls one operation and destroys it.
// Every operation runs on its caller's thread and reports nothing; failures
// are logged.
class TouchBarControl : public QObject
{
    Q_OBJECT

public:
    explicit TouchBarControl(QObject *parent = nullptr);
    ~TouchBarControl() override;

    void dispatchCenter();
    void focusOnSearch();
    void siri();
    void notificationCenter();
    void doNotDisturbMode();
    void nightShift();
    // The desktop's screenshot tool; false when it has none.
    bool screenshot();
    void dictation();
    void inputMethod();
    // The desktop's application launcher; false when it has none.
    bool launchpad();
    void airplay();
    void showDesktop();
    void desktopSaver();
    void screenLock();
    void sleep();
    void restart();
    void shutdown();
    void quickAction();
    void vidMirror();
    void increaseScreenBrightness();
    void decreaseScreenBrightness();
    void increaseKeyboardBrightness();
    void decreaseKeyboardBrightness();
    void capsLock();
    void previousTrack();
    void playpause();
    void nextTrack();
    void fastForward();
    void fastRewind();
    void volumeUp();
    void volumeDown();
    void mute();

private:
    void open(const char *path);
    void keys(std::initializer_list<quint16> codes);
    void script(const char *body);
    void auxKey(quint8 key);

    QMutex m_actionLock;
    AppleScriptControl m_scriptRunner;
};

// One press and one release of an auxiliary key (media, volume, brightness).
void HIDPostAuxKey(const quint8 key);
// The process-wide special-key channel, opened on first use (0 when it cannot be).
quint32 getEventDriver();
// The process-wide keyboard backlight connection, opened on first use (0 when
// there is none). Closed by the destruction of a TouchBarControl, but never
// while a backlight call is using it.
quint32 getIOConnection();
// The keyboard backlight from 0.0 to 1.0; 0.0 on failure.
float getKeyboardBrightness();
// Levels outside 0.0 to 1.0 are clamped.
void setKeyboardBrightness(float level);
