#pragma once

#include "testmain.h"

#include "utilities/utilities.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Shared set-up of the plugin catalogue tests: plugin folders made from small
// manifests under a built-in root of the test's own and the user plugin root
// of the temporary data location, and a fresh plugin manager.
namespace CatalogueFixture {

// Deletes the current manager now (release() only schedules it).
inline void dropManager()
{
    ZRPluginManager::release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A fresh manager whose built-in root is builtInRoot (empty: the Resources folder).
inline ZRPluginManager *freshManager(const QString &builtInRoot)
{
    dropManager();
    ZRPluginManager::setPrivatePluginsRootForTesting(builtInRoot);
    return ZRPluginManager::instance();
}

inline QString userRoot()
{
    return Utilities::getCorvalinthPluginsPath();
}

// Removes every user plugin folder.
inline void clearUserRoot()
{
    QDir(userRoot()).removeRecursively();
}

// A manifest declaring the given action UUIDs, with extra top-level keys.
inline QJsonObject manifest(const QStringList &actionUUIDs, const QJsonObject &extra = {})
{
    QJsonArray actions;
    for (const QString &uuid : actionUUIDs)
        actions.append(QJsonObject{{QStringLiteral("UUID"), uuid},
                                   {QStringLiteral("Name"), uuid + QStringLiteral(" name")}});
    QJsonObject object = extra;
    object.insert(QStringLiteral("Actions"), actions);
    return object;
}

// Writes root/folderName/manifest.json; the folder's path.
inline QString writePlugin(const QString &root, const QString &folderName,
                           const QJsonObject &manifestObject)
{
    const QString folder = root + QLatin1Char('/') + folderName;
    if (!TestEnv::writeFile(folder + QStringLiteral("/manifest.json"),
                            QJsonDocument(manifestObject).toJson(QJsonDocument::Indented)))
        return {};
    return QDir(folder).absolutePath();
}

// Writes raw bytes as root/folderName/manifest.json.
inline QString writeRawManifest(const QString &root, const QString &folderName,
                                const QByteArray &bytes)
{
    const QString folder = root + QLatin1Char('/') + folderName;
    if (!TestEnv::writeFile(folder + QStringLiteral("/manifest.json"), bytes))
        return {};
    return QDir(folder).absolutePath();
}

} // namespace CatalogueFixture
