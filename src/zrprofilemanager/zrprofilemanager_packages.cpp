// Profile packages: export of a main profile to a package file, import of a
// package as a new main profile, and the default profiles of a first start.

#include "zrprofilemanager.h"

#include "language/languageutilities.h"
#include "utilities/crashpoint.h"
#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "zipmanager/zipmanager.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrdefaultprofiles.h"
#include "zrmanifestfile.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPair>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>

namespace {

// Moves main profiles out to package archives and back in. An export zips the profile folder into
// a working archive and then moves that to the target. An import unpacks into a staging folder,
// rewrites the sub-profile manifests on a worker thread, then writes the main manifest on the GUI
// thread and moves the folder under the profiles root. m_exportJobs and m_importJobs tie a running
// ZipManager to its job until it ends. Default packages take the import steps in one blocking
// call. readyImportedSubProfiles must run before adoptImportedMain, which uses the pages and
// identifiers it collected.
const char kPackageOpenChildUUID[] = "com.vostrel.corvalinth.profile.openchild";
const char kInstalledDefaultsKey[] = "DefaultProfileCopyState/installedPackages";
// Counted in UTF-8 bytes over the whole relative path, not in characters per name: 85 Chinese
// characters of three bytes each already fill it.
constexpr int kMaxPackageEntryName = 255;

bool isPackageSuffix(const QString &suffix)
{
    // Case matters, and the suffix comes without its dot, as QFileInfo::suffix() gives it:
    // "a.b.corvalinthProfile" passes, "a.CORVALINTHPROFILE" does not.
    return suffix == QLatin1String("corvalinthProfile") ||
           suffix == QLatin1String("veldrindeckProfile");
}

// The first entry name under folder (stored as prefix + relative path) that
// is too long for a package; empty when all fit. Lists what the zip service
// packs: visible entries only.
QString tooLongPackageEntry(const QString &folder, const QString &prefix)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = prefix + entry.fileName();
        // A link to a folder is measured like a file and not entered, so a link that points back
        // up the tree cannot make the recursion endless.
        const bool isDir = entry.isDir() && !entry.isSymLink();
        // A folder counts one byte more for its trailing slash: a file path of 255 bytes passes, a
        // folder path of 255 bytes is refused.
        if (name.toUtf8().size() + (isDir ? 1 : 0) > kMaxPackageEntryName)
            return name;
        if (isDir) {
            const QString inner =
                tooLongPackageEntry(entry.absoluteFilePath(), name + QLatin1Char('/'));
            if (!inner.isEmpty())
                return inner;
        }
    }
    return QString();
}

// The first link among the entries a package of folder would hold (visible
// entries, at any depth); empty when there is none. Links to folders are not
// followed.
QString firstLinkBelow(const QString &folder)
{
    // QDir::System makes Qt list links whose target is gone as well; without it such a link would
    // go unnoticed.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        // Asked before isDir(), which follows links and is true for a link to a folder.
        if (entry.isSymLink())
            return entry.absoluteFilePath();
        if (entry.isDir()) {
            const QString inner = firstLinkBelow(entry.absoluteFilePath());
            if (!inner.isEmpty())
                return inner;
        }
    }
    return QString();
}

// Puts the finished archive at target, replacing a file there: renamed when
// both lie on one file system, else copied (the copy replaces the target only
// once complete). The archive is gone afterwards either way.
bool moveArchiveToTarget(const QString &archive, const QString &target)
{
    const QFileInfo targetInfo(target);
    bool moved = false;
    if (!targetInfo.isDir())
        moved = std::rename(QFile::encodeName(archive).constData(),
                            QFile::encodeName(target).constData()) == 0;
    // A target that is a folder is turned down by both attempts, so moved stays false and only the
    // archive is removed. After a failed copy the archive is gone too, and the export has to be
    // run again.
    if (!moved) {
        moved = !targetInfo.isDir() && Utilities::copyFileToPath(archive, target, true);
        QFile::remove(archive);
    }
    return moved;
}

// A value that is absent or of another JSON type comes out as an empty string, or as 0 for the
// angle; nothing is rejected here. The folder name, the paths and Manifest are left to the caller.
void fillImportedRecord(ProfileData &profile, const QJsonObject &object)
{
    profile.DeviceModel = object.value(QLatin1String("DeviceModel")).toString();
    profile.DeviceUUID = object.value(QLatin1String("DeviceUUID")).toString();
    profile.Name = object.value(QLatin1String("Name")).toString();
    profile.Version = object.value(QLatin1String("Version")).toString();
    profile.ThemeBackground = object.value(QLatin1String("ThemeBackground")).toString();
    profile.ThemeBackgroundCover = object.value(QLatin1String("ThemeBackgroundCover")).toString();
    profile.ThemeBackgroundRotateAngle =
        object.value(QLatin1String("ThemeBackgroundRotateAngle")).toInt(0);
}

