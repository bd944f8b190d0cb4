/*
 * Gives each plugin import a private folder beside the installed plugins and swaps the result in
 * at the end. The caller makes a folder with create(), fills it, and hands it to install(), which
 * validates it, deletes the installed version and renames the new one into place. A caller that
 * gives up before install() calls remove() itself. removeLeftovers() finds abandoned folders by
 * their shared name prefix alone, so it must not run during an import.
 */
#include "pluginimportstaging.h"

#include "utilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <tuple>

namespace {

// Both create() and removeLeftovers() depend on this prefix.
const QLatin1String StagingPrefix(".import-");

} // namespace

namespace PluginImportStaging {

QString create(const QString &pluginsFolder)
{
    const QString staging = pluginsFolder + QLatin1Char('/') + StagingPrefix +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(staging)) {
        qWarning().noquote() << "importPlugin: cannot make the staging folder" << staging;
        return QString();
    }
    return staging;
}

void remove(const QString &stagingFolder)
{
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    const QFileInfo info(stagingFolder);
    if (!stagingFolder.isEmpty() && (info.isSymLink() || info.exists()))
        std::ignore = Utilities::deleteFileOrFolder(stagingFolder);
}

int removeLeftovers(const QString &pluginsFolder)
{
    // Hidden is needed because the names begin with a dot.
    const QFileInfoList leftovers =
        QDir(pluginsFolder)
            .entryInfoList({StagingPrefix + QLatin1Char('*')},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QFileInfo &leftover : leftovers) {
        if (Utilities::deleteFileOrFolder(leftover.filePath()))
            ++removed;
    }
    if (removed > 0)
        qInfo().noquote() << QStringLiteral("Removed %1 staging folder(s) of interrupted plugin "
                                            "imports")
                                 .arg(removed);
    return removed;
}

bool install(const QString &stagingFolder, const QString &name, const QString &pluginsFolder)
{
    const QDir staging(stagingFolder);
    const QStringList entries =
        staging.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QString extracted = staging.filePath(name);
    const QFileInfo folder(extracted);
    const QFileInfo manifest(extracted + QStringLiteral("/manifest.json"));
    // Entries are bare names, so a name containing a separator, or "..", never matches and cannot
    // lead the target path out of the plugins folder. isDir() and isFile() follow links, hence the
    // separate link tests.
    if (entries != QStringList{name} || folder.isSymLink() || !folder.isDir() ||
        manifest.isSymLink() || !manifest.isFile()) {
        qWarning().noquote() << "importPlugin: the import does not hold exactly the plugin folder"
                             << name << "with a manifest file; nothing was installed";
        remove(stagingFolder);
        return false;
    }
    const QString target = pluginsFolder + QLatin1Char('/') + name;
    const QFileInfo installed(target);
    // A link is removed as a link: the folder it points to stays as it is.
    if ((installed.isSymLink() || installed.exists()) && !Utilities::deleteFileOrFolder(target)) {
        qWarning().noquote() << "importPlugin: the installed plugin could not be replaced:"
                             << target;
        remove(stagingFolder);
        return false;
    }
    // Staging lies inside the plugins folder, so this is a move within it, not a copy.
    if (!QDir().rename(extracted, target)) {
        qWarning().noquote() << "importPlugin: the plugin could not be moved into place:" << target;
        remove(stagingFolder);
        return false;
    }
    remove(stagingFolder);
    return true;
}

} // namespace PluginImportStaging
