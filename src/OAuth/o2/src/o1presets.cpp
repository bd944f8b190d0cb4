/*
 * Sets up the O1 login for particular services, mostly by filling in its endpoint addresses in the
 * constructor. The SmugMug client gets its authorize address separately, from a builder that
 * collects query items, and needs it before link() runs. The xAuth client replaces the browser
 * steps with one signed post of user name and password and hands the reply to O1's token exchange
 * slots, which store the tokens and report the outcome.
 */
#include "o1presets.h"

#include <QDateTime>
#include <QDebug>

namespace {
// Joins the two texts as they are, so the second must start with "/". A query in it becomes the
// query of the QUrl.
QUrl endpoint(const char *host, const char *pathAndQuery)
{
    return QUrl(QString::fromLatin1(host) + QString::fromLatin1(pathAndQuery));
}

const char *const kSmugMug = "https://secure.smugmug.com";

// Any value other than AccessFull gives "Public".
QString accessText(O1SmugMug::Access access)
{
    return access == O1SmugMug::AccessFull ? QStringLiteral("Full") : QStringLiteral("Public");
}

QString permissionsText(O1SmugMug::Permissions permissions)
{
    switch (permissions) {
    case O1SmugMug::PermissionsAdd:
        return QStringLiteral("Add");
    case O1SmugMug::PermissionsModify:
        return QStringLiteral("Modify");
    // Leaves the switch for the shared return below, so a value outside the enum also ends as
    // "Read".
    case O1SmugMug::PermissionsRead:
        break;
    }
    return QStringLiteral("Read");
}
} // namespace

O1Dropbox::O1Dropbox(QObject *parent) : O1(parent)
{
    setRequestTokenUrl(endpoint("https://api.dropbox.com", "/1/oauth/request_token"));
    // The query survives the login: onTokenRequestFinished() adds oauth_token and oauth_callback
    // behind "display=mobile".
    setAuthorizeUrl(endpoint("https://www.dropbox.com", "/1/oauth/authorize?display=mobile"));
    setAccessTokenUrl(endpoint("https://api.dropbox.com", "/1/oauth/access_token"));
}

O1Flickr::O1Flickr(QObject *parent) : O1(parent)
{
    setRequestTokenUrl(endpoint("https://www.flickr.com", "/services/oauth/request_token"));
    // The rights asked for are fixed here through "perms=write"; another level needs a call to
    // setAuthorizeUrl() before link().
    setAuthorizeUrl(endpoint("https://www.flickr.com", "/services/oauth/authorize?perms=write"));
    setAccessTokenUrl(endpoint("https://www.flickr.com", "/services/oauth/access_token"));
}

O1Upwork::O1Upwork(QObject *parent) : O1(parent)
{
    setRequestTokenUrl(endpoint("https://www.upwork.com", "/api/auth/v1/oauth/token/request"));
    setAuthorizeUrl(endpoint("https://www.upwork.com", "/services/api/auth"));
    setAccessTokenUrl(endpoint("https://www.upwork.com", "/api/auth/v1/oauth/token/access"));
}

O1Twitter::O1Twitter(QObject *parent) : O1(parent)
{
    setRequestTokenUrl(endpoint("https://api.twitter.com", "/oauth/request_token"));
    setAuthorizeUrl(endpoint("https://api.twitter.com", "/oauth/authenticate"));
    setAccessTokenUrl(endpoint("https://api.twitter.com", "/oauth/access_token"));
}

// Sets no addresses: the request token, authorize and access token URLs have to be set before
// link().
O1Freshbooks::O1Freshbooks(QObject *parent) : O1(parent) {}

// ---- SmugMug ----

O1SmugMug::O1SmugMug(QObject *parent, QNetworkAccessManager *manager, O0AbstractStore *store)
    : O1(parent, manager, store)
{
    // The authorize address is left out because it depends on the rights wanted; one of the
    // initAuthorizationUrl() overloads has to supply it before link().
    setRequestTokenUrl(endpoint(kSmugMug, "/services/oauth/1.0a/getRequestToken"));
    setAccessTokenUrl(endpoint(kSmugMug, "/services/oauth/1.0a/getAccessToken"));
}

// Covers the common case with access and permissions only; the other overload takes a builder that
// holds further options.
void O1SmugMug::initAuthorizationUrl(Access access, Permissions permissions)
{
    AuthorizationUrlBuilder builder;
    builder.setAccess(access);
    builder.setPermissions(permissions);
    setAuthorizeUrl(builder.url());
}

void O1SmugMug::initAuthorizationUrl(const AuthorizationUrlBuilder &builder)
{
    setAuthorizeUrl(builder.url());
}

