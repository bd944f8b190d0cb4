// Starting, restarting, reloading and stopping the plugins of the running-plugin table.

#include "zrpluginmanager.h"

#include "monitorapplicationstool.h"
#include "monitorpluginprogresstool.h"
#include "pluginprocessgroup.h"
#include "pluginprocessoutput.h"
#include "zrpluginmanager_p.h"

#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/webscripts.h"
#include "webengineview/zrwebview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <csignal>

namespace {

std::function<quint16()> g_serverPortProvider;

// The folder with exactly one trailing separator (native form): a prefix that
// matches the folder's content and never a sibling with a longer name.
QString launchFolderPrefix(const QString &folder)
{
    QString prefix = QDir::toNativeSeparators(folder);
    const QChar separator = QDir::separator();
    while (prefix.endsWith(separator))
        prefix.chop(1);
    return prefix + separator;
}

QString absoluteCleanPath(const QString &path)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
}

// The parts of a version text as integers; a part that is no number reads 0.
QList<int> versionParts(const QString &version)
{
    QList<int> parts;
    const QStringList texts = version.split(QLatin1Char('.'));
    for (const QString &text : texts)
        parts << text.toInt();
    return parts;
}

// A web profile name made of the plugin folder name's safe characters.
QString webProfileStorageName(const QString &folderName)
{
    QString name = QStringLiteral("plugin-");
    for (const QChar c : folderName) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        name += safe ? c : QLatin1Char('_');
    }
    return name;
}

// Ends the programs of records that left the table: every plugin's process
// group (the plugin and whatever it started) is asked to end at once, has
// Timings::PluginStopGrace in all to do so, and is then killed; each plugin is
// reaped before this returns. Web views are closed and deleted.
void stopLaunchedPrograms(const QList<PluginCode> &records)
{
    QList<QPair<QProcess *, qint64>> processes;
    for (const PluginCode &record : records) {
        if (record.process) {
            record.process->disconnect();
            const qint64 group = record.processGroup;
            if (record.process->state() != QProcess::NotRunning)
                PluginProcessGroup::signal(record.process, group, SIGTERM);
            processes.append({record.process, group});
        }
        if (record.view) {
            record.view->close();
            delete record.view;
        }
    }
    const QDeadlineTimer grace(Timings::ms(Timings::PluginStopGrace));
    for (const auto &[process, group] : std::as_const(processes)) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(qMax<qint64>(1, grace.remainingTime())));
        // Helpers the plugin started end with it, also when it has ended.
        PluginProcessGroup::signal(process, group, SIGKILL);
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(Timings::ms(Timings::ThreadJoin));
        if (process->state() != QProcess::NotRunning)
            qCritical().noquote() << "A plugin process did not end:" << process->program();
        delete process;
    }
}

// The line for a plugin program that could not be started.
QString programStartFailure(const QString &folderName, const QProcess *process)
{
    return QStringLiteral("Plugin %1 could not be started: %2")
        .arg(folderName, process->errorString());
}

} // namespace

void ZRPluginManagerPrivate::logStartFailureOnce(const QString &folderName, const QString &text)
{
    if (startFailureLogged.contains(folderName))
        return;
    startFailureLogged.insert(folderName);
    qCritical().noquote() << text;
}

void ZRPluginManager::setServerPortProvider(std::function<quint16()> provider)
{
    g_serverPortProvider = std::move(provider);
}

QPair<QString, QJsonObject> ZRPluginManager::loadPlugin(const QString &path)
{
    QJsonObject manifest;
    if (path.isEmpty() || !ZRPluginManagerPrivate::readManifest(path, &manifest))
        return {};
    const QString folderName = QFileInfo(path).fileName();
    const QPair<QString, QJsonObject> entry(folderName, manifest);

    // One catalogue entry per folder: a folder launched again (a reinstall)
    // gets its manifest replaced.
    bool listed = false;
    for (auto &known : d->thirdPartyPlugins) {
        if (known.first == folderName) {
            known.second = manifest;
            listed = true;
            break;
        }
    }
    if (!listed)
        d->thirdPartyPlugins.append(entry);
    d->actionIndexStale = true;

    // One instance per folder. A restart that failed and waits for the next
    // supervision pass is started now instead.
    PluginCode running = getPluginCode(QString(), path);
    if (!running.isEmpty() && !running.process && !running.view) {
        std::ignore = removePluginCode(running.name);
        running = PluginCode();
    }
    if (!running.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Plugin %1 runs already (%2); not started again")
                                 .arg(folderName, running.uuid);
        return entry;
    }
    std::ignore = startPlugin(path, folderName, manifest, false);
    return entry;
}

