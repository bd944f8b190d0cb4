/*
 * Holds the table of running plugins and the sets of issued UUIDs, from the issue of a UUID to the
 * end of its record. A UUID is issued first, setPluginCode() can store a record under it, and
 * bindPluginWebSocket() attaches the connection that presents it. Lookups hand out copies taken
 * under the mutex, so changing a result does not change the table. Removals copy the record and
 * erase it under the mutex, then stop its program and emit the release signal after unlocking.
 * QMutex is not recursive, so a slot that answers that signal with a lookup would deadlock if the
 * lock were still held.
 */
#include "zrpluginmanager.h"

#include "monitorapplicationstool.h"
#include "pluginprocessgroup.h"
#include "zrpluginmanager_p.h"

#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <utility>

namespace {

// The native form of a folder with one trailing separator, so that a prefix
// test matches the folder's own content and never a sibling folder whose name
// merely begins with the same text.
QString pluginFolderPrefix(const QString &folder)
{
    // Repeated trailing separators collapse into one: on a system with "/" both "/p/a" and
    // "/p/a//" give "/p/a/", which matches "/p/a/x.js" but not "/p/ab/x.js".
    QString prefix = QDir::toNativeSeparators(folder);
    const QChar separator = QDir::separator();
    while (prefix.endsWith(separator))
        prefix.chop(1);
    return prefix + separator;
}

} // namespace

// The record is a copy whose pointers are dead or about to die after this call. Callers therefore
// erase it from the table first and use nothing but its socket afterwards.
void ZRPluginManagerPrivate::stopProgram(const PluginCode &record)
{
    if (QProcess *process = record.process) {
        // The plugin and every helper it started, at once.
        process->disconnect();
        // The disconnect has to come before the kill, so that earlier handlers do not see this
        // end, and before the connect below, which it would otherwise undo.
        PluginProcessGroup::signal(process, record.processGroup, SIGKILL);
        // A process that is not running sends no further state change, so nothing would delete it
        // later; it goes at once.
        if (process->state() == QProcess::NotRunning) {
            delete process;
        } else {
            endingPrograms.append(QPointer<QProcess>(process));
            // The process is also the context object, so the connection disappears with it.
            // Deletion is deferred because the lambda runs inside a signal of the very object it
            // disposes of.
            QObject::connect(process, &QProcess::stateChanged, process,
                             [this, process](QProcess::ProcessState state) {
                                 if (state != QProcess::NotRunning)
                                     return;
                                 endingPrograms.removeAll(QPointer<QProcess>(process));
                                 process->deleteLater();
                             });
        }
    }
    if (record.view) {
        record.view->close();
        delete record.view;
    }
}

void ZRPluginManagerPrivate::reapEndingPrograms()
{
    // Taking the list out first leaves the member empty, so the loop walks a list that no handler
    // can alter.
    const QList<QPointer<QProcess>> ending = std::exchange(endingPrograms, {});
    for (const QPointer<QProcess> &process : ending) {
        // The pointer is null when the process object was already deleted.
        if (!process)
            continue;
        // Without this, the handler set in stopProgram() would run during the wait and schedule a
        // deletion for an object that is deleted directly below.
        process->disconnect();
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(Timings::ms(Timings::ThreadJoin));
        if (process->state() != QProcess::NotRunning)
            qCritical().noquote() << "A plugin process did not end:" << process->program();
        delete process.data();
    }
}

// Insert replaces a record already stored under the UUID. The guard follows the record in both
// directions, so a record without a socket never keeps the guard of an earlier one.
void ZRPluginManagerPrivate::storeLocked(const QString &uuid, const PluginCode &code)
{
    table.insert(uuid, code);
    if (code.socket)
        socketGuards.insert(uuid, QPointer<QWebSocket>(code.socket));
    else
        socketGuards.remove(uuid);
}

// With retire false the UUID stays issued, so a later bindPluginWebSocket() accepts it again,
// while hasRegistered() is false until then.
void ZRPluginManagerPrivate::eraseLocked(const QString &uuid, bool retire)
{
    table.remove(uuid);
    socketGuards.remove(uuid);
    registeredUUIDs.remove(uuid);
    if (retire) {
        issuedUUIDs.remove(uuid);
        inspectorUUIDs.remove(uuid);
    }
}

