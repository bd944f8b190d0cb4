// New folders are built under a hidden name and get their own name only
// when complete, and imports are unpacked beside the profiles root; what a
// program that ended in the middle of such work left is cleared at start.

#include "zrprofilemanager.h"

#include "utilities/crashpoint.h"
#include "utilities/utilities.h"
#include "zrmanifestfile.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kBuildingSuffix[] = ".building";

bool isBuildingName(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(kBuildingSuffix));
}

// What QSaveFile leaves beside a manifest when the program ends before the
// write was committed; files is the listing of the folder's files.
void removeStaleManifestTemporaries(const QString &folder, const QStringList &files)
{
    static const QRegularExpression pattern(QStringLiteral("^manifest\\.json\\.[A-Za-z0-9]{6}$"));
    for (const QString &file : files) {
        if (!file.startsWith(QLatin1String("manifest.json.")) || !pattern.match(file).hasMatch())
            continue;
        qWarning().noquote() << "A manifest write was interrupted, its temporary removed:"
                             << QDir(folder).filePath(file);
        QFile::remove(QDir(folder).filePath(file));
    }
}

// The files and the folders of a folder.
struct FolderListing
{
    QStringList files;
    QStringList folders;
};

// An open folder, closed when it goes. The start lists every profile folder,
// so a listing is one pass over the directory's entries into a buffer on the
// stack: no stat per entry as with QDir, no stat of the folder and no buffer
// allocation as with opendir, and a sub-folder is opened relative to its
// parent rather than by its whole path.
class OpenFolder
{
public:
    // The folder name inside the open folder parent; with AT_FDCWD, name is a
    // path. A folder that cannot be opened lists nothing.
    OpenFolder(int parent, const QString &name)
        : m_fd(::openat(parent, QFile::encodeName(name).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {}
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    int fd() const { return m_fd; }

    // Its entries, read once. An entry whose type the directory does not give,
    // and a link, is looked at: a link counts as what it leads to, a broken
    // one as a file. Devices, pipes and sockets are left out.
    FolderListing list() const
    {
        FolderListing listing;
        if (m_fd < 0)
            return listing;
        alignas(dirent64) char buffer[8192];
        for (;;) {
            const ssize_t got = ::getdents64(m_fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0)
                    qWarning().noquote()
                        << "A profile folder could not be listed whole:" << qt_error_string(errno);
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                    struct stat status = {};
                    isFolder =
                        ::fstatat(m_fd, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
                } else if (!isFolder && entry->d_type != DT_REG) {
                    continue;
                }
                (isFolder ? listing.folders : listing.files)
                    .append(QFile::decodeName(entry->d_name));
            }
        }
        return listing;
    }

private:
    const int m_fd;
};

// Names in the order QDir lists them by name without regard to case.
void sortIgnoringCase(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
}

// The folder names an action and its multi-action items open.
void collectOpenedFoldersOf(const QJsonObject &action, QStringList &names)
{
    const QString name = ZRProfileNames::folderOpenedBy(action);
    if (!name.isEmpty())
        names.append(name);
    const QJsonValue items = action.value(QLatin1String("Actions"));
    if (!items.isArray())
        return;
    const QJsonArray list = items.toArray();
    for (const QJsonValue &item : list)
        collectOpenedFoldersOf(item.toObject(), names);
}

// The folder names the open-folder actions of a manifest name, multi-action
// items included.
void collectOpenedFolders(const QJsonObject &actions, QStringList &names)
{
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it)
        collectOpenedFoldersOf(it->toObject(), names);
}

// Whether a manifest's text may name a folder through an open-folder action;
// most do not, and their documents need not be walked.
bool mayOpenFolders(const QByteArray &text)
{
    return ZRManifestFile::mayHoldString(text, ZRProfileNames::kOpenFolderActionUUID);
}

} // namespace

bool ZRProfileManager::dropStagingFolder(const QString &staging)
{
    const bool removed = !QFileInfo::exists(staging) || Utilities::deleteFileOrFolder(staging);
    QDir().rmdir(stagingRoot()); // only when no other import stages meanwhile
    return removed;
}

QString ZRProfileManager::stagingRoot()
{
    const QFileInfo root(Utilities::getCorvalinthProfilePath());
    return ZRProfileNames::joinPath(root.absolutePath(), QStringLiteral("profiles-staging"));
}

QString ZRProfileManager::drawFreeFolderName(const QString &parent)
{
    const QString root = Utilities::getCorvalinthProfilePath();
    const QString staging = stagingRoot();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = ZRProfileNames::drawFolderIdentifier();
        if (QFileInfo::exists(ZRProfileNames::joinPath(root, name)) ||
            QFileInfo::exists(ZRProfileNames::joinPath(staging, name)))
            continue;
        if (!parent.isEmpty() && (QFileInfo::exists(ZRProfileNames::joinPath(parent, name)) ||
                                  QFileInfo::exists(buildingPath(parent, name))))
            continue;
        return name;
    }
    qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") << parent;
    return QString();
}