// The default packages noted so far, each with the main folder it is (or
// is being) installed as. A package is noted before its install starts.
QHash<QString, QString> notedDefaultPackages()
{
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    QHash<QString, QString> noted;
    const QStringList entries = settings.value(QLatin1String(kInstalledDefaultsKey)).toStringList();
    for (const QString &entry : entries) {
        // An entry reads folder|package: "N|dir/p" becomes noted["dir/p"] = "N". The split is at
        // the first bar, so a package path may hold further bars. An entry with no bar, or with
        // nothing before it, is passed over.
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        if (bar > 0)
            noted.insert(entry.mid(bar + 1), entry.left(bar));
    }
    return noted;
}

bool saveNotedDefaultPackages(const QHash<QString, QString> &noted)
{
    QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    if (noted.isEmpty()) {
        settings.remove(QLatin1String(kInstalledDefaultsKey));
    } else {
        QStringList entries;
        for (auto it = noted.constBegin(); it != noted.constEnd(); ++it)
            entries.append(it.value() + QLatin1Char('|') + it.key());
        // QHash iterates in no fixed order; sorting gives the same set of notes the same stored
        // text.
        entries.sort();
        settings.setValue(QLatin1String(kInstalledDefaultsKey), entries);
    }
    // Writes now, so that status() can tell of a failed write. importDefaultProfile relies on
    // this: a package may be installed only when its note has reached the file.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCritical().noquote() << "The installed default profiles could not be noted in"
                              << settings.fileName();
        return false;
    }
    return true;
}

} // namespace

// ---- Export ----

bool ZRProfileManager::exportProfile(const QString &profileFolderPath,
                                     const QString &targetFilePath)
{
    // False means that nothing was started and no signal follows. True means only that packing has
    // begun; its outcome comes later through sigExportProfileFinished.
    assertGuiThread("exportProfile");
    if (targetFilePath.isEmpty() || profileFolderPath.isEmpty() ||
        !QFileInfo(profileFolderPath).isDir())
        return false;
    // cleanPath drops a trailing slash, which the archive name depends on: "/x/P/" becomes "/x/P"
    // and the archive "/x/P.zip". With the slash kept it would be "/x/P/.zip", inside the folder
    // being packed.
    const QString folderPath = QDir::cleanPath(QFileInfo(profileFolderPath).absoluteFilePath());
    const QString tooLong = tooLongPackageEntry(folderPath, QString());
    if (!tooLong.isEmpty()) {
        qCritical().noquote() << QStringLiteral("条目名称过长，无法导出配置文件:") << tooLong;
        return false;
    }

    // The working archive lies beside the profile folder; a second export of
    // the same folder while the first runs gets an archive of its own.
    QString archivePath = folderPath + QStringLiteral(".zip");
    auto archiveInUse = [this](const QString &path) {
        for (const PackageJob &job : std::as_const(m_exportJobs)) {
            if (job.archivePath == path)
                return true;
        }
        return false;
    };
    // While a running job holds P.zip, the next export of P takes P.2.zip, then P.3.zip. Only
    // running jobs count; a file left on disk under the chosen name belongs to none of them and is
    // deleted below.
    for (int n = 2; archiveInUse(archivePath); ++n)
        archivePath = folderPath + QStringLiteral(".%1.zip").arg(n);
    if (QFileInfo::exists(archivePath) && !QFile::remove(archivePath)) {
        qCritical().noquote() << QStringLiteral("无法删除旧的打包文件:") << archivePath;
        return false;
    }

    // A link, at any depth, would carry what it points at into the package.
    const QString link = firstLinkBelow(folderPath);
    if (!link.isEmpty()) {
        qCritical().noquote() << QStringLiteral("无法打包链接:") << link;
        return false;
    }

    auto *service = new ZipManager(this);
    connect(service, &ZipManager::packageProgress, this,
            &ZRProfileManager::onPackgeProfileProgressChanged);
    connect(service, &ZipManager::progressInfo, this,
            &ZRProfileManager::onPackgeProfileProgressInfoChanged);
    connect(service, &ZipManager::packageFailed, this, &ZRProfileManager::onPackageProfileFailed);
    service->addFolderContents(folderPath);
    PackageJob job;
    job.folderPath = folderPath;
    job.archivePath = archivePath;
    job.targetPath = targetFilePath;
    // Entered before package() starts, because the handlers find the job through sender(). An end
    // reported without an entry would be logged and dropped by finishExport, and no finished
    // signal would go out.
    m_exportJobs.insert(service, job);
    service->package(archivePath, QString(), 9);
    return true;
}

void ZRProfileManager::onPackgeProfileProgressChanged(const QString &filePath,
                                                      const QString &progress)
{
    // The text "100" is taken as the end of packing, and other values are ignored. Should it come
    // twice, the second finds no job any more and ends in finishExport with a log line.
    Q_UNUSED(filePath)
    if (progress != QLatin1String("100"))
        return;
    finishExport(sender(), true);
}