QString ZRPluginManager::getPluginUUID()
{
    return issueUUID(false);
}

QString ZRPluginManager::getPropertyInspectorUUID()
{
    return issueUUID(true);
}

// Table keys count as taken too, because setPluginCode() stores records under UUIDs without
// checking that they were issued.
QString ZRPluginManager::issueUUID(bool forInspector)
{
    QSet<QString> taken;
    {
        QMutexLocker locker(&d->mutex);
        taken = d->issuedUUIDs;
        for (auto it = d->table.cbegin(); it != d->table.cend(); ++it)
            taken.insert(it.key());
    }
    QString candidate;
    // A text of another length is discarded like a duplicate: a result of 31 characters leads to
    // another draw.
    do {
        candidate = Utilities::getRandomString(32, true, false);
    } while (candidate.size() != 32 || taken.contains(candidate));
    QMutexLocker locker(&d->mutex);
    d->issuedUUIDs.insert(candidate);
    if (forInspector)
        d->inspectorUUIDs.insert(candidate);
    return candidate;
}

void ZRPluginManager::addIssuedPluginUUID(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    QMutexLocker locker(&d->mutex);
    d->issuedUUIDs.insert(uuid);
}

bool ZRPluginManager::isIssuedPluginUUID(const QString &uuid) const
{
    QMutexLocker locker(&d->mutex);
    return !uuid.isEmpty() && d->issuedUUIDs.contains(uuid);
}

bool ZRPluginManager::isPropertyInspectorUUID(const QString &uuid) const
{
    QMutexLocker locker(&d->mutex);
    return !uuid.isEmpty() && d->inspectorUUIDs.contains(uuid);
}

// Collects what has a record but no connection yet. A process that is not running has the id 0 and
// is left out: unconnected records with process ids 4711 and 0 and one with a view give programs
// [4711] and pages true.
ZRPluginManager::AwaitedRegistrations ZRPluginManager::awaitedRegistrations() const
{
    AwaitedRegistrations awaited;
    QMutexLocker locker(&d->mutex);
    for (auto it = d->table.cbegin(); it != d->table.cend(); ++it) {
        if (it->isConnected)
            continue;
        if (it->process && it->process->processId() > 0)
            awaited.programs.append(it->process->processId());
        if (it->view)
            awaited.pages = true;
    }
    return awaited;
}

// Stays true when the socket of the record is exchanged; it ends when the record is erased.
bool ZRPluginManager::hasRegistered(const QString &uuid) const
{
    QMutexLocker locker(&d->mutex);
    return d->registeredUUIDs.contains(uuid);
}

void ZRPluginManager::retireIssuedPluginUUID(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    PluginCode record;
    QPointer<QWebSocket> socket;
    {
        QMutexLocker locker(&d->mutex);
        // The UUID is withdrawn even when no record exists, so a page that presents it later gets
        // NotIssued.
        d->issuedUUIDs.remove(uuid);
        d->inspectorUUIDs.remove(uuid);
        if (!d->table.contains(uuid))
            return;
        record = d->table.value(uuid);
        socket = d->socketGuards.value(uuid);
        if (MonitorApplicationsTool *monitor = MonitorApplicationsTool::existingInstance())
            monitor->removeMonitorApplication(uuid);
        d->eraseLocked(uuid, true);
    }
    d->stopProgram(record);
    // The guard tells whether the socket object still exists. The signal goes out in either case,
    // so receivers may compare the pointer but must not rely on it being alive.
    if (record.socket) {
        if (socket)
            socket->deleteLater();
        emit sigPluginSocketReleased(record.socket);
    }
}

bool ZRPluginManager::setPluginCode(const QString &uuid, const PluginCode &code)
{
    // findLocked() returns an empty text for "no match", so an empty UUID must never become a key.
    if (uuid.isEmpty())
        return false;
    QMutexLocker locker(&d->mutex);
    d->storeLocked(uuid, code);
    return true;
}

