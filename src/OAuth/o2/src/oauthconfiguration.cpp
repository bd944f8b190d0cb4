/*
 * Looks up OAuth settings by key in the configuration file and falls back to built-in values. The
 * public getters differ in key and default and share the lookup in value. The address getters do
 * not check what they return; isAllowedServiceUrl is a separate test that the caller has to make.
 */
#include "oauthconfiguration.h"

#include "utilities/utilities.h"

#include <QHostAddress>
#include <QSettings>

// The text is trimmed before the test, so an entry that is empty or holds just spaces counts as
// missing and yields the default.
QString OAuthConfiguration::value(const char *key, const QString &defaultValue)
{
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    const QString text =
        settings.value(QStringLiteral("OAuth/") + QLatin1String(key)).toString().trimmed();
    return text.isEmpty() ? defaultValue : text;
}

QString OAuthConfiguration::storeKeyString()
{
    return value("StoreKeyString", QStringLiteral("90463172"));
}

QUrl OAuthConfiguration::googleAccountsUrl()
{
    return QUrl(value("GoogleAccountsUrl", QStringLiteral("https://accounts.google.com")));
}

QUrl OAuthConfiguration::googleApiUrl()
{
    return QUrl(value("GoogleApiUrl", QStringLiteral("https://www.googleapis.com")));
}

QUrl OAuthConfiguration::youTubeApiUrl()
{
    return QUrl(value("YouTubeApiUrl", QStringLiteral("https://youtube.googleapis.com")));
}

QString OAuthConfiguration::youTubeClientId()
{
    return value("YouTubeClientId", QStringLiteral("305917264830-q2hzm8wtx4nc7pd1yrk9bv6fj3sal0ge"
                                                   ".apps.googleusercontent.com"));
}

QString OAuthConfiguration::youTubeClientSecret()
{
    return value("YouTubeClientSecret", QStringLiteral("Wq5On2Vk4Ei8Vl9Wr4Ei5Ze5Qp5Dh9Wb6Jm"));
}

bool OAuthConfiguration::isAllowedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // A host name other than localhost is not resolved: QHostAddress stays null for it, and plain
    // http is refused. A numeric address passes only if it lies in the loopback range.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}
