#pragma once

#include <QObject>

class QThread;

// Two slow one-time library set-ups that the first window needs, done on a
// short-lived worker thread while the main thread builds that window: the
// image-format plugins that the first picture read with format detection
// would load (a toolbar icon, a style sheet's picture), and fontconfig's
// configuration that the first font use would load. Both libraries keep what
// was loaded for the whole process and guard it for use from any thread, so
// the main thread later finds it ready (or, if it gets there first, loads it
// itself as it would have without this).
// Started once the application object exists (the plugin paths depend on it);
// the worker is waited for when this object goes, so it must go before the
// application object does.
class ZRStartWarmup : public QObject
{
    Q_OBJECT

public:
    explicit ZRStartWarmup(QObject *parent = nullptr);
    ~ZRStartWarmup() override;

    // Starts the worker; false (logged) when there is no application object or
    // it was started already.
    bool start();
    // Waits until the worker is done; true when it ran to its end.
    bool wait();

    // The work of the worker, callable on any thread: true when a picture was
    // read through format detection and fontconfig is set up.
    static bool warm();

private:
    QThread *m_thread = nullptr;
    bool m_warmed = false;
};