ZRPluginManager::BindResult ZRPluginManager::bindPluginWebSocket(const QString &uuid,
                                                                 QWebSocket *socket)
{
    QMutexLocker locker(&d->mutex);
    if (uuid.isEmpty() || !d->issuedUUIDs.contains(uuid))
        return BindResult::NotIssued;
    // Without a stored record this yields a default one, so binding alone creates the record of a
    // page that was only issued a UUID.
    PluginCode record = d->table.value(uuid);
    const QPointer<QWebSocket> bound = d->socketGuards.value(uuid);
    // Only another socket that is still connected blocks the binding. With A bound and connected,
    // B gets AlreadyBound; once A is closed or deleted, B gets Bound, and A presenting itself
    // again is also accepted.
    if (bound && bound.data() != socket && bound->state() == QAbstractSocket::ConnectedState)
        return BindResult::AlreadyBound;
    record.socket = socket;
    record.isConnected = true;
    d->storeLocked(uuid, record);
    d->registeredUUIDs.insert(uuid);
    return BindResult::Bound;
}

// Folds NotIssued and AlreadyBound into false; callers that must tell them apart use
// bindPluginWebSocket().
bool ZRPluginManager::setPluginWebSocket(const QString &uuid, QWebSocket *socket)
{
    return bindPluginWebSocket(uuid, socket) == BindResult::Bound;
}

PluginCode ZRPluginManager::getPluginCode(const QString &uuid) const
{
    QMutexLocker locker(&d->mutex);
    return d->table.value(uuid);
}

// With a name, the path is the root that holds the plugin folder; without one, the path is the
// folder itself. Name "a" and path "/p" search for code below "/p/a/". With both empty the result
// is a default record.
PluginCode ZRPluginManager::getPluginCode(const QString &pluginName,
                                          const QString &pluginPath) const
{
    QString folder;
    if (pluginName.isEmpty()) {
        if (pluginPath.isEmpty())
            return {};
        folder = pluginPath;
    } else {
        const QString root =
            pluginPath.isEmpty() ? Utilities::getCorvalinthPluginsPath() : pluginPath;
        folder = root + QLatin1Char('/') + pluginName;
    }
    const QString prefix = pluginFolderPrefix(folder);
    QMutexLocker locker(&d->mutex);
    const QString key = d->findLocked([&prefix](const PluginCode &record) {
        return QDir::toNativeSeparators(record.codePath).startsWith(prefix, Qt::CaseSensitive);
    });
    return key.isEmpty() ? PluginCode() : d->table.value(key);
}

PluginCode ZRPluginManager::getPluginCode(ZRWebView *view) const
{
    // A null pointer would match the first record that has no view; the process and socket lookups
    // refuse null for the same reason.
    if (!view)
        return {};
    QMutexLocker locker(&d->mutex);
    const QString key =
        d->findLocked([view](const PluginCode &record) { return record.view == view; });
    return key.isEmpty() ? PluginCode() : d->table.value(key);
}

PluginCode ZRPluginManager::getPluginCode(QProcess *process) const
{
    if (!process)
        return {};
    QMutexLocker locker(&d->mutex);
    const QString key =
        d->findLocked([process](const PluginCode &record) { return record.process == process; });
    return key.isEmpty() ? PluginCode() : d->table.value(key);
}

PluginCode ZRPluginManager::getPluginCode(int id) const
{
    // -1 stands for "no id", so searching for it would return an arbitrary record without one.
    if (id == -1)
        return {};
    QMutexLocker locker(&d->mutex);
    const QString key = d->findLocked([id](const PluginCode &record) { return record.id == id; });
    return key.isEmpty() ? PluginCode() : d->table.value(key);
}

PluginCode ZRPluginManager::getPluginCode(QWebSocket *socket) const
{
    if (!socket)
        return {};
    QMutexLocker locker(&d->mutex);
    const QString key =
        d->findLocked([socket](const PluginCode &record) { return record.socket == socket; });
    return key.isEmpty() ? PluginCode() : d->table.value(key);
}

// The copy is a snapshot: its process, view and socket pointers can go stale once the mutex is
// released.
QHash<QString, PluginCode> ZRPluginManager::getAllPluginCode() const
{
    QMutexLocker locker(&d->mutex);
    return d->table;
}

QList<QString> ZRPluginManager::getAllRegisterUUID() const
{
    QMutexLocker locker(&d->mutex);
    return d->table.keys();
}

