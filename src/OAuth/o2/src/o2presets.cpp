/*
 * Configures the base OAuth 2.0 client for several providers, mostly by setting endpoint addresses
 * in constructors. Two of the clients replace the code exchange: they check the redirect, build
 * their own form and keep the whole token reply. The Microsoft account client also replaces the
 * start of the login: link() opens the browser, and the browser's owner must pass the final
 * address to redirected(), which either reads the tokens from it or exchanges a code for them. The
 * remaining classes rely on the inherited flow.
 */
#include "o2presets.h"

#include <QUrlQuery>

#include <QDebug>
#include <QNetworkReply>

namespace {
const char *const kMicrosoftSignIn = "https://login.live.com";
const char *const kMicrosoftIdentity = "https://login.microsoftonline.com";

// Plain concatenation: the path must bring its own leading slash, and may carry a query as well.
QString at(const char *host, const char *path)
{
    return QString::fromLatin1(host) + QString::fromLatin1(path);
}

} // namespace

// ---- Facebook ----

O2Facebook::O2Facebook(QObject *parent) : O2(parent)
{
    setRequestUrl(at("https://graph.facebook.com", "/oauth/authorize?display=touch"));
    setTokenUrl(at("https://graph.facebook.com", "/oauth/access_token"));
}

// Runs when the browser has come back with the provider's answer. The browser is closed first,
// whatever the answer holds; a redirect that acceptRedirect() turns down stops here, as that call
// has already reported the failed login. Otherwise the code is traded for a token, and the reply
// arrives at onTokenReplyFinished().
void O2Facebook::onVerificationReceived(QMap<QString, QString> params)
{
    emit closeBrowser();
    if (!acceptRedirect(params, "O2Facebook::onVerificationReceived:"))
        return;
    setCode(params.value(QStringLiteral("code")));
    QList<O0RequestParameter> parameters;
    parameters.append(O0RequestParameter("client_id", m_clientId.toUtf8()));
    parameters.append(O0RequestParameter("client_secret", m_clientSecret.toUtf8()));
    parameters.append(O0RequestParameter("scope", m_scope.toUtf8()));
    parameters.append(O0RequestParameter("code", code().toUtf8()));
    parameters.append(O0RequestParameter("redirect_uri", m_redirectUri.toUtf8()));
    // The verifier is sent only if this login has one.
    if (!m_codeVerifier.isEmpty())
        parameters.append(O0RequestParameter("code_verifier", m_codeVerifier.toUtf8()));
    // Must come after the verifier has been copied into the form, since this call ends the pending
    // login and its verifier with it.
    forgetPendingLogin();
    postTokenForm(m_tokenUrl, parameters);
}

// sender() names the reply only while this slot runs from the reply's signal, so it is taken here
// and passed on. A direct call would pass null.
void O2Facebook::onTokenReplyFinished()
{
    takeWholeTokenReply(qobject_cast<QNetworkReply *>(sender()),
                        "O2Facebook::onTokenReplyFinished:");
}

// ---- Google Fusion Tables ----

O2Gft::O2Gft(QObject *parent) : O2Google(parent)
{
    // The endpoints come from the O2Google constructor; only the scope is added.
    setScope(QStringLiteral("https://www.googleapis.com/auth/fusiontables"));
}

// ---- Microsoft account ----

O2Skydrive::O2Skydrive(QObject *parent) : O2(parent)
{
    setRequestUrl(at(kMicrosoftSignIn, "/oauth20_authorize.srf"));
    setTokenUrl(at(kMicrosoftSignIn, "/oauth20_token.srf"));
    setRefreshTokenUrl(at(kMicrosoftSignIn, "/oauth20_token.srf"));
}

// Starts a fresh login, or does nothing, not even emit a signal, when the client is already
// linked. The result comes later through redirected().
void O2Skydrive::link()
{
    if (linked())
        return;
    // The values of an earlier login are cleared before the browser opens, so an abandoned login
    // leaves no old tokens behind.
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setRefreshToken(QString());
    setExtraTokens(QVariantMap());
    setExpires(0);
    // Set again at each login, replacing an earlier value. The same address must go into the token
    // request, which redirected() takes from this member.
    m_redirectUri = at(kMicrosoftSignIn, "/oauth20_desktop.srf");
    QUrlQuery query;
    // Any flow other than the authorization code asks for the token directly; redirected() makes
    // the same distinction, so the flow must not change between the two calls.
    query.addQueryItem(QStringLiteral("response_type"), m_grantFlow == GrantFlowAuthorizationCode
                                                            ? QStringLiteral("code")
                                                            : QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("client_id"), m_clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri);
    query.addQueryItem(QStringLiteral("scope"), m_scope);
    QUrl url(m_requestUrl);
    // setQuery replaces a query the request address already has; only the four items above are
    // sent.
    url.setQuery(query);
    emit openBrowser(url);
}