// Like the other setters, it appends an item and does not replace one: a second call puts "Access"
// into the query twice. Use a new builder for other values.
void O1SmugMug::AuthorizationUrlBuilder::setAccess(Access access)
{
    m_query.addQueryItem(QStringLiteral("Access"), accessText(access));
}

void O1SmugMug::AuthorizationUrlBuilder::setPermissions(Permissions permissions)
{
    m_query.addQueryItem(QStringLiteral("Permissions"), permissionsText(permissions));
}

// Written as "1" or "0", while setShowSignUpButton() writes "true" or "false"; the two spellings
// are not interchangeable in the query.
void O1SmugMug::AuthorizationUrlBuilder::setAllowThirdPartyLogin(bool allow)
{
    m_query.addQueryItem(QStringLiteral("allowThirdPartyLogin"),
                         allow ? QStringLiteral("1") : QStringLiteral("0"));
}

void O1SmugMug::AuthorizationUrlBuilder::setShowSignUpButton(bool show)
{
    m_query.addQueryItem(QStringLiteral("showSignUpButton"),
                         show ? QStringLiteral("true") : QStringLiteral("false"));
}

void O1SmugMug::AuthorizationUrlBuilder::setPrepopulatedUsername(const QString &username)
{
    m_query.addQueryItem(QStringLiteral("username"), username);
}

// Fixed notation with six decimals, so 0.5 becomes "0.500000". It uses a point in every locale and
// no exponent.
void O1SmugMug::AuthorizationUrlBuilder::setViewportScale(double scale)
{
    m_query.addQueryItem(QStringLiteral("viewportScale"), QString::number(scale, 'f', 6));
}

// Builds the address anew from the collected items and leaves them in place, so it can be called
// again after further setters.
QUrl O1SmugMug::AuthorizationUrlBuilder::url() const
{
    QUrl url = endpoint(kSmugMug, "/services/oauth/1.0a/authorize");
    url.setQuery(m_query);
    return url;
}

// ---- xAuth ----

OXTwitter::OXTwitter(QObject *parent) : O1Twitter(parent) {}

// Only stores the value; link() reads it when the next login starts.
void OXTwitter::setUsername(const QString &value)
{
    m_username = value;
    emit usernameChanged();
}

void OXTwitter::setPassword(const QString &value)
{
    m_password = value;
    emit passwordChanged();
}

// Logs in with one request, so it needs no listener, browser or request token. When already linked
// it returns without a signal, unlike O1::link().
void OXTwitter::link()
{
    if (linked())
        return;
    if (m_username.isEmpty() || m_password.isEmpty()) {
        qWarning() << "Error: XAuth parameters not set. Aborting!";
        return;
    }
    // Built anew for every login, so a second try sends each parameter once.
    m_xAuthParameters.clear();
    m_xAuthParameters.append(O0RequestParameter("x_auth_username", m_username.toLatin1()));
    m_xAuthParameters.append(O0RequestParameter("x_auth_password", m_password.toLatin1()));
    m_xAuthParameters.append(O0RequestParameter("x_auth_mode", "client_auth"));

    QList<O0RequestParameter> oauth;
    // Fixed text, because sign() computes HMAC-SHA256 regardless of the client's signatureMethod.
    oauth.append(O0RequestParameter("oauth_signature_method", "HMAC-SHA256"));
    oauth.append(O0RequestParameter("oauth_consumer_key", m_clientId.toLatin1()));
    oauth.append(O0RequestParameter("oauth_version", "1.0"));
    oauth.append(O0RequestParameter("oauth_timestamp", timestamp().toLatin1()));
    oauth.append(O0RequestParameter("oauth_nonce", nonce()));
    // There is no request token in this flow. The empty token and verifier are still signed and
    // sent, as oauth_token="" and oauth_verifier="".
    oauth.append(O0RequestParameter("oauth_token", QByteArray()));
    oauth.append(O0RequestParameter("oauth_verifier", QByteArray()));
    // The form fields are signed along with the OAuth entries but stay out of the header. With no
    // token secret the key is the encoded client secret followed by "&".
    oauth.append(O0RequestParameter(
        "oauth_signature", sign(oauth, m_xAuthParameters, m_accessTokenUrl,
                                QNetworkAccessManager::PostOperation, m_clientSecret, QString())));
    QNetworkRequest request(m_accessTokenUrl);
    decorateRequest(request, oauth);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // The body is built from the same list that was signed; a field changed in between would no
    // longer match the signature.
    QNetworkReply *reply = m_manager->post(request, createQueryParameters(m_xAuthParameters));
    // The reply is handled like that of the browser login's last step, so success stores the
    // tokens and emits linkingSucceeded, and a network error emits linkingFailed.
    connect(reply, &QNetworkReply::errorOccurred, this, &OXTwitter::onTokenExchangeError);
    connect(reply, &QNetworkReply::finished, this, &OXTwitter::onTokenExchangeFinished);
}
