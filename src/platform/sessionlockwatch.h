#pragma once

#include <QObject>

#include <functional>

// Follows whether the login session's screen is locked, as the session
// manager (logind) tells it (the session's "LockedHint"), and reports every
// change. Without a session manager the screen counts as unlocked.
class SessionLockWatch : public QObject
{
    Q_OBJECT

public:
    // The function is called with the state at once and on every change, on
    // the watch's thread (the GUI thread when there is an application).
    explicit SessionLockWatch(std::function<void(bool locked)> report, QObject *parent = nullptr);

    // Starts following; false when the session manager cannot be asked.
    bool start();

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);

private:
    void readLocked();

    std::function<void(bool)> m_report;
    QString m_sessionPath;
};