// Moves a record to another socket under the same UUID. The old socket is not deleted and no
// signal is emitted; a null new socket also drops the guard.
bool ZRPluginManager::updatePluginCodeSocket(QWebSocket *oldSocket, QWebSocket *newSocket)
{
    if (!oldSocket)
        return false;
    QMutexLocker locker(&d->mutex);
    const QString key =
        d->findLocked([oldSocket](const PluginCode &record) { return record.socket == oldSocket; });
    if (key.isEmpty())
        return false;
    PluginCode record = d->table.value(key);
    record.socket = newSocket;
    d->storeLocked(key, record);
    return true;
}

// The socket must be alive, since it is disposed of here without consulting a guard.
bool ZRPluginManager::removePluginCode(QWebSocket *socket)
{
    if (!socket)
        return false;
    PluginCode record;
    {
        QMutexLocker locker(&d->mutex);
        const QString key =
            d->findLocked([socket](const PluginCode &entry) { return entry.socket == socket; });
        if (key.isEmpty())
            return false;
        record = d->table.value(key);
        // A record may carry no uuid of its own, as when binding created it; the table key then
        // takes its place.
        if (MonitorApplicationsTool *monitor = MonitorApplicationsTool::existingInstance())
            monitor->removeMonitorApplication(record.uuid.isEmpty() ? key : record.uuid);
        // A record with a program ends with it; the UUID of a page shown
        // elsewhere (an inspector) stays for the page's next registration.
        d->eraseLocked(key, record.process || record.view);
    }
    d->stopProgram(record);
    record.socket->deleteLater();
    emit sigPluginSocketReleased(record.socket);
    return true;
}

// Ends one record per call, the first match in the hash's unspecified order. The socket may
// already be gone, so its guard is fetched before eraseLocked() drops it.
bool ZRPluginManager::removePluginCode(const QString &name)
{
    if (name.isEmpty())
        return false;
    PluginCode record;
    QPointer<QWebSocket> socket;
    {
        QMutexLocker locker(&d->mutex);
        const QString key =
            d->findLocked([&name](const PluginCode &entry) { return entry.name == name; });
        if (key.isEmpty())
            return false;
        record = d->table.value(key);
        socket = d->socketGuards.value(key);
        if (MonitorApplicationsTool *monitor = MonitorApplicationsTool::existingInstance())
            monitor->removeMonitorApplication(record.uuid.isEmpty() ? key : record.uuid);
        // The plugin of the folder ends (restart, uninstall): so does its UUID.
        d->eraseLocked(key, true);
    }
    d->stopProgram(record);
    if (record.socket) {
        if (socket)
            socket->deleteLater();
        emit sigPluginSocketReleased(record.socket);
    }
    return true;
}

void ZRPluginManager::changeReststartPluginProgressLoadedState()
{
    QMutexLocker locker(&d->mutex);
    for (auto it = d->table.begin(); it != d->table.end(); ++it) {
        // A record with no process, no view and the id -1, such as a bare connection, is left
        // unmarked.
        if (it->process || it->view || it->id != -1)
            it->isLoaded = true;
    }
}

QStringList ZRPluginManager::getApplicationToMonitorByActionUUID(const QString &actionUUID) const
{
    return getApplicationToMonitorByPluginPath(findPluginPathByUUID(actionUUID));
}

// Reads the manifest anew on each call. A missing or invalid file, a missing key or a value of the
// wrong type gives an empty list, because each JSON step falls back to an empty value. An entry
// that is not a string becomes an empty text: ["x", 5] gives "x" and "".
QStringList ZRPluginManager::getApplicationToMonitorByPluginPath(const QString &pluginPath) const
{
    if (pluginPath.isEmpty())
        return {};
    QFile file(QDir::toNativeSeparators(pluginPath + QStringLiteral("/manifest.json")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    const QJsonArray applications = document.object()
                                        .value(QLatin1String("ApplicationsToMonitor"))
                                        .toObject()
                                        .value(QLatin1String("mac"))
                                        .toArray();
    QStringList list;
    for (const QJsonValue &application : applications)
        list.append(application.toString());
    return list;
}
