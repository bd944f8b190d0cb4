#pragma once

#include "plugincode.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QWebSocket>

// The manager's state: the catalogue (GUI thread only) and the running-plugin
// table with the issued registration UUIDs (under `mutex`).
class ZRWebProfile;

class ZRPluginManagerPrivate
{
public:
    // A folder's "manifest.json" as a JSON object; false when it is missing,
    // unreadable or not valid JSON (a valid document that is no object gives
    // an empty object).
    static bool readManifest(const QString &folder, QJsonObject *manifest);

    // ---- Catalogue ----
    // Set by release() and the destructor: crash reports are ignored.
    bool destroying = false;
    QString privateRoot;
    QString thirdPartyRoot;
    bool privateLoaded = false;
    bool thirdPartyLoaded = false;
    QMap<QString, QJsonObject> privatePlugins;
    QList<QPair<QString, QJsonObject>> thirdPartyPlugins;

    // Where an action UUID resolves: the declaring plugin's folder and its
    // "Actions" entry. Built from the catalogue on the first lookup after a
    // change, in lookup order (built-in plugins by folder name, then user
    // plugins in list order; the first declaration wins).
    struct ActionLocation
    {
        QString pluginPath;
        QJsonObject entry;
        bool builtIn = false;
    };
    mutable QHash<QString, ActionLocation> actionIndex;
    mutable bool actionIndexStale = true;
    // The location of an action UUID; null when no plugin declares it.
    const ActionLocation *locateAction(const QString &actionUUID) const;

    // ---- Launch (GUI thread) ----
    // The web profile of each HTML plugin folder, kept across restarts.
    QHash<QString, ZRWebProfile *> webProfiles;
    // startSupervision() was called; the first marking has happened.
    bool supervisionArmed = false;
    bool supervisionStarted = false;
    // Plugin folders whose failed start was logged (once until one succeeds).
    QSet<QString> startFailureLogged;
    // Logs the failed start of the folder's plugin, unless one was logged
    // since it last started.
    void logStartFailureOnce(const QString &folderName, const QString &text);

    // ---- Running-plugin table, guarded by mutex ----
    mutable QMutex mutex;
    QHash<QString, PluginCode> table;
    QSet<QString> issuedUUIDs;
    // The part of issuedUUIDs handed to inspector pages: only these register
    // as inspectors, and a plugin never registers under one of them.
    QSet<QString> inspectorUUIDs;
    // The UUIDs of records a connection registered under at least once.
    QSet<QString> registeredUUIDs;
    // Watches the socket of each record, so that a connection deleted
    // elsewhere is never dereferenced through a stale record.
    QHash<QString, QPointer<QWebSocket>> socketGuards;

    // Ends a record's process (its whole group gets SIGKILL) and closes and
    // deletes its web view. The end of the process is not waited for: this
    // runs on the GUI thread, between key presses (a restart of a plugin that
    // hangs). The process object goes once its end is seen; stopAllPlugins()
    // waits for those still ending.
    void stopProgram(const PluginCode &record);
    // Processes of ended records that were killed and have not ended yet.
    QList<QPointer<QProcess>> endingPrograms;
    // Waits for them to end (up to Timings::ThreadJoin each) and deletes them.
    void reapEndingPrograms();
    // Stores a record and its socket guard; the mutex is held by the caller.
    void storeLocked(const QString &uuid, const PluginCode &code);
    // Erases a record and its guard; the mutex is held by the caller. Its
    // registration UUID is retired only with retire set: when the plugin or
    // view the UUID was issued for ends, not when its connection closes (a
    // page that reloads registers again under it).
    void eraseLocked(const QString &uuid, bool retire);
    // The first record (iteration order) the predicate accepts; the key, or
    // an empty text. The mutex is held by the caller.
    template<typename Predicate>
    QString findLocked(Predicate accept) const
    {
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (accept(it.value()))
                return it.key();
        }
        return {};
    }
};