void ZRProfileManager::onPackgeProfileProgressInfoChanged(const QString &info)
{
    // Status texts only; a job that fails says so through packageFailed.
    Q_UNUSED(info)
}

void ZRProfileManager::onPackageProfileFailed(const QString &filePath, const QString &info)
{
    qCritical().noquote() << QStringLiteral("导出配置文件失败:") << filePath << info;
    finishExport(sender(), false);
}

void ZRProfileManager::finishExport(QObject *service, bool packed)
{
    const auto it = m_exportJobs.find(service);
    if (it == m_exportJobs.end()) {
        qCritical().noquote() << QStringLiteral("需要导出的配置文件路径为空");
        return;
    }
    // Copied before erase(), which makes the iterator invalid. The service is removed with
    // deleteLater() because this code may still be running inside one of its signals. With the
    // entry gone, a later signal of the same service cannot finish the job again.
    const PackageJob job = it.value();
    m_exportJobs.erase(it);
    service->deleteLater();

    bool ok = packed;
    if (ok && !moveArchiveToTarget(job.archivePath, job.targetPath)) {
        qCritical().noquote() << QStringLiteral("无法将配置文件包写到:") << job.targetPath;
        ok = false;
    }
    // A failed packing can leave a partial archive behind. After a successful one there is nothing
    // to remove here, as moveArchiveToTarget has already moved or deleted the archive.
    if (!packed)
        QFile::remove(job.archivePath);
    emit sigExportProfileFinished(job.targetPath, ok);
}

// ---- Import ----

bool ZRProfileManager::importProfile(const QString &packagePath)
{
    // As with exports, true means only that the work has begun. A later failure comes through
    // sigImportProfileFailed, while a false return is not followed by a signal.
    assertGuiThread("importProfile");
    if (packagePath.isEmpty()) {
        qCritical().noquote() << QStringLiteral("需要导入的配置文件路径为空");
        return false;
    }
    const QFileInfo package(packagePath);
    if (!package.isFile() || !isPackageSuffix(package.suffix()))
        return false;

    // Unpacked and readied beside the profiles root; the folder moves in only
    // when the import is complete, so a program ending meanwhile leaves no
    // half-made profile to be loaded at the next start.
    const QString folderName = drawFreeFolderName(QString());
    const QString staging = folderName.isEmpty() ? QString() : readyStagingFolder(folderName);
    if (staging.isEmpty())
        return false;
    PackageJob job;
    job.folderName = folderName;
    // For an import this is the staging folder, not the place the profile ends up in, so that
    // failImport can drop it. An export keeps the profile folder itself in the same field.
    job.folderPath = staging;
    job.packagePath = package.absoluteFilePath();

    auto *service = new ZipManager(this);
    connect(service, &ZipManager::unPackageProgress, this,
            &ZRProfileManager::onUnPackgeProfileProgressChanged);
    connect(service, &ZipManager::unPackageFinish, this,
            &ZRProfileManager::onUnPackgeProfileFinished);
    connect(service, &ZipManager::unPackageFailed, this,
            &ZRProfileManager::onUnPackageProfileFailed);
    // Registered before unPackage() for the same reason as in exportProfile: both end handlers
    // look the job up by its sender.
    m_importJobs.insert(service, job);
    // The package is read where it lies, on the service's thread: no copy of
    // it is made on this one.
    service->unPackage(job.packagePath, job.folderPath, QString(), false);
    return true;
}

void ZRProfileManager::onUnPackgeProfileProgressChanged(const QString &filePath,
                                                        const QString &progress)
{
    Q_UNUSED(filePath)
    Q_UNUSED(progress)
}

void ZRProfileManager::onUnPackgeProfileFinished(const QString &filePath, const QString &fileName)
{
    Q_UNUSED(filePath)
    QObject *service = sender();
    const auto it = m_importJobs.find(service);
    if (it == m_importJobs.end()) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << fileName;
        return;
    }
    const PackageJob job = it.value();
    m_importJobs.erase(it);
    service->deleteLater();

    // The sub-profiles' manifests are rewritten on a thread of their own
    // (each write waits for the disk); the main one follows here.
    auto folder = std::make_shared<ImportedFolder>();
    folder->folderName = job.folderName;
    folder->stagingPath = job.folderPath;
    QThread *thread = QThread::create([this, folder] { readyImportedSubProfiles(*folder); });
    m_importThreads.append(thread);
    // Passing this as the context makes Qt run the handler on this object's thread. Without it the
    // handler would run on the ending worker, where the GUI thread check in adoptImportedMain
    // would not hold.
    connect(thread, &QThread::finished, this, [this, thread, folder, job] {
        // Taken off the list before deleteLater(), or waitForImports could wait for and delete a
        // thread whose deletion is already scheduled.
        m_importThreads.removeAll(thread);
        thread->deleteLater();
        ProfileInformation info;
        if (!folder->ready || !adoptImportedFolder(*folder, &info)) {
            failImport(job, QStringLiteral("不是可用的配置文件"));
            return;
        }
        // A profile for another device than the current one is imported and listed just the same,
        // but no signal tells of it.
        if (info.DeviceModel == Utilities::getCurrentDevice())
            emit sigImportProfile(info.DeviceModel, info);
    });
    thread->start();
}