QString ZRProfileManager::buildingPath(const QString &parent, const QString &name)
{
    return ZRProfileNames::joinPath(parent,
                                    QLatin1Char('.') + name + QLatin1String(kBuildingSuffix));
}

bool ZRProfileManager::finishBuilding(const QString &building, const QString &folderPath)
{
    const QString parent = QFileInfo(folderPath).path();
    if (QFileInfo::exists(folderPath) || !QDir().mkpath(parent) ||
        !QDir().rename(building, folderPath)) {
        qCritical().noquote() << "The finished folder could not take its name:" << building
                              << folderPath;
        return false;
    }
    return true;
}

QSet<QString> ZRProfileManager::pageNamesOf(const QJsonObject &mainManifest)
{
    const QJsonArray list = mainManifest.value(QLatin1String("Pages"))
                                .toObject()
                                .value(QLatin1String("Pages"))
                                .toArray();
    QSet<QString> names;
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (!list.at(i).toString().isEmpty())
            names.insert(list.at(i).toString());
    }
    return names;
}

ProfileData ZRProfileManager::buildSubProfile(const QString &profilesFolder,
                                              const QJsonObject &manifest, const QString &backImage,
                                              const QString &backImageName)
{
    const QString name = drawFreeFolderName(profilesFolder);
    if (name.isEmpty())
        return ProfileData();
    const QString building = buildingPath(profilesFolder, name);
    if (!QDir().mkdir(building)) {
        qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") << building;
        return ProfileData();
    }
    if (!backImage.isEmpty()) {
        const QString images = ZRProfileNames::joinPath(building, ZRProfileNames::imagesFolder());
        if (!QDir().mkdir(images) ||
            !Utilities::copyFileToPath(backImage, ZRProfileNames::joinPath(images, backImageName),
                                       false))
            qWarning().noquote() << "The back key's picture was not copied to" << images;
    }
    const QString buildingManifest =
        ZRProfileNames::joinPath(building, ZRProfileNames::manifestFileName());
    if (!ZRManifestFile::write(buildingManifest, manifest)) {
        std::ignore = Utilities::deleteFileOrFolder(building);
        return ProfileData();
    }
    CrashPoint::reach("subprofile-built");
    ProfileData profile;
    profile.FolderName = name;
    profile.FolderPath = ZRProfileNames::joinPath(profilesFolder, name);
    profile.ManifestPath =
        ZRProfileNames::joinPath(profile.FolderPath, ZRProfileNames::manifestFileName());
    if (!finishBuilding(building, profile.FolderPath)) {
        std::ignore = Utilities::deleteFileOrFolder(building);
        return ProfileData();
    }
    profile.Manifest = QJsonDocument(manifest);
    return profile;
}

void ZRProfileManager::sweepInterruptedWork()
{
    assertGuiThread("sweepInterruptedWork");
    sweepProfilesRoot();
    const QString root = Utilities::getCorvalinthProfilePath();
    const QStringList mains = ZRProfileList::scanMainFolders(root);
    for (const QString &main : mains) {
        MainFolderContents contents = readMainFolder(ZRProfileNames::joinPath(root, main));
        sweepUnreachedFolders(contents);
    }
}

void ZRProfileManager::sweepProfilesRoot()
{
    const QString staging = stagingRoot();
    if (QFileInfo::exists(staging)) {
        qWarning().noquote() << "Unfinished imports are removed:" << staging;
        if (!Utilities::deleteFileOrFolder(staging))
            qCritical().noquote() << "The staging folder could not be removed:" << staging;
    }
    const QString root = Utilities::getCorvalinthProfilePath();
    const QStringList entries = OpenFolder(AT_FDCWD, root).list().folders;
    for (const QString &entry : entries) {
        if (!isBuildingName(entry))
            continue;
        qWarning().noquote() << "An unfinished profile folder is removed:" << entry;
        std::ignore = Utilities::deleteFileOrFolder(ZRProfileNames::joinPath(root, entry));
    }
}