// Takes the address the browser ended on. In the authorization-code flow the code is read from the
// query and posted to the token endpoint; in the other flows the tokens are read from the fragment
// and the login ends here, without a further request.
void O2Skydrive::redirected(const QUrl &url)
{
    emit closeBrowser();
    if (m_grantFlow != GrantFlowAuthorizationCode) {
        QString token;
        QString refresh;
        qint64 lifetime = 0;
        // The tokens stand after the '#': an address ending in "#access_token=abc&expires_in=3600"
        // gives the token "abc" and a lifetime of 3600. Without a '#' there is one part, the token
        // stays empty and the login fails.
        const QStringList parts = url.toString().split(QLatin1Char('#'));
        if (parts.size() >= 2) {
            for (const QString &item : parts.at(1).split(QLatin1Char('&'))) {
                // Only the first '=' separates key and value, so a value may itself contain '='.
                // Items without one are skipped.
                const int eq = item.indexOf(QLatin1Char('='));
                if (eq < 0)
                    continue;
                const QString key = item.left(eq);
                const QString value = item.mid(eq + 1);
                if (key == QLatin1String("access_token")) {
                    token = value;
                } else if (key == QLatin1String("expires_in")) {
                    bool ok = false;
                    lifetime = value.toInt(&ok);
                    if (!ok)
                        lifetime = 0;
                } else if (key == QLatin1String("refresh_token")) {
                    refresh = value;
                }
            }
        }
        setToken(token);
        setRefreshToken(refresh);
        // The lifetime is relative, the stored expiry absolute: 3600 received at second 1000 is
        // kept as 4600. A missing or unreadable lifetime counts as 0, which makes the expiry the
        // present moment.
        setExpires(now() + lifetime);
        // The access token alone decides success; a missing refresh token or lifetime does not
        // fail the login.
        if (token.isEmpty()) {
            emit linkingFailed();
        } else {
            setLinked(true);
            emit linkingSucceeded();
        }
        return;
    }
    const QString received = QUrlQuery(url).queryItemValue(QStringLiteral("code"));
    if (received.isEmpty()) {
        emit linkingFailed();
        return;
    }
    setCode(received);
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("code"), code());
    parameters.insert(QStringLiteral("client_id"), m_clientId);
    parameters.insert(QStringLiteral("client_secret"), m_clientSecret);
    parameters.insert(QStringLiteral("redirect_uri"), m_redirectUri);
    parameters.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    QNetworkRequest request(m_tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_manager->post(request, buildRequestBody(parameters));
    // Guards the request with the default limit of 60 seconds; on expiry the time-out reaches
    // onTokenReplyError through the reply's own error signal.
    m_timedReplies.add(reply);
    connect(reply, &QNetworkReply::finished, this, &O2Skydrive::onTokenReplyFinished,
            Qt::QueuedConnection);
    connect(reply, &QNetworkReply::errorOccurred, this, &O2Skydrive::onTokenReplyError,
            Qt::QueuedConnection);
}

O2Outlook::O2Outlook(QObject *parent) : O2Skydrive(parent)
{
    setRequestUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/authorize"));
    setTokenUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/token"));
    setRefreshTokenUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/token"));
    // link() sets the same value, but redirectUrl() must already answer before the first login.
    m_redirectUri = at(kMicrosoftSignIn, "/oauth20_desktop.srf");
}

// Shares its endpoints with O2Outlook, but derives from O2 directly and so uses the base login and
// redirect handling instead of redirected().
O2Msgraph::O2Msgraph(QObject *parent) : O2(parent)
{
    setRequestUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/authorize"));
    setTokenUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/token"));
    setRefreshTokenUrl(at(kMicrosoftIdentity, "/common/oauth2/v2.0/token"));
}

// ---- Spotify ----

const QString O2Spotify::Scope::PLAYLIST_READ_PRIVATE = QStringLiteral("playlist-read-private");
const QString O2Spotify::Scope::PLAYLIST_READ_COLLABORATIVE =
    QStringLiteral("playlist-read-collaborative");