void ZRProfileManager::waitForImports()
{
    // Their ends are not delivered any more: the store is going away.
    for (QThread *thread : std::as_const(m_importThreads)) {
        // Qt ends the program when a QThread is destroyed while it still runs, hence the wait
        // first. The worker also calls methods of this object, so it has to end before the object
        // does.
        thread->wait();
        delete thread;
    }
    m_importThreads.clear();
}

void ZRProfileManager::onUnPackageProfileFailed(const QString &filePath, const QString &info)
{
    Q_UNUSED(filePath)
    QObject *service = sender();
    const auto it = m_importJobs.find(service);
    if (it == m_importJobs.end())
        return;
    // The entry is taken out before the failure is handled, so a finish signal from the same
    // service can no longer pick up a job whose staging folder is gone.
    const PackageJob job = it.value();
    m_importJobs.erase(it);
    service->deleteLater();
    failImport(job, info);
}

void ZRProfileManager::failImport(const PackageJob &job, const QString &reason)
{
    qCritical().noquote() << QStringLiteral("导入配置文件失败:") << job.packagePath << reason;
    // A folder that cannot be removed is only logged; the signal below goes out either way, so a
    // listener learns of the failed import. The folder is dropped first, before a listener can
    // react.
    if (!dropStagingFolder(job.folderPath))
        qCritical().noquote() << "The folder of a failed import could not be removed:"
                              << job.folderPath;
    emit sigImportProfileFailed(job.packagePath);
}

bool ZRProfileManager::adoptImportedFolder(ImportedFolder &folder, ProfileInformation *info)
{
    const ProfileData profile = adoptImportedMain(folder, true);
    bool ok = !profile.FolderName.isEmpty();
    // The device is known only once adoptImportedMain has read the manifest, and by then a staged
    // folder has moved to the profiles root. A refusal here therefore has to delete a profile in
    // place.
    if (ok && !Utilities::isSoftwareSupportDevice(profile.DeviceUUID)) {
        qCritical().noquote() << "The profile is for no known device:" << profile.DeviceUUID
                              << profile.FolderPath;
        ok = false;
    }
    ok = ok && registerImportedProfile(profile, info);
    // Drops the cached records of the folder and its sub-profiles with it.
    if (!ok && QFileInfo::exists(folder.folderPath))
        std::ignore = deleteProfile(folder.folderName);
    // stagingPath is cleared once the folder has moved. If it is still set, the import failed
    // before the move and the files lie in staging, where deleteProfile above does not reach them.
    if (!ok && !folder.stagingPath.isEmpty())
        std::ignore = dropStagingFolder(folder.stagingPath);
    return ok;
}

bool ZRProfileManager::registerImportedProfile(ProfileData profile, ProfileInformation *info)
{
    // After adoptImportedMain(folder, true) the name is already free for this device, so it comes
    // back unchanged and the second manifest write is skipped. The branch serves a profile whose
    // name is still taken in the list.
    const QString name = getNewManifestProfileCopyName(profile.DeviceUUID, profile.Name);
    if (name != profile.Name) {
        QJsonObject manifest = profile.Manifest.object();
        manifest.insert(QStringLiteral("Name"), name);
        manifest.insert(QStringLiteral("AppIdentifier"), QString());
        profile.Name = name;
        if (!commitProfile(profile, manifest))
            return false;
    }
    const ProfileInformation entry(profile.FolderName, profile.FolderPath, profile.DeviceUUID, name,
                                   QString());
    // The list entry is the last step. When it is refused, false makes adoptImportedFolder delete
    // the folder again, and info stays untouched.
    if (!m_list.insert(entry))
        return false;
    if (info)
        *info = entry;
    return true;
}

QString ZRProfileManager::getNewManifestProfileCopyName(const QString &deviceModelId,
                                                        const QString &name) const
{
    if (!m_list.containsName(deviceModelId, name))
        return name;
    const QString suffix =
        LanguageUtilities::getTranslation(QStringLiteral("ACopyOf"), QStringLiteral(" 的副本"));
    // Names are compared per device. With the fallback suffix and "Game" taken, the candidates are
    // "Game 的副本", then "Game 的副本 1", then "Game 的副本 2". The loop ends at the first one the list
    // does not hold for this device.
    QString candidate = name + suffix;
    for (int n = 1; m_list.containsName(deviceModelId, candidate); ++n)
        candidate = QStringLiteral("%1%2 %3").arg(name, suffix).arg(n);
    return candidate;
}