ZRProfileManager::MainFolderContents ZRProfileManager::readMainFolder(const QString &mainFolderPath)
{
    MainFolderContents contents;
    contents.path = mainFolderPath;
    const QString &manifestName = ZRProfileNames::manifestFileName();
    // One listing of a folder tells whether it holds a manifest and which
    // temporaries of interrupted manifest writes it holds.
    const auto holdsManifest = [&manifestName](const QString &folder, const OpenFolder &open) {
        const QStringList files = open.list().files;
        removeStaleManifestTemporaries(folder, files);
        return files.contains(manifestName);
    };
    QByteArray text;
    contents.hasManifest = holdsManifest(mainFolderPath, OpenFolder(AT_FDCWD, mainFolderPath));
    if (contents.hasManifest) {
        contents.manifest =
            ZRManifestFile::read(ZRProfileNames::joinPath(mainFolderPath, manifestName), &text);
        contents.mainOpensFolders = mayOpenFolders(text);
    }

    const QString profiles = subProfilesPath(mainFolderPath);
    const OpenFolder profilesFolder(AT_FDCWD, profiles);
    QStringList entries = profilesFolder.list().folders;
    sortIgnoringCase(entries);
    contents.subFolders.reserve(entries.size());
    contents.subManifests.reserve(entries.size());
    for (const QString &entry : std::as_const(entries)) {
        const QString path = ZRProfileNames::joinPath(profiles, entry);
        if (isBuildingName(entry)) {
            qWarning().noquote() << "An unfinished sub-profile folder is removed:" << path;
            std::ignore = Utilities::deleteFileOrFolder(path);
            continue;
        }
        contents.subFolders.append(entry);
        if (!holdsManifest(path, OpenFolder(profilesFolder.fd(), entry)))
            continue;
        const QString manifestPath = ZRProfileNames::joinPath(path, manifestName);
        // A page or folder that names no folder is only checked: the sweep
        // needs no more of it, and the cache parses it where it is first
        // used. The others are parsed (and converted) now.
        QJsonDocument document;
        if (ZRManifestFile::readText(manifestPath, &text)) {
            if (!mayOpenFolders(text) && ZRManifestFile::takenAsItIs(text)) {
                contents.subManifests.insert(entry, QJsonDocument());
                continue;
            }
            document = ZRManifestFile::fromText(manifestPath, text);
        }
        if (!document.isObject()) {
            if (contents.everyManifestRead)
                qWarning().noquote() << "A manifest cannot be read; no folder of the profile is "
                                        "removed:"
                                     << manifestPath;
            contents.everyManifestRead = false;
            contents.subManifests.insert(entry, QJsonDocument());
        } else if (mayOpenFolders(text)) {
            contents.subsOpeningFolders.insert(entry);
            contents.subManifests.insert(entry, document);
        } else {
            // Parsed anyway (its old keys converted, or a form the check
            // leaves to the parser): the cache keeps the document.
            contents.subManifests.insert(entry, document);
        }
    }
    return contents;
}

void ZRProfileManager::sweepUnreachedFolders(MainFolderContents &contents)
{
    // Which folders the profile reaches: its pages and the folders its keys
    // open, from the main profile down. Nothing is removed when a manifest
    // cannot be read: what it names is unknown.
    if (!contents.manifest.isObject() || !contents.everyManifestRead)
        return;
    const QJsonObject main = contents.manifest.object();
    QStringList pending = pageNamesOf(main).values();
    if (contents.mainOpensFolders)
        collectOpenedFolders(main.value(QLatin1String("Actions")).toObject(), pending);
    QSet<QString> reached;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        if (reached.contains(name))
            continue;
        reached.insert(name);
        if (!contents.subsOpeningFolders.contains(name))
            continue;
        const auto it = contents.subManifests.constFind(name);
        if (it != contents.subManifests.constEnd())
            collectOpenedFolders(it->object().value(QLatin1String("Actions")).toObject(), pending);
    }
    const QString profiles = subProfilesPath(contents.path);
    for (auto it = contents.subFolders.begin(); it != contents.subFolders.end();) {
        const QString sub = *it;
        if (!ZRProfileNames::isFolderIdentifier(sub) || reached.contains(sub)) {
            ++it;
            continue;
        }
        const QString path = ZRProfileNames::joinPath(profiles, sub);
        qWarning().noquote() << "A sub-profile folder nothing names is removed:" << path;
        if (Utilities::deleteFileOrFolder(path)) {
            contents.subManifests.remove(sub);
            it = contents.subFolders.erase(it);
        } else {
            ++it;
        }
    }
}

QString ZRProfileManager::readyStagingFolder(const QString &folderName)
{
    const QString staging = ZRProfileNames::joinPath(stagingRoot(), folderName);
    if (QFileInfo::exists(staging))
        std::ignore = Utilities::deleteFileOrFolder(staging);
    if (!QDir().mkpath(staging)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") << staging;
        return QString();
    }
    return staging;
}

QString ZRProfileManager::importedManifestPath(const ImportedFolder &folder, const QString &sub)
{
    return ZRProfileNames::joinPath(
        ZRProfileNames::joinPath(subProfilesPath(folder.filesPath()), sub),
        ZRProfileNames::manifestFileName());
}

bool ZRProfileManager::isSubProfileFolderOf(const QString &filesFolderPath, const QString &name,
                                            const QSet<QString> &pages)
{
    if (pages.contains(name)) {
        qWarning().noquote() << "A folder key names a page:" << name;
        return false;
    }
    if (!ZRProfileNames::isSubProfileFolderName(name))
        return false;
    const QString path = resolveSubProfileFolder(filesFolderPath, name);
    return !path.isEmpty() && QFileInfo(path).isDir();
}
