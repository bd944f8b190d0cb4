/*
 * Turns the image names held by a slot's states into file paths of the profile shown, deletes
 * those files, describes a file for an Open action and gives the key picture size for a device
 * model. Both path lookups work from the profile shown at the moment of the call, so a path should
 * not be kept across a profile change. getCustomImagesAbsolutePath is more than a lookup: it can
 * create the folder, and for a legacy name it rewrites and stores actionData. removeCustomImages
 * reads the states and the position of the slot, so it has to run while these still describe the
 * action that leaves.
 */
#include "zractioncanvaslabel.h"

#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

// Custom key images live as files in the "Images" folder of the profile shown;
// a state's "Image" holds only the file name. Profiles of an older layout kept
// one folder per key position ("<column>,<row>/CustomImages/state0.png"); such
// a file is moved into "Images" when an editing caller asks for its path.

namespace {

const QString &legacyImageName()
{
    static const QString name = QStringLiteral("state0.png");
    return name;
}

QString customImagesFolderOfProfileShown()
{
    // The result ends with a separator, so callers append a bare file name directly. Empty means
    // that no profile is shown.
    const QString profilePath = ZRProfileManager::instance()->getCurrentZRProfilePath();
    if (profilePath.isEmpty())
        return {};
    return QDir::toNativeSeparators(profilePath + QStringLiteral("/Images/"));
}

// Replaces image `from` by `to` in every state of the array; true when any changed.
bool renameStateImage(QJsonArray &states, const QString &from, const QString &to)
{
    bool changed = false;
    for (qsizetype i = 0; i < states.size(); ++i) {
        QJsonObject state = states.at(i).toObject();
        if (state.value(QLatin1String("Image")).toString() != from)
            continue;
        state.insert(QStringLiteral("Image"), to);
        // The array hands out copies of its objects, so a changed state takes effect only once it
        // is put back.
        states.replace(i, state);
        changed = true;
    }
    return changed;
}

} // namespace