void ZRProfileManager::renewImportedActions(QJsonObject &manifest, const QString &filesFolderPath,
                                            const QSet<QString> &pages, QSet<QString> &taken) const
{
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    // keys() returns a copy, so the insert() at the end of the loop body does not disturb the
    // iteration.
    const QStringList keys = actions.keys();
    for (const QString &key : keys) {
        if (!actions.value(key).isObject())
            continue;
        QJsonObject action = actions.value(key).toObject();
        // An identifier drawn here belongs to no cached record yet, so the cache alone could not
        // rule it out at the next draw. taken carries it along, through this manifest and on to
        // the others of the same import.
        QString id = m_cache.uniqueActionID(taken);
        taken.insert(id);
        action.insert(QStringLiteral("ActionID"), id);

        const QString uuid = action.value(QLatin1String("UUID")).toString();
        if (uuid == QLatin1String(kPackageOpenChildUUID)) {
            QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
            const QString folder = settings.value(QLatin1String("ProfileUUID")).toString();
            // Only the ProfileUUID is emptied when the check fails; the action stays on its key
            // with its new ActionID. A value that is already empty is left as it is, without a
            // warning.
            if (!folder.isEmpty() && !isSubProfileFolderOf(filesFolderPath, folder, pages)) {
                qWarning().noquote()
                    << "A folder key names no folder of the profile, cleared:" << folder;
                settings.insert(QStringLiteral("ProfileUUID"), QString());
                action.insert(QStringLiteral("Settings"), settings);
            }
        } else if (ActionData::isMultiActionUUID(uuid)) {
            QJsonArray items = action.value(QLatin1String("Actions")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!items.at(i).isObject())
                    continue;
                QJsonObject item = items.at(i).toObject();
                id = m_cache.uniqueActionID(taken);
                taken.insert(id);
                item.insert(QStringLiteral("ActionID"), id);
                // Qt's JSON values are copies, so a change must be put back level by level: item
                // into items, items into action, action into actions, actions into manifest.
                // Leaving out one step loses the new identifiers below it.
                items.replace(i, item);
            }
            action.insert(QStringLiteral("Actions"), items);
        }
        actions.insert(key, action);
    }
    // Without this test a manifest that has no "Actions" would gain an empty object of that name.
    if (manifest.contains(QLatin1String("Actions")))
        manifest.insert(QStringLiteral("Actions"), actions);
}