const QString O2Spotify::Scope::PLAYLIST_MODIFY_PUBLIC = QStringLiteral("playlist-modify-public");
const QString O2Spotify::Scope::PLAYLIST_MODIFY_PRIVATE = QStringLiteral("playlist-modify-private");
const QString O2Spotify::Scope::STREAMING = QStringLiteral("streaming");
const QString O2Spotify::Scope::USER_FOLLOW_MODIFY = QStringLiteral("user-follow-modify");
const QString O2Spotify::Scope::USER_FOLLOW_READ = QStringLiteral("user-follow-read");
const QString O2Spotify::Scope::USER_LIBRARY_READ = QStringLiteral("user-library-read");
const QString O2Spotify::Scope::USER_LIBRARY_MODIFY = QStringLiteral("user-library-modify");
const QString O2Spotify::Scope::USER_READ_PRIVATE = QStringLiteral("user-read-private");
const QString O2Spotify::Scope::USER_READ_BIRTHDATE = QStringLiteral("user-read-birthdate");
const QString O2Spotify::Scope::USER_READ_EMAIL = QStringLiteral("user-read-email");
const QString O2Spotify::Scope::USER_TOP_READ = QStringLiteral("user-top-read");

// Lists the constants above by hand: a new scope must be added here too, or callers asking for the
// full list will not get it.
QStringList O2Spotify::Scope::allScopesList()
{
    return {PLAYLIST_READ_PRIVATE,
            PLAYLIST_READ_COLLABORATIVE,
            PLAYLIST_MODIFY_PUBLIC,
            PLAYLIST_MODIFY_PRIVATE,
            STREAMING,
            USER_FOLLOW_MODIFY,
            USER_FOLLOW_READ,
            USER_LIBRARY_READ,
            USER_LIBRARY_MODIFY,
            USER_READ_PRIVATE,
            USER_READ_BIRTHDATE,
            USER_READ_EMAIL,
            USER_TOP_READ};
}

O2Spotify::O2Spotify(QObject *parent) : O2(parent)
{
    setRequestUrl(at("https://accounts.spotify.com", "/authorize"));
    setTokenUrl(at("https://accounts.spotify.com", "/api/token"));
    setRefreshTokenUrl(at("https://accounts.spotify.com", "/api/token"));
}

// ---- Google device ----

O2GoogleDevice::O2GoogleDevice(QObject *parent) : O2(parent)
{
    setRequestUrl(at("https://oauth2.googleapis.com", "/device/code"));
    setTokenUrl(at("https://oauth2.googleapis.com", "/token"));
    setRefreshTokenUrl(at("https://oauth2.googleapis.com", "/token"));
    // Selects the device flow, in which the request address hands out a device code instead of
    // showing a login page.
    setGrantFlow(GrantFlowDevice);
    setGrantType(QStringLiteral("http://oauth.net/grant_type/device/1.0"));
}

// ---- Uber ----

O2Uber::O2Uber(QObject *parent) : O2(parent)
{
    setRequestUrl(at("https://login.uber.com", "/oauth/v2/authorize"));
    setTokenUrl(at("https://login.uber.com", "/oauth/v2/token"));
}

// Same course as the Facebook exchange, except that this form also names the grant type.
void O2Uber::onVerificationReceived(QMap<QString, QString> params)
{
    emit closeBrowser();
    if (!acceptRedirect(params, "O2Uber::onVerificationReceived:"))
        return;
    setCode(params.value(QStringLiteral("code")));
    QList<O0RequestParameter> parameters;
    parameters.append(O0RequestParameter("client_id", m_clientId.toUtf8()));
    parameters.append(O0RequestParameter("client_secret", m_clientSecret.toUtf8()));
    parameters.append(O0RequestParameter("grant_type", "authorization_code"));
    parameters.append(O0RequestParameter("redirect_uri", m_redirectUri.toUtf8()));
    parameters.append(O0RequestParameter("code", code().toUtf8()));
    parameters.append(O0RequestParameter("scope", m_scope.toUtf8()));
    if (!m_codeVerifier.isEmpty())
        parameters.append(O0RequestParameter("code_verifier", m_codeVerifier.toUtf8()));
    // Only after the verifier has been read, as the pending login is dropped here.
    forgetPendingLogin();
    postTokenForm(m_tokenUrl, parameters);
}

void O2Uber::onTokenReplyFinished()
{
    takeWholeTokenReply(qobject_cast<QNetworkReply *>(sender()), "O2Uber::onTokenReplyFinished:");
}
