/*
 * Builds the JSON object that describes the host application, its colours, the current device and
 * one plugin. Both prepareInfo overloads combine the same host part with a small plugin part; they
 * differ in whether the caller supplies the manifest or it is read from the plugin folder. Missing
 * manifest values become defaults or empty strings instead of errors.
 */
#include "utilities/utilities.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace {

// Length of the ".sdPlugin" ending a plugin folder name carries.
constexpr int kPluginFolderEnding = 9;

// The device object of the current model: its device UUID and its catalogue
// entry; a model the catalogue does not know has no "name" and a -1 grid.
QJsonObject registrationDevice()
{
    const QString model = Utilities::getCurrentDevice();
    QJsonObject device = Utilities::getDeviceInfo(model);
    // Readers of the result find "size" and "type" even for an unknown model; the id is added
    // below in both cases.
    if (device.isEmpty()) {
        device.insert(QStringLiteral("size"),
                      QJsonObject{{QStringLiteral("columns"), -1}, {QStringLiteral("rows"), -1}});
        device.insert(QStringLiteral("type"), 0);
    }
    device.insert(QStringLiteral("id"), Utilities::getDeviceUUID(model));
    return device;
}

// Everything but "plugin": the host, its colours and the connected pad.
QJsonObject registrationHost(const QJsonObject &manifest)
{
    // A plugin that states a minimum version is told exactly that version as the application's;
    // others get ApplicationVersion. A missing "Software" object yields an empty string through
    // the whole chain, so no separate test is needed.
    QString version = manifest.value(QLatin1String("Software"))
                          .toObject()
                          .value(QLatin1String("MinimumVersion"))
                          .toString();
    if (version.isEmpty())
        version = QString::fromLatin1(ZRPluginManager::ApplicationVersion);

    QJsonObject info;
    info.insert(QStringLiteral("application"),
                QJsonObject{
                    {QStringLiteral("font"), Utilities::getSoftwareDefaultFontFamily()},
                    {QStringLiteral("language"), Utilities::getTranslatedFileName()},
                    {QStringLiteral("platform"), QSysInfo::productType()},
                    {QStringLiteral("platformVersion"), QSysInfo::kernelVersion()},
                    {QStringLiteral("version"), version},
                });
    info.insert(QStringLiteral("colors"),
                QJsonObject{
                    {QStringLiteral("buttonMouseOverBackgroundColor"), QStringLiteral("#464646FF")},
                    {QStringLiteral("buttonPressedBackgroundColor"), QStringLiteral("#303030FF")},
                    {QStringLiteral("buttonPressedBorderColor"), QStringLiteral("#646464FF")},
                    {QStringLiteral("buttonPressedTextColor"), QStringLiteral("#969696FF")},
                    {QStringLiteral("highlightColor"), QStringLiteral("#0078FFFF")},
                });
    info.insert(QStringLiteral("devicePixelRatio"), 1);
    info.insert(QStringLiteral("devices"), QJsonArray{registrationDevice()});
    return info;
}

QJsonObject registrationPlugin(const QString &uuid, const QJsonObject &manifest)
{
    return QJsonObject{
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("version"), manifest.value(QLatin1String("Version")).toString()},
    };
}

} // namespace

QJsonObject Utilities::prepareInfo(const QString &folderName, const QJsonObject &manifest)
{
    QJsonObject info = registrationHost(manifest);
    // Cuts the last nine characters without checking what they are: "com.example.clock.sdPlugin"
    // has 26, so the first 17, "com.example.clock", remain. A name of nine characters or fewer is
    // kept whole here, whereas the path overload makes it empty.
    const QString uuid = folderName.size() <= kPluginFolderEnding
                             ? folderName
                             : folderName.left(folderName.size() - kPluginFolderEnding);
    info.insert(QStringLiteral("plugin"), registrationPlugin(uuid, manifest));
    return info;
}

QJsonObject Utilities::prepareInfo(const QString &pluginPath)
{
    // An empty object is returned only for an empty or nonexistent path. A folder whose manifest
    // is missing or unparsable still gets a full object, with the default application version and
    // an empty plugin version.
    if (pluginPath.isEmpty() || !QFileInfo::exists(pluginPath))
        return {};
    QJsonObject manifest;
    QFile file(QDir::toNativeSeparators(pluginPath + QStringLiteral("/manifest.json")));
    if (file.exists() && file.open(QIODevice::ReadOnly))
        manifest = QJsonDocument::fromJson(file.readAll()).object();
    // cleanPath drops a trailing slash, after which fileName() would otherwise be empty.
    const QString folderName = QFileInfo(QDir::cleanPath(pluginPath)).fileName();
    const QString uuid = folderName.left(qMax(0, folderName.size() - kPluginFolderEnding));
    QJsonObject info = registrationHost(manifest);
    info.insert(QStringLiteral("plugin"), registrationPlugin(uuid, manifest));
    return info;
}