void ZRProfileManager::readyImportedSubProfiles(ImportedFolder &folder) const
{
    // ready turns true only at the very end, so an early return leaves the folder marked as
    // unusable. An import runs this on a worker thread, which is why the records are only
    // collected here; adoptImportedMain puts them into the cache on the GUI thread.
    folder.ready = false;
    folder.subProfiles.clear();
    if (folder.folderName.isEmpty() ||
        !folder.folderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << folder.folderName;
        return;
    }
    folder.folderPath = resolveMainProfileFolder(folder.folderName);
    if (folder.folderPath.isEmpty())
        return;
    const QString files = folder.filesPath();
    // Only folders of a sub-profile's name lie there; anything else could
    // never be reached and is removed.
    const QString profiles = subProfilesPath(files);
    const QStringList subFolders =
        QDir(profiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList kept;
    for (const QString &sub : subFolders) {
        const QString subPath = ZRProfileNames::isSubProfileFolderName(sub)
                                    ? resolveSubProfileFolder(files, sub)
                                    : QString();
        if (subPath.isEmpty()) {
            qWarning().noquote() << "Not a sub-profile folder, removed from the import:" << sub;
            std::ignore = Utilities::deleteFileOrFolder(ZRProfileNames::joinPath(profiles, sub));
            continue;
        }
        kept.append(sub);
    }
    // The pages "Pages" keeps: existing sub-profile folders only.
    const QJsonDocument main =
        ZRManifestFile::read(ZRProfileNames::joinPath(files, ZRProfileNames::manifestFileName()));
    folder.pages.clear();
    // With "Pages" naming M, A and X, and sub-folders A and B on disk, pages becomes {A}. B is
    // still readied below, since the loop goes over kept: a folder need not be a page, as an
    // action can open it. The set has no order; adoptImportedMain takes that from the manifest
    // again.
    const QSet<QString> named = pageNamesOf(main.object());
    for (const QString &page : named) {
        if (kept.contains(page))
            folder.pages.insert(page);
    }
    for (const QString &sub : std::as_const(kept)) {
        const QString filesManifest = importedManifestPath(folder, sub);
        // A sub-profile with no manifest, or with one that is no JSON object, is passed over and
        // does not stop the import. A failed write further down does stop it, as it returns with
        // ready still false.
        if (!QFileInfo::exists(filesManifest))
            continue;
        const QJsonDocument document = ZRManifestFile::read(filesManifest);
        if (!document.isObject())
            continue;
        ProfileData record;
        record.FolderName = sub;
        // The record gets the path that the sub-profile has after the move to the profiles root,
        // while its manifest is still written under files. In a staged import these two differ.
        record.FolderPath = ZRProfileNames::joinPath(subProfilesPath(folder.folderPath), sub);
        record.ManifestPath =
            ZRProfileNames::joinPath(record.FolderPath, ZRProfileNames::manifestFileName());
        QJsonObject manifest = document.object();
        renewImportedActions(manifest, files, folder.pages, folder.taken);
        if (!ZRManifestFile::write(filesManifest, manifest))
            return;
        // The manifest is kept beside its record, so the GUI thread can check its identifiers and
        // fill the cache without reading the file again.
        folder.subProfiles.append(qMakePair(record, manifest));
    }
    folder.ready = true;
}

ProfileData ZRProfileManager::adoptImportedMain(ImportedFolder &folder, bool rename)
{
    // Expects readyImportedSubProfiles to have set ready on this folder. A failure is returned as
    // a ProfileData with an empty FolderName, which is what adoptImportedFolder tests. With rename
    // false the profile keeps the name from its manifest.
    assertGuiThread("adoptImportedMain");
    ProfileData profile;
    profile.FolderName = folder.folderName;
    profile.FolderPath = folder.folderPath;
    profile.ManifestPath =
        ZRProfileNames::joinPath(folder.folderPath, ZRProfileNames::manifestFileName());
    const QString files = folder.filesPath();
    const QString filesManifest =
        ZRProfileNames::joinPath(files, ZRProfileNames::manifestFileName());
    const QJsonDocument document = readProfile(filesManifest);
    if (document.isEmpty() || !document.isObject()) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << filesManifest;
        return ProfileData();
    }
    QJsonObject manifest = document.object();

    // An identifier drawn for a sub-profile may have been taken since by an
    // action placed meanwhile: such a sub-profile is renewed once more.
    for (auto &sub : folder.subProfiles) {
        // The new identifiers enter the cache only further down, so one found in use here belongs
        // to another action. All identifiers of that sub-profile are then drawn anew, not just the
        // clashing one, and its manifest is written a second time.
        const QStringList ids = ZRProfileCache::actionIDsOf(QJsonDocument(sub.second));
        if (std::none_of(ids.begin(), ids.end(),
                         [this](const QString &id) { return m_cache.isActionIDInUse(id); }))
            continue;
        renewImportedActions(sub.second, files, folder.pages, folder.taken);
        if (!ZRManifestFile::write(importedManifestPath(folder, sub.first.FolderName), sub.second))
            return ProfileData();
    }

    // Pages: the first page is the main profile itself.
    QJsonObject pages = manifest.value(QLatin1String("Pages")).toObject();
    const QJsonArray pageList = pages.value(QLatin1String("Pages")).toArray();
    // Example for the folder name N: the list [M, A, X, A] with folder.pages {A} becomes [N, A],
    // because X has no folder and the second A is a duplicate. Current M is the old first page and
    // becomes N, Current A stays, and Current X falls back to N. A manifest without a page list is
    // left as it is.
    if (!pages.isEmpty() && !pageList.isEmpty()) {
        const QString first = pageList.first().toString();
        QJsonArray mended{folder.folderName};
        for (qsizetype i = 1; i < pageList.size(); ++i) {
            const QString page = pageList.at(i).toString();
            if (folder.pages.contains(page) && !mended.contains(page))
                mended.append(page);
            else
                qWarning().noquote() << "A page names no sub-profile, dropped:" << page;
        }
        const QString current = pages.value(QLatin1String("Current")).toString();
        if (current == first || !mended.contains(current))
            pages.insert(QStringLiteral("Current"), folder.folderName);
        pages.insert(QStringLiteral("Pages"), mended);
        manifest.insert(QStringLiteral("Pages"), pages);
    }
    // Done after the sub-profiles, so taken already holds their identifiers and the main profile
    // draws different ones.
    renewImportedActions(manifest, files, folder.pages, folder.taken);
    // An imported profile binds no application and is no default profile.
    manifest.insert(QStringLiteral("AppIdentifier"), QString());
    fillImportedRecord(profile, manifest);
    // The free name is settled before the write below, so one write stores the final name and
    // registerImportedProfile has nothing left to change.
    if (rename) {
        profile.Name = getNewManifestProfileCopyName(profile.DeviceUUID, profile.Name);
        manifest.insert(QStringLiteral("Name"), profile.Name);
    }
    // One write here; the sub-profiles were written before. A staged folder
    // then moves into the profiles root, complete.
    if (!ZRManifestFile::write(filesManifest, manifest)) {
        qCritical().noquote() << "The imported profile could not be written:" << folder.folderPath;
        return ProfileData();
    }
    CrashPoint::reach("import-readied");
    if (!folder.stagingPath.isEmpty()) {
        // On failure stagingPath stays set, so the callers still know which folder to drop, and
        // the cache has not been given any record yet.
        if (!finishBuilding(folder.stagingPath, folder.folderPath))
            return ProfileData();
        folder.stagingPath.clear();
        QDir().rmdir(stagingRoot()); // when no other import stages meanwhile
        CrashPoint::reach("import-moved");
    }
    profile.Manifest = QJsonDocument(manifest);
    // Put only after the move, because the records name paths under the profiles root; earlier
    // they would point at a folder that is not there yet.
    m_cache.put(profile);
    for (const auto &sub : std::as_const(folder.subProfiles)) {
        ProfileData record = sub.first;
        record.Manifest = QJsonDocument(sub.second);
        m_cache.put(record);
    }
    profile.Manifest = QJsonDocument(manifest);
    return profile;
}

