/*
 * Builds and checks the names used for folders, actions and images in the profile store. Random
 * identifiers share one grouped form, which the folder check tests again when a name comes back
 * from stored data. Fixed names come from single accessors, so the code that writes a name and the
 * code that recognises it use the same text.
 */
#include "zrprofilenames.h"

#include <QJsonObject>

#include <QDir>

#include "utilities/utilities.h"

#include <QRegularExpression>

namespace {

// The groups give 8 + 4 + 4 + 4 + 12 = 32 characters, 36 with the hyphens. The flags choose the
// letter case: folders use upper, actions lower.
QString drawGroups(bool upper, bool lower)
{
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(Utilities::getRandomString(8, upper, lower),
             Utilities::getRandomString(4, upper, lower),
             Utilities::getRandomString(4, upper, lower),
             Utilities::getRandomString(4, upper, lower),
             Utilities::getRandomString(12, upper, lower));
}

} // namespace

const QString &ZRProfileNames::profileSuffix()
{
    static const QString text = QStringLiteral(".sdProfile");
    return text;
}

const QString &ZRProfileNames::manifestFileName()
{
    static const QString text = QStringLiteral("manifest.json");
    return text;
}

const QString &ZRProfileNames::subProfilesFolder()
{
    static const QString text = QStringLiteral("profiles");
    return text;
}

const QString &ZRProfileNames::imagesFolder()
{
    static const QString text = QStringLiteral("Images");
    return text;
}

const QString &ZRProfileNames::screensaverFolderName()
{
    static const QString text = QStringLiteral("Screensaver.sdProfile");
    return text;
}

const QString &ZRProfileNames::gifDisplayFolderName()
{
    static const QString text = QStringLiteral("GifDisplay.sdProfile");
    return text;
}

QString ZRProfileNames::secondaryScreenPageFolderName(quint32 pageNumber)
{
    return QStringLiteral("SecondaryScreenPage%1.sdProfile").arg(pageNumber);
}

QString ZRProfileNames::drawFolderIdentifier()
{
    return drawGroups(true, false) + profileSuffix();
}

QString ZRProfileNames::drawActionID()
{
    return drawGroups(false, true);
}

// The suffix comes without its dot: "png" gives 27 + 1 + 3 = 31 characters.
QString ZRProfileNames::drawImageName(const QString &suffix)
{
    return Utilities::getRandomString(27, true, false) + QLatin1Char('.') + suffix;
}

bool ZRProfileNames::isFolderIdentifier(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{"
                       "12}\\.sdProfile$"));
    return pattern.match(name).hasMatch();
}

// Page numbers match only as secondaryScreenPageFolderName writes them, so 7 passes and 07 does
// not. Ten digits leave room for the largest quint32, 4294967295.
bool ZRProfileNames::isSubProfileFolderName(const QString &name)
{
    static const QRegularExpression secondaryScreen(
        QStringLiteral("^SecondaryScreenPage(0|[1-9][0-9]{0,9})\\.sdProfile$"));
    return isFolderIdentifier(name) || name == screensaverFolderName() ||
           name == gifDisplayFolderName() || secondaryScreen.match(name).hasMatch();
}

QString ZRProfileNames::joinPath(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// An action with another UUID gives an empty string even if it has a "ProfileUUID" setting. The
// name is returned as stored; isSubProfileFolderName checks its form.
QString ZRProfileNames::folderOpenedBy(const QJsonObject &action)
{
    if (action.value(QLatin1String("UUID")).toString() != QLatin1String(kOpenFolderActionUUID))
        return {};
    return action.value(QLatin1String("Settings"))
        .toObject()
        .value(QLatin1String("ProfileUUID"))
        .toString();
}
