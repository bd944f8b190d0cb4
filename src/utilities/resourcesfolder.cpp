#include "resourcesfolder.h"

#include <QCoreApplication>
#include <QDir>

QString ResourcesFolder::path()
{
    return QDir::toNativeSeparators(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")));
}

QString ResourcesFolder::filePath(const QString &relative)
{
    return QDir::toNativeSeparators(path() + QLatin1Char('/') + relative);
}