ProfileData ZRProfileManager::loadImportedProfile(const QString &folderName)
{
    assertGuiThread("loadImportedProfile");
    // stagingPath stays empty, so the files are worked on in place and no move follows. The
    // profile keeps its name and gets no list entry here. Both steps run on the GUI thread, which
    // waits for the manifest writes.
    ImportedFolder folder;
    folder.folderName = folderName;
    readyImportedSubProfiles(folder);
    if (!folder.ready)
        return ProfileData();
    return adoptImportedMain(folder, false);
}

ProfileData ZRProfileManager::loadImportedFolderActionProfile(const QString &mainFolderName,
                                                              const QString &oldFolderName,
                                                              const QString &newFolderName)
{
    assertGuiThread("loadImportedFolderActionProfile");
    // A main folder name without the profile suffix leaves mainPath empty, which in turn empties
    // oldPath and newPath, so the single test below covers a bad main name as well.
    const QString mainPath = mainFolderName.endsWith(ZRProfileNames::profileSuffix())
                                 ? resolveMainProfileFolder(mainFolderName)
                                 : QString();
    const QString oldPath =
        mainPath.isEmpty() ? QString() : resolveSubProfileFolder(mainPath, oldFolderName);
    const QString newPath =
        mainPath.isEmpty() ? QString() : resolveSubProfileFolder(mainPath, newFolderName);
    // Equal paths must be refused: the old folder is deleted after the copy, and that would be the
    // very folder just written.
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath ||
        !QFileInfo(oldPath).isDir()) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << mainFolderName
                              << oldFolderName << newFolderName;
        return ProfileData();
    }
    // Copied first and deleted only after success, so a failed copy leaves the old folder and its
    // cached record as they were.
    if (!Utilities::copyDirectoryFiles(oldPath, newPath, true)) {
        qCritical().noquote() << "The folder could not be moved:" << oldPath << newPath;
        return ProfileData();
    }
    m_cache.remove(oldFolderName, oldPath);
    Utilities::deleteDir(oldPath);

    ProfileData profile;
    profile.FolderName = newFolderName;
    profile.FolderPath = newPath;
    profile.ManifestPath = ZRProfileNames::joinPath(newPath, ZRProfileNames::manifestFileName());
    const QJsonDocument document = readProfile(profile.ManifestPath);
    // The folder has moved but has no readable manifest, so there are no actions to renew. The
    // profile goes back with its new name and path, unlike the failures, which return an empty
    // one.
    if (!document.isObject())
        return profile;

    // New ActionIDs, and a new folder for every folder this one opens.
    QJsonObject manifest = document.object();
    QSet<QString> taken;
    ProfileData main;
    // The main profile is needed only for its page names; when it is not cached they are read from
    // its manifest.
    if (!m_cache.find(mainFolderName, mainPath, &main))
        main.Manifest =
            readProfile(ZRProfileNames::joinPath(mainPath, ZRProfileNames::manifestFileName()));
    // Must come before the renaming loop: the check of a ProfileUUID needs the folder names as
    // they still are on disk, and the new names have no folders yet. A ProfileUUID cleared here is
    // empty and is skipped in the loop.
    renewImportedActions(manifest, mainPath, pageNamesOf(main.Manifest.object()), taken);
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    QList<QPair<QString, QString>> moved;
    const QStringList keys = actions.keys();
    for (const QString &key : keys) {
        QJsonObject action = actions.value(key).toObject();
        if (action.value(QLatin1String("UUID")).toString() != QLatin1String(kPackageOpenChildUUID))
            continue;
        QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
        const QString nested = settings.value(QLatin1String("ProfileUUID")).toString();
        if (nested.isEmpty())
            continue;
        const QString renamed = getNewZRProfileName(mainFolderName);
        // Without a new name the action keeps its old ProfileUUID, and that folder is not queued
        // in moved, so key and folder still match.
        if (renamed.isEmpty())
            continue;
        moved.append(qMakePair(nested, renamed));
        settings.insert(QStringLiteral("ProfileUUID"), renamed);
        action.insert(QStringLiteral("Settings"), settings);
        actions.insert(key, action);
    }
    manifest.insert(QStringLiteral("Actions"), actions);
    if (!commitProfile(profile, manifest))
        return ProfileData();
    profile.Manifest = QJsonDocument(manifest);
    // If A opens B and B opens C, the call for A to A2 queues B to B2, and that call in turn
    // queues C to C2. The recursion ends at a folder whose actions open no further one. The nested
    // folders move only after this manifest has been committed.
    for (const auto &pair : std::as_const(moved))
        loadImportedFolderActionProfile(mainFolderName, pair.first, pair.second);
    return profile;
}