void ZRPluginManager::startThirdPartyPlugins()
{
    loadThirdPartyPlugins();
}

bool ZRPluginManager::startPlugin(const QString &path, const QString &folderName,
                                  const QJsonObject &manifest, bool restart)
{
    QString codeName = manifest.value(QLatin1String("CodePathMac")).toString();
    if (codeName.isEmpty())
        codeName = manifest.value(QLatin1String("CodePath")).toString();
    if (codeName.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("Plugin %1 names no code file; not started").arg(folderName);
        return false;
    }
    QString codePath = QDir::toNativeSeparators(path + QLatin1Char('/') + codeName);
    if (!QFileInfo::exists(codePath)) {
        if (QFileInfo::exists(codePath + QStringLiteral(".html"))) {
            codePath += QStringLiteral(".html");
        } else if (QFileInfo::exists(codePath + QStringLiteral(".app"))) {
            codePath += QStringLiteral(".app");
        } else {
            d->logStartFailureOnce(
                folderName, QStringLiteral("Can't find the code path file %1").arg(codePath));
            return false;
        }
    }
    // The code file must lie inside the plugin folder, links resolved: a
    // manifest cannot make the application run a program from elsewhere.
    const QString folder = QFileInfo(path).canonicalFilePath();
    const QString code = QFileInfo(codePath).canonicalFilePath();
    if (folder.isEmpty() || code.isEmpty() || !code.startsWith(folder + QLatin1Char('/'))) {
        d->logStartFailureOnce(
            folderName,
            QStringLiteral("Plugin %1 names a code file outside its folder (%2); not started")
                .arg(folderName, codeName.left(200)));
        return false;
    }

    // The version tests: a plugin that asks for more is started all the same,
    // as the user installed it; the log says why it may misbehave.
    const QString softwareMinimum = manifest.value(QLatin1String("Software"))
                                        .toObject()
                                        .value(QLatin1String("MinimumVersion"))
                                        .toString();
    if (!isSoftwareVersionMeetRequirements(softwareMinimum))
        qWarning().noquote() << QStringLiteral("Plugin %1 asks for version %2 of the application")
                                    .arg(folderName, softwareMinimum.left(40));
    QString systemMinimum;
    const QJsonArray systems = manifest.value(QLatin1String("OS")).toArray();
    for (const QJsonValue &system : systems) {
        const QJsonObject entry = system.toObject();
        if (entry.value(QLatin1String("Platform")).toString() == QLatin1String("mac"))
            systemMinimum = entry.value(QLatin1String("MinimumVersion")).toString();
    }
    if (!isSystemVersionMeetRequirements(systemMinimum))
        qWarning().noquote() << QStringLiteral("Plugin %1 asks for system version %2")
                                    .arg(folderName, systemMinimum.left(40));

    const QString port = QString::number(g_serverPortProvider ? g_serverPortProvider() : 0);
    const QString uuid = getPluginUUID();
    const QString registerEvent = QStringLiteral("registerPlugin");
    const QString info = QString::fromUtf8(
        QJsonDocument(Utilities::prepareInfo(folderName, manifest)).toJson(QJsonDocument::Compact));

    PluginCode record;
    record.uuid = uuid;
    record.name = folderName;
    record.path = path;
    record.codePath = codePath;

    // Marks the record supervised after a while (a restarted plugin, or one
    // started once the supervision runs), unless it has ended by then.
    const bool supervise = restart || d->supervisionStarted;
    const auto armSupervisedMarking = [this, uuid] {
        QTimer::singleShot(Timings::ms(Timings::PluginRestartSupervised), Qt::PreciseTimer, this,
                           [this, uuid] {
                               QMutexLocker locker(&d->mutex);
                               auto found = d->table.find(uuid);
                               if (found != d->table.end() && (found->process || found->view))
                                   found->isLoaded = true;
                           });
    };

    if (codePath.endsWith(QLatin1String(".html"), Qt::CaseSensitive)) {
        // As root the web engine would take the application down with it:
        // then it is not loaded, and the plugin does not start.
        ZRWebEngine *engine = ZRWebEngine::instance();
        ZRWebProfile *profile = engine ? pluginWebProfile(path) : nullptr;
        if (!profile)
            return false;
        // The page loads its own scripts, style sheets and files from its folder.
        ZRWebView *view = engine->createView(profile);
        // Every load (the first, and each reload after a wake) connects again
        // under the same registration UUID. Every argument is a string literal.
        const QString script = javaScriptCall(QStringLiteral("connectCorvalinthSocket"),
                                              {port, uuid, registerEvent, info});
        connect(view, &ZRWebView::sigLoadFinished, this,
                [view, script](bool) { view->runJavaScript(script); });
        view->load(QUrl::fromLocalFile(QFileInfo(codePath).absoluteFilePath()));
        record.view = view;
        d->startFailureLogged.remove(folderName);
        if (supervise)
            armSupervisedMarking();
    } else {
        auto *process = new QProcess;
        const QStringList arguments{
            QStringLiteral("-port"),          port,          QStringLiteral("-pluginUUID"), uuid,
            QStringLiteral("-registerEvent"), registerEvent, QStringLiteral("-info"),       info};
        connect(process, &QProcess::errorOccurred, this,
                [this, process, folderName, restart](QProcess::ProcessError error) {
                    onPluginProcessError(process, folderName, restart, error);
                });
        // Read and logged as it comes, never kept.
        new PluginProcessOutput(process, folderName);
        process->setWorkingDirectory(QFileInfo(codePath).absolutePath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString executableFolder =
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        const QString searchPath = environment.value(QStringLiteral("PATH"));
        environment.insert(QStringLiteral("PATH"),
                           searchPath.isEmpty() ? executableFolder
                                                : searchPath + QLatin1Char(':') + executableFolder);
        process->setProcessEnvironment(environment);
        PluginProcessGroup::prepare(process);
        if (supervise)
            armSupervisedMarking();
        connect(process, &QProcess::started, this,
                [this, folderName] { d->startFailureLogged.remove(folderName); });
        // Not waited for: this may run between key presses (a restart asked
        // by the supervision), and a busy system may take long to let the
        // program run. A program that cannot run is reported by
        // onPluginProcessError and started again by the next supervision pass.
        process->start(codePath, arguments, QIODevice::ReadWrite);
        if (process->state() == QProcess::NotRunning) {
            d->logStartFailureOnce(folderName, programStartFailure(folderName, process));
            record.isLoaded = supervise;
        }
        record.process = process;
        record.processGroup = process->processId();
    }

    std::ignore = setPluginCode(uuid, record);
    emit sigPluginStarted(uuid, folderName);
    return true;
}

ZRWebProfile *ZRPluginManager::pluginWebProfile(const QString &pluginPath)
{
    const QString folder = QDir::cleanPath(QDir(pluginPath).absolutePath());
    const QString folderName = QFileInfo(folder).fileName();
    if (folderName.isEmpty())
        return nullptr;
    ZRWebProfile *profile = d->webProfiles.value(folderName);
    if (profile)
        return profile;
    ZRWebEngine *engine = ZRWebEngine::instance();
    if (!engine)
        return nullptr;
    profile = engine->createFolderProfile(webProfileStorageName(folderName), folder);
    d->webProfiles.insert(folderName, profile);
    return profile;
}

void ZRPluginManager::onPluginProcessError(QProcess *process, const QString &folderName,
                                           bool restart, int error)
{
    if ((error != QProcess::Crashed && error != QProcess::FailedToStart) || d->destroying)
        return;
    {
        QMutexLocker locker(&d->mutex);
        const QString key = d->findLocked(
            [process](const PluginCode &record) { return record.process == process; });
        if (key.isEmpty())
            return;
        PluginCode record = d->table.value(key);
        record.isConnected = false;
        if (error == QProcess::FailedToStart) {
            // Tried again by the next supervision pass once supervised.
            record.isLoaded = record.isLoaded || restart || d->supervisionStarted;
            d->storeLocked(key, record);
            locker.unlock();
            d->logStartFailureOnce(folderName, programStartFailure(folderName, process));
            return;
        }
        record.isLoaded = true;
        d->storeLocked(key, record);
    }
    qCritical().noquote() << QStringLiteral("The plugin '%1' crashed: %2")
                                 .arg(folderName, restart ? QString::number(process->exitCode())
                                                          : process->errorString());
}

ZRWebProfile *ZRPluginManager::webProfileOfPlugin(const QString &pluginPath)
{
    if (!QFileInfo(pluginPath).isDir())
        return nullptr;
    return pluginWebProfile(pluginPath);
}

void ZRPluginManager::restartPlugin(const QString &uuid)
{
    const PluginCode record = getPluginCode(uuid);
    if (record.path.isEmpty() || record.codePath.isEmpty() || !QFileInfo::exists(record.path))
        return;
    if (absoluteCleanPath(record.path) + QLatin1Char('/') == absoluteCleanPath(record.codePath))
        return;
    if ((record.process || record.view) && !hasRegistered(uuid))
        qWarning().noquote() << QStringLiteral("Plugin %1 did not register under %2 since it was "
                                               "started; it is started again")
                                    .arg(record.name, uuid);
    // Exactly this record ends (its folder runs once).
    std::ignore = removePluginCode(record.name);

    // A start that fails (no descriptor left, a manifest or code file being
    // replaced) is tried again by the next supervision pass: the folder keeps
    // a record without program, supervised and not connected.
    const auto waitForNextPass = [this, &record, &uuid] {
        PluginCode waiting;
        waiting.uuid = uuid;
        waiting.name = record.name;
        waiting.path = record.path;
        waiting.codePath = record.codePath;
        waiting.isLoaded = true;
        std::ignore = setPluginCode(uuid, waiting);
    };
    const QString folderName = QFileInfo(record.path).fileName();
    QJsonObject manifest;
    if (!ZRPluginManagerPrivate::readManifest(record.path, &manifest)) {
        d->logStartFailureOnce(folderName, QStringLiteral("Plugin %1 was not restarted: its "
                                                          "manifest is missing or not valid JSON")
                                               .arg(folderName));
        waitForNextPass();
        return;
    }
    qInfo().noquote() << QStringLiteral("Restarting plugin %1 (was %2)").arg(folderName, uuid);
    if (!startPlugin(record.path, folderName, manifest, true))
        waitForNextPass();
}

void ZRPluginManager::reloadJSPlugins(bool wakeUp)
{
    QList<QPointer<ZRWebView>> views;
    {
        QMutexLocker locker(&d->mutex);
        for (auto it = d->table.begin(); it != d->table.end(); ++it) {
            if (!it->view)
                continue;
            PluginCode record = it.value();
            record.socket = nullptr;
            // Registers again from the reloaded page.
            record.isConnected = false;
            record.isWakeUp = wakeUp;
            d->storeLocked(it.key(), record);
            views << QPointer<ZRWebView>(record.view);
        }
    }
    for (const QPointer<ZRWebView> &view : std::as_const(views)) {
        if (view)
            view->reload();
    }
}

void ZRPluginManager::onUninstallPlugin(const QString &pluginName, const QString &pluginRoot)
{
    if (pluginName.isEmpty() || pluginName == QLatin1String(".") ||
        pluginName == QLatin1String("..") || pluginName.contains(QLatin1Char('/')) ||
        pluginName.contains(QDir::separator())) {
        qWarning().noquote() << "onUninstallPlugin: not a plugin folder name:"
                             << pluginName.left(200);
        return;
    }
    const QString prefix = launchFolderPrefix(pluginRoot + QLatin1Char('/') + pluginName);
    QList<PluginCode> records;
    {
        QMutexLocker locker(&d->mutex);
        for (;;) {
            const QString key = d->findLocked([&prefix](const PluginCode &entry) {
                return QDir::toNativeSeparators(entry.codePath)
                    .startsWith(prefix, Qt::CaseSensitive);
            });
            if (key.isEmpty())
                break;
            records << d->table.value(key);
            if (MonitorApplicationsTool *monitor = MonitorApplicationsTool::existingInstance())
                monitor->removeMonitorApplication(key);
            d->eraseLocked(key, true);
        }
    }
    // The sockets close by themselves once the programs have ended.
    stopLaunchedPrograms(records);
    if (!records.isEmpty())
        qInfo().noquote() << QStringLiteral("Plugin %1 stopped for its uninstall").arg(pluginName);
}

void ZRPluginManager::stopAllPlugins()
{
    QHash<QString, PluginCode> records;
    QList<QPointer<QWebSocket>> sockets;
    {
        QMutexLocker locker(&d->mutex);
        records.swap(d->table);
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            sockets.append(d->socketGuards.value(it.key()));
            d->issuedUUIDs.remove(it.key());
            d->inspectorUUIDs.remove(it.key());
        }
        d->socketGuards.clear();
        d->registeredUUIDs.clear();
    }
    if (MonitorApplicationsTool *monitor = MonitorApplicationsTool::existingInstance()) {
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            monitor->removeMonitorApplication(it.key());
    }
    stopLaunchedPrograms(records.values());
    // And those of records that ended before (a restart does not wait).
    d->reapEndingPrograms();
    // The connections go without their closing reaching the plugin server,
    // which would look for the records that are gone; it forgets them as they
    // are destroyed.
    for (const QPointer<QWebSocket> &socket : std::as_const(sockets)) {
        if (!socket)
            continue;
        QObject::disconnect(socket.data(), &QWebSocket::disconnected, nullptr, nullptr);
        emit sigPluginSocketReleased(socket.data());
        delete socket.data();
    }
}