bool ZRActionCanvasLabel::isCustomImageName(const QString &name)
{
    // The colon rules out data URIs and drive letters, the separators rule out paths into other
    // folders. "state0.png" passes, while "Images/btn_launch" fails and is therefore not taken for
    // a file of the profile.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

QString ZRActionCanvasLabel::getCustomImagesAbsolutePath(const QString &name)
{
    const QString folder = customImagesFolderOfProfileShown();
    if (folder.isEmpty()) {
        qWarning() << "No profile is shown: no custom image folder for" << name;
        return {};
    }
    // An empty name is let through on purpose: the result is then the folder itself.
    if (!name.isEmpty() && !isCustomImageName(name)) {
        qWarning() << "Refused custom image name" << name << "(not a bare file name)";
        return {};
    }
    // A failure is only logged and the path is returned all the same, so callers have to check
    // that their own write succeeded.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        qWarning() << "Could not create the custom image folder" << folder;
    if (name != legacyImageName())
        return folder + name;

    // A legacy image of this key: copied under a new name, the states that
    // named it switched once the copy is there, and only then the old file
    // removed. Nothing changes when the copy fails.
    const QString oldPath = getOldCustomImagesAbsolutePath(name);
    if (!QFileInfo(oldPath).isFile())
        return folder + name;
    const QString newName =
        ZRProfileManager::instance()->getCustomImagesName(QStringLiteral("png"));
    // QFile::copy does not overwrite, so this also fails when the new name is already taken. The
    // old path is then returned, and the states still name the file that exists.
    if (!QFile::copy(oldPath, folder + newName)) {
        qWarning() << "Could not move the legacy key image" << oldPath << "into" << folder;
        return oldPath;
    }
    bool changed = renameStateImage(actionData.States, name, newName);
    // The items of a multi-action carry states of their own. Being copies at two levels, the
    // states go back into the item and the item back into the action.
    for (qsizetype i = 0; i < actionData.Actions.size(); ++i) {
        QJsonObject item = actionData.Actions.at(i).toObject();
        QJsonArray states = item.value(QLatin1String("States")).toArray();
        if (!renameStateImage(states, name, newName))
            continue;
        item.insert(QStringLiteral("States"), states);
        actionData.Actions.replace(i, item);
        changed = true;
    }
    // Stored before the old file is deleted: an interruption between the two leaves a spare file,
    // not a profile that names a missing one.
    if (changed)
        storeAction();
    if (!Utilities::deleteFile(oldPath))
        qWarning() << "Could not remove the legacy key image" << oldPath;
    return folder + newName;
}

QString ZRActionCanvasLabel::getOldCustomImagesAbsolutePath(const QString &name) const
{
    // An empty name is allowed here too and gives the folder of this key, which removeCustomImages
    // relies on.
    if (!name.isEmpty() && !isCustomImageName(name))
        return {};
    const QString profilePath = ZRProfileManager::instance()->getCurrentZRProfilePath();
    if (profilePath.isEmpty())
        return {};
    return QDir::toNativeSeparators(profilePath + QLatin1Char('/') +
                                    ActionData::coordinatesText(column, row) +
                                    QStringLiteral("/CustomImages/") + name);
}

void ZRActionCanvasLabel::removeCustomImages()
{
    const QString legacyFolder = getOldCustomImagesAbsolutePath(QString());
    // An empty path must not reach QDir, which would take it as the working directory, and the
    // loop would delete the files there.
    if (!legacyFolder.isEmpty() && column >= 0 && row >= 0) {
        const QFileInfoList files = QDir(legacyFolder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files)
            std::ignore = Utilities::deleteFile(file.absoluteFilePath());
    }
    for (const QJsonValue &value : std::as_const(actionData.States)) {
        const QString image = value.toObject().value(QLatin1String("Image")).toString();
        // Data URIs and plugin image paths name no file of the folder.
        if (!isCustomImageName(image))
            continue;
        const QString path = customImagePathOf(image);
        // Two states may name the same file. The second one finds it gone and is passed over.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            std::ignore = Utilities::deleteFile(path);
    }
}

void ZRActionCanvasLabel::setFileInformation(const QFileInfo &fileInfo)
{
    // canonicalFilePath resolves symbolic links and is empty when the file does not exist.
    fileInformation =
        FileInformation(fileInfo.baseName(), fileInfo.fileName(), fileInfo.filePath(),
                        fileInfo.filePath(), fileInfo.canonicalFilePath(), fileInfo.path(),
                        Utilities::getApplicationIcon(fileInfo.canonicalFilePath()));
}

FileInformation ZRActionCanvasLabel::getFileInformation(const QString &path)
{
    const QFileInfo info(path);
    // baseName ends at the first dot: "report.v2.pdf" is displayed as "report".
    QString displayName = info.baseName();
    QString fileName = info.fileName();
    QString targetPath = path;
    QPixmap icon;
    // Programs, shortcuts and links are resolved to what they point at and get an icon. Other
    // files keep the given path and a null icon, for which dropFile puts in a built-in picture.
    if (info.isExecutable() || info.isShortcut() || info.isSymLink()) {
        targetPath = info.canonicalFilePath();
        fileName = QFileInfo(targetPath).fileName();
        icon = Utilities::getApplicationIcon(targetPath);
    }
    // Comes after the link handling, so that the name of the bundle wins over the file name set
    // there.
    if (info.isBundle()) {
        displayName = info.bundleName();
        fileName = info.bundleName();
    }
    return FileInformation(displayName, fileName, path, path, targetPath, info.path(), icon);
}

QSize ZRActionCanvasLabel::getDeviceSize(const QString &model) const
{
    // The large icon setting is looked up for these two models only; the other models ignore the
    // flag.
    const bool large =
        (model == QLatin1String("Corvalinth[K15]") || model == QLatin1String("Corvalinth[K17]")) &&
        Utilities::useLargeIcon();
    return getDeviceSize(model, large);
}

QSize ZRActionCanvasLabel::getDeviceSize(const QString &model, bool largeIcon) const
{
    static const QStringList hundred = {
        QStringLiteral("DV-B7701"), QStringLiteral("Corvalinth[K15V2]"),
        QStringLiteral("QuillRevaOne"), QStringLiteral("Q3"), QStringLiteral("VXK620")};
    static const QStringList sideKeyModels = {
        QStringLiteral("Corvalinth[K15S]"), QStringLiteral("DV-B7703A"), QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),          QStringLiteral("VXK310R"),   QStringLiteral("TR270")};
    if (model == QLatin1String("Corvalinth[K15]") || model == QLatin1String("Corvalinth[K17]"))
        return largeIcon ? QSize(126, 126) : QSize(100, 100);
    if (hundred.contains(model))
        return {100, 100};
    // The secondary screen has no fixed key size, so the size of the widget itself is used.
    if (model == QLatin1String("BENO"))
        return controller == QLatin1String("SecondaryScreen") ? size() : QSize(100, 100);
    if (model == QLatin1String("ZM42"))
        return {60, 60};
    // Locations 16 to 18 are smaller: location 17 gives 80 x 80, location 15 gives 85 x 85.
    if (sideKeyModels.contains(model))
        return (location >= 16 && location <= 18) ? QSize(80, 80) : QSize(85, 85);
    if (model == QLatin1String("Corvalinth[K15M]") || model == QLatin1String("Corvalinth[K19]"))
        return {85, 85};
    if (model == QLatin1String("Corvalinth[K19A]") || model == QLatin1String("Corvalinth[J05]") ||
        model == QLatin1String("Corvalinth[J07]"))
        return {70, 70};
    if (model == QLatin1String("W4"))
        return {74, 74};
    // A model that is not listed above gets the current size of the widget.
    return size();
}
