#pragma once

#include <QString>
#include <QUrl>

// Configuration values of the OAuth clients and the YouTube link, read from the
// settings file (group "OAuth") with built-in defaults: the token store's key
// string, the service addresses and the YouTube client credentials. None of
// them is ever logged.
class OAuthConfiguration
{
public:
    static QString storeKeyString();
    // Base addresses (scheme and host, no path) of the services.
    static QUrl googleAccountsUrl();
    static QUrl googleApiUrl();
    static QUrl youTubeApiUrl();
    static QString youTubeClientId();
    static QString youTubeClientSecret();

    // A service address the clients may talk to: https, or plain http to a
    // loopback host only (a local stand-in).
    static bool isAllowedServiceUrl(const QUrl &url);

private:
    static QString value(const char *key, const QString &defaultValue);
};