bool ZRPluginManager::releasePluginConnection(QWebSocket *socket)
{
    if (!socket)
        return false;
    QString name;
    {
        QMutexLocker locker(&d->mutex);
        const QString key =
            d->findLocked([socket](const PluginCode &entry) { return entry.socket == socket; });
        if (key.isEmpty())
            return false;
        PluginCode record = d->table.value(key);
        if (!record.process && !record.view) {
            locker.unlock();
            return removePluginCode(socket);
        }
        // A plugin that lost its connection (a native one crashed or gave up,
        // an HTML page closed its socket): the supervision restarts it,
        // whether it had registered or not.
        record.socket = nullptr;
        record.isConnected = false;
        record.isLoaded = true;
        d->storeLocked(key, record);
        name = record.name;
    }
    qInfo().noquote() << QStringLiteral(
                             "Plugin %1 lost its connection; it is restarted by the supervision")
                             .arg(name);
    socket->deleteLater();
    emit sigPluginSocketReleased(socket);
    return true;
}

bool ZRPluginManager::clearPluginConnection(QWebSocket *socket)
{
    if (!socket)
        return false;
    QMutexLocker locker(&d->mutex);
    const QString key =
        d->findLocked([socket](const PluginCode &entry) { return entry.socket == socket; });
    if (key.isEmpty())
        return false;
    PluginCode record = d->table.value(key);
    record.socket = nullptr;
    record.isConnected = false;
    d->storeLocked(key, record);
    return true;
}