// ---- Default profiles ----

void ZRProfileManager::importDefaultProfile()
{
    assertGuiThread("importDefaultProfile");
    if (Utilities::isCopyDefaultProfile()) {
        // Set after the last install: notes a program ending meanwhile kept.
        if (!notedDefaultPackages().isEmpty())
            std::ignore = saveNotedDefaultPackages({});
        return;
    }
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    // An edition that does not use the language gets a fixed value, so the user's language has no
    // influence on its selection.
    const int language = ZRDefaultProfiles::usesLanguage(edition) ? Utilities::getLanguage() : 1;
    const ZRDefaultProfiles::Selection selection = ZRDefaultProfiles::select(edition, language);

    // Each package is noted with its folder name before it is installed, and
    // its folder enters the profiles root complete, in one rename: a noted
    // package whose folder is there is installed; one whose folder is not
    // was interrupted before that rename and is installed again under the
    // same name. No point of a kill can install one twice.
    QHash<QString, QString> noted = notedDefaultPackages();
    const QString root = Utilities::getCorvalinthProfilePath();
    bool complete = true;
    for (const QString &folder : selection.folders) {
        for (const QString &package : selection.packages) {
            const QString relative = folder + package;
            const QString source = ResourcesFolder::filePath(relative);
            // A package absent from the resources is skipped and does not count as a failure, so
            // the flag can still be set at the end.
            if (!QFileInfo(source).isFile())
                continue;
            QString folderName = noted.value(relative);
            // A noted name that isFolderIdentifier turns down is treated as no note: a new name is
            // drawn and insert() replaces the old note of that package.
            if (!ZRProfileNames::isFolderIdentifier(folderName))
                folderName.clear();
            else if (QFileInfo::exists(ZRProfileNames::joinPath(root, folderName)))
                continue;
            if (folderName.isEmpty()) {
                folderName = drawFreeFolderName(QString());
                if (folderName.isEmpty()) {
                    complete = false;
                    continue;
                }
                noted.insert(relative, folderName);
                if (!saveNotedDefaultPackages(noted)) {
                    // Unnoted, an install could be repeated after a kill.
                    complete = false;
                    // Taken back so that the next save, made for another package, does not store a
                    // folder name that was not used for an install.
                    noted.remove(relative);
                    continue;
                }
            }
            CrashPoint::reach("default-noted");
            // A failed install keeps its note and the loop goes on with the other packages. The
            // flag stays unset, so the next start looks at this package again under the folder
            // name noted here.
            if (!installDefaultPackage(source, folderName))
                complete = false;
            CrashPoint::reach("default-installed");
        }
    }
    if (!complete) {
        qCritical().noquote() << "Some default profiles were not installed; they are tried "
                                 "again at the next start";
        return;
    }
    // The flag is set before the notes are dropped. A program ending in between leaves both, and
    // the next start only clears the notes. In the reverse order it could leave neither, and all
    // the packages would be installed a second time.
    Utilities::alreadyCopyDefaultProfile();
    CrashPoint::reach("default-flag-set");
    std::ignore = saveNotedDefaultPackages({});
}

bool ZRProfileManager::installDefaultPackage(const QString &packagePath, const QString &folderName)
{
    const QString staging = readyStagingFolder(folderName);
    if (staging.isEmpty())
        return false;
    qInfo().noquote() << QStringLiteral("开始解压...") << packagePath;
    // Read where it lies: the unpacking only reads the package.
    QString reason;
    ImportedFolder folder;
    folder.folderName = folderName;
    folder.stagingPath = staging;
    // Unpacks within this call, so there is no job entry, signal or worker thread as in
    // importProfile, and the caller gets the final result as the return value.
    const bool unpacked = ZipManager::unPackageNow(packagePath, staging, false, &reason);
    if (unpacked) {
        CrashPoint::reach("default-unpacked");
        readyImportedSubProfiles(folder);
    }
    // The order of the tests matters: folder.ready is set only if the unpacking succeeded, and
    // adoptImportedFolder needs a readied folder. No ProfileInformation is wanted here, hence the
    // null pointer. reason is handed only to the unpacking, so later failures add nothing to it.
    if (!unpacked || !folder.ready || !adoptImportedFolder(folder, nullptr)) {
        qCritical().noquote() << QStringLiteral("安装默认配置文件失败:") << packagePath << reason;
        std::ignore = dropStagingFolder(staging);
        return false;
    }
    qInfo().noquote() << QStringLiteral("解压完成...");
    return true;
}
