/*
 * Keeps the weather services' hosts and the client identifier in the application's INI file and
 * builds request addresses from them. Each read or write opens its own QSettings object, so no
 * state is shared between calls. Values are stored with little or no checking and are judged when
 * read: clientId() falls back to the default, and serviceUrl() returns an empty URL that the
 * caller has to test for.
 */
#include "weatherservicesettings.h"

#include "utilities/utilities.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSettings>

namespace {

// The slash makes the first part the INI group: service 2 is "host2" in group "WeatherService".
QString hostKey(int service)
{
    return QStringLiteral("WeatherService/host%1").arg(service);
}

const QString kClientIdKey = QStringLiteral("WeatherService/clientId");

QVariant readSetting(const QString &key)
{
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    // A missing key gives an invalid QVariant, by which clientId() tells "not set" from "set but
    // malformed".
    return settings.value(key);
}

void writeSetting(const QString &key, const QString &value)
{
    QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Written out now, so that the status checked next covers the write to the file.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "Could not write the settings file" << settings.fileName();
}

} // namespace

QString WeatherServiceSettings::host(int service)
{
    return readSetting(hostKey(service)).toString().trimmed();
}

void WeatherServiceSettings::setHost(int service, const QString &host)
{
    writeSetting(hostKey(service), host.trimmed());
}

QString WeatherServiceSettings::clientId()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{7}$"));
    const QVariant stored = readSetting(kClientIdKey);
    // No stored identifier is a normal case and falls back without a warning.
    if (!stored.isValid())
        return QString::fromLatin1(DefaultClientId);
    const QString id = stored.toString();
    if (pattern.match(id).hasMatch())
        return id;
    qWarning() << "The weather client identifier in the settings is not 7 lower-case letters;"
                  " the default one is used";
    return QString::fromLatin1(DefaultClientId);
}

void WeatherServiceSettings::setClientId(const QString &clientId)
{
    writeSetting(kClientIdKey, clientId);
}

QUrl WeatherServiceSettings::serviceUrl(int service, const QString &path)
{
    const QString text = host(service);
    if (text.isEmpty()) {
        qWarning() << "No host is set for weather service" << service;
        return QUrl();
    }
    // Only a host name or address with an optional port: nothing that could
    // change the scheme, the path or the user.
    QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    // "name:8080" and "name/" pass; "name/x", "user@name" and "name?x" are refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment()) {
        qWarning() << "The host set for weather service" << service
                   << "is not a host name with an optional port:" << Utilities::urlForLog(text);
        return QUrl();
    }
    // Replaces a lone "/" from the setting, so the slash is not doubled.
    url.setPath(path);
    return url;
}