void ZRPluginManager::startSupervision()
{
    if (d->supervisionArmed && MonitorPluginProgressTool::existingInstance())
        return;
    d->supervisionArmed = true;
    MonitorPluginProgressTool *supervision = MonitorPluginProgressTool::instance(nullptr);
    connect(supervision, &MonitorPluginProgressTool::sigPluginProgressNeedToRestart, this,
            &ZRPluginManager::restartPlugin, Qt::QueuedConnection);
    QTimer::singleShot(
        Timings::ms(Timings::PluginSupervisionStart), Qt::PreciseTimer, this, [this] {
            changeReststartPluginProgressLoadedState();
            d->supervisionStarted = true;
            if (MonitorPluginProgressTool *running = MonitorPluginProgressTool::existingInstance())
                running->startThread();
        });
}

bool ZRPluginManager::isSoftwareVersionMeetRequirements(const QString &minimumVersion)
{
    if (minimumVersion.isEmpty())
        return true;
    const QList<int> a = versionParts(QString::fromLatin1(ApplicationVersion));
    const QList<int> r = versionParts(minimumVersion);
    const auto below = [&a, &r](int count) {
        for (int i = 0; i < count; ++i) {
            if (a.value(i) != r.value(i))
                return a.value(i) < r.value(i);
        }
        return false;
    };
    // A part "-1" ends the comparison at its place.
    int count = 0;
    while (count < qMin(3, int(r.size())) && r.at(count) != -1)
        ++count;
    return !below(count);
}

bool ZRPluginManager::isSystemVersionMeetRequirements(const QString &minimumVersion)
{
    return isVersionMeetRequirements(QSysInfo::productVersion(), minimumVersion);
}

bool ZRPluginManager::isVersionMeetRequirements(const QString &systemVersion,
                                                const QString &minimumVersion)
{
    if (minimumVersion.isEmpty())
        return true;
    const QList<int> s = versionParts(systemVersion);
    const QList<int> r = versionParts(minimumVersion);
    const int count = qMin(s.size(), r.size());
    if (count < 1 || count > 3)
        return true;
    for (int i = 0; i < count; ++i) {
        if (s.at(i) != r.at(i))
            return s.at(i) > r.at(i);
    }
    return true;
}
