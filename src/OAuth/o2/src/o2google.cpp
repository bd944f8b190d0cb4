/*
 * Points the base client at Google's authorization and token endpoints, both built on one
 * configurable accounts address; refreshes go to the token endpoint too.
 */
#include "o2google.h"

#include "oauthconfiguration.h"

O2Google::O2Google(QObject *parent) : O2(parent)
{
    QUrl base = OAuthConfiguration::googleAccountsUrl();
    if (!OAuthConfiguration::isAllowedServiceUrl(base)) {
        qWarning() << "O2Google: the configured accounts address is not https; using the default";
        base = QUrl(QStringLiteral("https://accounts.google.com"));
    }
    // setPath replaces a path the configured address may carry.
    QUrl authorization = base;
    authorization.setPath(QStringLiteral("/o/oauth2/auth"));
    QUrl token = base;
    token.setPath(QStringLiteral("/o/oauth2/token"));
    setRequestUrl(authorization.toString());
    setTokenUrl(token.toString());
    setRefreshTokenUrl(token.toString());
}
