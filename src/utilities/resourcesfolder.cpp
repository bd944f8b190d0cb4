/*
 * Builds paths into the Resources folder next to the executable's folder, unless an override is
 * set.
 */
#include "resourcesfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString &resourcesFolderForTesting()
{
    static QString folder;
    return folder;
}

} // namespace

void ResourcesFolder::setPathForTesting(const QString &folder)
{
    resourcesFolderForTesting() = folder;
}

QString ResourcesFolder::path()
{
    if (!resourcesFolderForTesting().isEmpty())
        return QDir::toNativeSeparators(QDir::cleanPath(resourcesFolderForTesting()));
    // Needs a QCoreApplication to exist. cleanPath resolves the "..": "/opt/app/bin" gives
    // "/opt/app/Resources".
    return QDir::toNativeSeparators(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")));
}

QString ResourcesFolder::filePath(const QString &relative)
{
    return QDir::toNativeSeparators(path() + QLatin1Char('/') + relative);
}
