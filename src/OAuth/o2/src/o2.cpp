/*
 * Runs four OAuth 2.0 login flows and the token refresh. link() clears the old login and starts
 * the chosen flow: the two browser flows go on in onVerificationReceived() when the redirect
 * arrives, the password flow posts to the token URL, and the device flow polls until the user has
 * agreed. A login reports through linkingSucceeded or linkingFailed, a refresh through
 * refreshFinished. The state and code verifier belong to one pending login and are wiped once it
 * is answered or fails, while refresh token, expiry and code live in the store.
 */
#include "o2.h"

#include "o2pollserver.h"
#include "o2replyserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace {
// valueToKey() returns null for a number that has no enumerator, hence the fallback text for the
// log.
const char *errorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? name : "UnknownNetworkError";
}

// The URL-safe alphabet without '=' padding, as PKCE requires. A 32-byte hash becomes 43
// characters and 48 random bytes become 64.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A refresh refused by the server (the grant is no longer valid), as opposed to
// a transient failure (time-out, no network, a server error).
bool isRefusal(QNetworkReply *reply, QNetworkReply::NetworkError error)
{
    // Without a reply the call came from refresh() itself, which gave up before sending anything.
    // It passes AuthenticationRequiredError, and that counts as a refusal.
    if (!reply)
        return error == QNetworkReply::AuthenticationRequiredError;
    // If no HTTP answer arrived the attribute is empty and reads as 0, which is no refusal. So a
    // 400 or 401 ends the login, while a 503 or a lost connection does not.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 400 || status == 401 || status == 403;
}
} // namespace

// Malformed text and valid JSON that is not an object, such as an array, both give an empty map.
// Callers therefore need no separate error path: they test for the key they require.
QVariantMap parseJsonResponse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "parseTokenResponse: Failed to parse token response due to err:"
                   << error.errorString();
        return QVariantMap();
    }
    if (!document.isObject()) {
        qWarning() << "parseTokenResponse: Token response is not an object";
        return QVariantMap();
    }
    return document.object().toVariantMap();
}

// A manager passed in stays the caller's and has to outlive this object; one created here is a
// child and goes with it. The %1 in the redirect policy takes the port number.
O2::O2(QObject *parent, QNetworkAccessManager *manager, O0AbstractStore *store)
    : O0BaseAuth(parent, store), m_localhostPolicy(QStringLiteral("http://127.0.0.1:%1/")),
      m_manager(manager ? manager : new QNetworkAccessManager(this))
{
    // The reply signals are connected as queued, so the error code is stored in an event until the
    // slot runs, and Qt must know its type to do that.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

O2::~O2() = default;

// Seconds since the epoch. Expiry times are stored as absolute values on this clock, not as the
// durations servers send.
qint64 O2::now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000;
}

// The S256 challenge: SHA-256 over the verifier's characters, not over the random bytes behind it.
// The server repeats this on the verifier it gets in the exchange, so both must use the same text.
QString O2::pkceChallenge(const QString &verifier)
{
    return QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// Like the setters below, this signals on every call, even if the value is unchanged, so a handler
// must not set the same property again.
void O2::setGrantFlow(GrantFlow value)
{
    m_grantFlow = value;
    emit grantFlowChanged();
}

void O2::setUsername(const QString &value)
{
    m_username = value;
    emit usernameChanged();
}

void O2::setPassword(const QString &value)
{
    m_password = value;
    emit passwordChanged();
}

void O2::setScope(const QString &value)
{
    m_scope = value;
    emit scopeChanged();
}

void O2::setRequestUrl(const QString &value)
{
    m_requestUrl = QUrl(value);
    emit requestUrlChanged();
}

void O2::setExtraRequestParams(const QVariantMap &value)
{
    m_extraRequestParams = value;
    emit extraRequestParamsChanged();
}

void O2::setTokenUrl(const QString &value)
{
    m_tokenUrl = QUrl(value);
    emit tokenUrlChanged();
}

void O2::setRefreshTokenUrl(const QString &value)
{
    m_refreshTokenUrl = QUrl(value);
    emit refreshTokenUrlChanged();
}

// A grant type set explicitly wins over the one derived from the flow. The value is not what the
// code exchange sends: that request writes authorization_code itself.
QString O2::grantType()
{
    if (!m_grantType.isEmpty())
        return m_grantType;
    switch (m_grantFlow) {
    case GrantFlowAuthorizationCode:
        return QStringLiteral("code");
    case GrantFlowImplicit:
        return QStringLiteral("token");
    case GrantFlowResourceOwnerPasswordCredentials:
        return QStringLiteral("password");
    case GrantFlowDevice:
        return QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");
    }
    return QString();
}

// Read from the store on each call, with no copy in a member, so a change in the store is seen at
// once.
QString O2::refreshToken()
{
    return store()->value(key("refreshtoken.%1"));
}

void O2::setRefreshToken(const QString &value)
{
    store()->setValue(key("refreshtoken.%1"), value);
}

// 0 stands for no known expiry: it is returned when nothing readable is stored, and link() and
// unlink() write it too.
qint64 O2::expires()
{
    bool ok = false;
    const qint64 value = store()->value(key("expires.%1")).toLongLong(&ok);
    return ok ? value : 0;
}

void O2::setExpires(qint64 value)
{
    store()->setValue(key("expires.%1"), QString::number(value));
}

QString O2::code()
{
    return store()->value(key("code.%1"));
}

void O2::setCode(const QString &value)
{
    store()->setValue(key("code.%1"), value);
}

// Keys and values are encoded before joining, so a '&' or '=' inside a value cannot split a pair:
// "a b&c" becomes "a%20b%26c". The map sends each key once, in sorted order.
QByteArray O2::buildRequestBody(const QMap<QString, QString> &parameters)
{
    QList<QByteArray> pairs;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        pairs.append(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value()));
    return pairs.join('&');
}

// Wiping the state also closes the door: acceptRedirect() refuses any answer while it is empty, so
// a redirect that arrives twice is accepted only once.
void O2::forgetPendingLogin()
{
    m_state.clear();
    m_codeVerifier.clear();
}

// Gate for the browser flows. On false it has already wiped the pending login and emitted
// linkingFailed, so the caller just returns and must not report again.
bool O2::acceptRedirect(const QMap<QString, QString> &response, const char *who)
{
    if (response.contains(QStringLiteral("error"))) {
        // Only the error itself is logged: the parameters may carry a code.
        qWarning() << who << "Verification failed:" << response.value(QStringLiteral("error"));
        forgetPendingLogin();
        emit linkingFailed();
        return false;
    }
    // The test for an empty state is needed on its own. With no login pending, an answer without a
    // state parameter would compare empty with empty and pass.
    if (m_state.isEmpty() || response.value(QStringLiteral("state")) != m_state) {
        qWarning() << who << "the answer does not belong to the login under way (state mismatch)";
        forgetPendingLogin();
        emit linkingFailed();
        return false;
    }
    return true;
}

void O2::link()
{
    // Created on the first login and reused by later ones, so the signals are connected only once.
    // An external interceptor takes the place of this server.
    if (!m_useExternalWebInterceptor && !m_replyServer) {
        auto *server = new O2ReplyServer(this);
        connect(server, &O2ReplyServer::verificationReceived, this, &O2::onVerificationReceived,
                Qt::DirectConnection);
        connect(server, &O2ReplyServer::serverClosed, this, &O2::serverHasClosed,
                Qt::DirectConnection);
        setReplyServer(server);
    }

    // An existing login is reported as success without contacting the server. To log in as someone
    // else, call unlink() first.
    if (linked()) {
        emit linkingSucceeded();
        return;
    }

    // From here on the old login is gone, even if the new one fails or is abandoned, so tokens of
    // two logins cannot mix.
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setRefreshToken(QString());
    setExtraTokens(QVariantMap());
    setExpires(0);
    forgetPendingLogin();

    if (m_grantFlow == GrantFlowAuthorizationCode || m_grantFlow == GrantFlowImplicit) {
        // Dropping the braces and dashes of the UUID text leaves 32 hexadecimal digits, which need
        // no escaping in a URL.
        m_state = QUuid::createUuid().toString().remove(
            QRegularExpression(QStringLiteral("[^a-zA-Z0-9]")));
        if (m_useExternalWebInterceptor) {
            // Nothing listens here, so the configured port is used as it stands. The redirect's
            // parameters have to reach onVerificationReceived() from outside.
            m_redirectUri = m_localhostPolicy.arg(m_localPort);
        } else {
            if (!startRedirectListener()) {
                qWarning() << "O2::link: Reply server failed to start listening on port"
                           << m_localPort;
                forgetPendingLogin();
                emit linkingFailed();
                return;
            }
            m_redirectUri = m_localhostPolicy.arg(m_replyServer->serverPort());
            m_replyServer->setUniqueState(m_state);
        }

        // QUrlQuery leaves '+' as it is, so "email profile" goes out as "email+profile", the form
        // encoding of a space. The member itself is changed, so a later login starts from the
        // joined text.
        m_scope.replace(QLatin1Char(' '), QLatin1Char('+'));
        QList<QPair<QString, QString>> items;
        items.append({QStringLiteral("response_type"), m_grantFlow == GrantFlowImplicit
                                                           ? QStringLiteral("token")
                                                           : QStringLiteral("code")});
        items.append({QStringLiteral("client_id"), m_clientId});
        items.append({QStringLiteral("redirect_uri"), m_redirectUri});
        items.append({QStringLiteral("scope"), m_scope});
        items.append({QStringLiteral("state"), m_state});
        items.append({QStringLiteral("access_type"), QStringLiteral("offline")});
        items.append({QStringLiteral("prompt"), QStringLiteral("select_account")});
        if (!m_apiKey.isEmpty())
            items.append({QStringLiteral("api_key"), m_apiKey});
        // These are appended, not merged: a key already in the list, such as "prompt", would be
        // sent twice.
        for (auto it = m_extraRequestParams.constBegin(); it != m_extraRequestParams.constEnd();
             ++it)
            items.append({it.key(), it.value().toString()});
        if (m_grantFlow == GrantFlowAuthorizationCode) {
            // PKCE (RFC 7636): the code is worth nothing without the verifier,
            // which never leaves this process before the exchange.
            QByteArray random(48, '\0');
            // The verifier is a secret, so the bytes come from the operating system's generator
            // rather than a seeded one. The resulting 64 characters lie within the 43 to 128 that
            // PKCE allows.
            for (char &c : random)
                c = char(QRandomGenerator::system()->generate() & 0xFF);
            m_codeVerifier = QString::fromLatin1(base64Url(random));
            items.append({QStringLiteral("code_challenge"), pkceChallenge(m_codeVerifier)});
            items.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
        }
        QUrlQuery query;
        query.setQueryItems(items);
        QUrl url(m_requestUrl);
        // This replaces a query already present in the request URL. Fixed parameters belong in the
        // extra request parameters instead.
        url.setQuery(query);
        emit openBrowser(url);
        return;
    }

    if (m_grantFlow == GrantFlowResourceOwnerPasswordCredentials) {
        QList<O0RequestParameter> parameters;
        parameters.append(O0RequestParameter("client_id", m_clientId.toUtf8()));
        if (!m_clientSecret.isEmpty())
            parameters.append(O0RequestParameter("client_secret", m_clientSecret.toUtf8()));
        parameters.append(O0RequestParameter("username", m_username.toUtf8()));
        parameters.append(O0RequestParameter("password", m_password.toUtf8()));
        parameters.append(O0RequestParameter("grant_type", "password"));
        parameters.append(O0RequestParameter("scope", m_scope.toUtf8()));
        if (!m_apiKey.isEmpty())
            parameters.append(O0RequestParameter("api_key", m_apiKey.toUtf8()));
        for (auto it = m_extraRequestParams.constBegin(); it != m_extraRequestParams.constEnd();
             ++it)
            parameters.append(O0RequestParameter(it.key().toUtf8(), it.value().toByteArray()));
        QNetworkRequest request(m_tokenUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = m_manager->post(request, createQueryParameters(parameters));
        // Qt emits errorOccurred before finished, and queued calls keep that order. The error slot
        // thus still finds the reply alive, before the finished slot hands it over for deletion.
        connect(reply, &QNetworkReply::finished, this, &O2::onTokenReplyFinished,
                Qt::QueuedConnection);
        connect(reply, &QNetworkReply::errorOccurred, this, &O2::onTokenReplyError,
                Qt::QueuedConnection);
        return;
    }

    if (m_grantFlow == GrantFlowDevice) {
        QList<O0RequestParameter> parameters;
        parameters.append(O0RequestParameter("client_id", m_clientId.toUtf8()));
        parameters.append(O0RequestParameter("scope", m_scope.toUtf8()));
        // In the device flow the request URL is the endpoint that issues the device and user
        // codes. The token URL is used only later, for polling.
        QNetworkRequest request(m_requestUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = m_manager->post(request, createQueryParameters(parameters));
        connect(reply, &QNetworkReply::finished, this, &O2::onDeviceAuthReplyFinished,
                Qt::QueuedConnection);
        connect(reply, &QNetworkReply::errorOccurred, this, &O2::onTokenReplyError,
                Qt::QueuedConnection);
    }
}

void O2::unlink()
{
    // Forgetting the tokens is no login: nothing reports success here, the
    // linked state's change is the signal.
    forgetPendingLogin();
    setLinked(false);
    setToken(QString());
    setRefreshToken(QString());
    setExpires(0);
    setExtraTokens(QVariantMap());
}

// Takes the answers of both the reply server and the device poller. Only the browser flows sent a
// state, so only they go through acceptRedirect(); a device answer is checked for an error alone.
void O2::onVerificationReceived(QMap<QString, QString> response)
{
    emit closeBrowser();
    if (m_grantFlow == GrantFlowAuthorizationCode || m_grantFlow == GrantFlowImplicit) {
        if (!acceptRedirect(response, "O2::onVerificationReceived:"))
            return;
    } else if (response.contains(QStringLiteral("error"))) {
        qWarning() << "O2::onVerificationReceived: Verification failed:"
                   << response.value(QStringLiteral("error"));
        emit linkingFailed();
        return;
    }

    if (m_grantFlow == GrantFlowAuthorizationCode) {
        setCode(response.value(QStringLiteral("code")));
        QString url = m_tokenUrl.toString();
        if (!m_apiKey.isEmpty())
            url += QStringLiteral("?api_key=") + m_apiKey;
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("Accept", "application/json");
        QMap<QString, QString> parameters;
        parameters.insert(QStringLiteral("code"), code());
        parameters.insert(QStringLiteral("client_id"), m_clientId);
        parameters.insert(QStringLiteral("client_secret"), m_clientSecret);
        parameters.insert(QStringLiteral("redirect_uri"), m_redirectUri);
        parameters.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        if (!m_codeVerifier.isEmpty())
            parameters.insert(QStringLiteral("code_verifier"), m_codeVerifier);
        // Placed between copying the verifier into the parameters and sending: earlier, the
        // exchange would lack it; later, the same redirect could still be matched while the
        // request runs.
        forgetPendingLogin();
        QNetworkReply *reply = m_manager->post(request, buildRequestBody(parameters));
        m_timedReplies.add(reply);
        connect(reply, &QNetworkReply::finished, this, &O2::onTokenReplyFinished,
                Qt::QueuedConnection);
        connect(reply, &QNetworkReply::errorOccurred, this, &O2::onTokenReplyError,
                Qt::QueuedConnection);
        return;
    }

    if (m_grantFlow == GrantFlowImplicit || m_grantFlow == GrantFlowDevice) {
        forgetPendingLogin();
        const QString accessToken = response.value(QStringLiteral("access_token"));
        if (accessToken.isEmpty()) {
            qWarning() << "O2::onVerificationReceived: Access token missing from response for "
                          "implicit or device flow";
            emit linkingFailed();
            return;
        }
        setToken(accessToken);
        bool ok = false;
        const qint64 expiresIn = response.value(QStringLiteral("expires_in")).toLongLong(&ok);
        // Turns a duration into a point in time: 3600 received at 1000000 is stored as 1003600.
        // Without a readable number the 0 written by link() stays.
        if (ok)
            setExpires(now() + expiresIn);
        if (response.contains(QStringLiteral("refresh_token")))
            setRefreshToken(response.value(QStringLiteral("refresh_token")));
        setLinked(true);
        emit linkingSucceeded();
        return;
    }

    setToken(response.value(QStringLiteral("access_token")));
    setRefreshToken(response.value(QStringLiteral("refresh_token")));
}

// Ends the code exchange, the password login and postTokenForm(). It also runs after a failed
// request, but then only disposes of the reply, since onTokenReplyError() has reported the
// failure.
void O2::onTokenReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError && !O2Reply::isTimedOut(reply)) {
        QVariantMap tokens = parseJsonResponse(reply->readAll());
        // take() removes each field as it is read, so only the rest ends up as extra tokens: from
        // access_token, expires_in and scope, just scope remains.
        const QString accessToken = tokens.take(QStringLiteral("access_token")).toString();
        if (!accessToken.isEmpty()) {
            setToken(accessToken);
            bool ok = false;
            const qint64 expiresIn = tokens.take(QStringLiteral("expires_in")).toLongLong(&ok);
            if (ok)
                setExpires(now() + expiresIn);
            // A reply without a refresh token keeps the one stored.
            const QString refresh = tokens.take(QStringLiteral("refresh_token")).toString();
            if (!refresh.isEmpty())
                setRefreshToken(refresh);
            setExtraTokens(tokens);
            m_timedReplies.remove(reply);
            // Set after the tokens and expiry are stored, so whoever reacts to the linked state
            // finds them complete.
            setLinked(true);
            emit linkingSucceeded();
        } else {
            qWarning() << "O2::onTokenReplyFinished: Access token missing from response";
            m_timedReplies.remove(reply);
            emit linkingFailed();
        }
    }
    reply->deleteLater();
}

void O2::onTokenReplyError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply) {
        // After a time-out the reply is ended; its cancellation is not news.
        if (O2Reply::isTimedOut(reply) && error != QNetworkReply::TimeoutError)
            return;
        qWarning() << "O2::onTokenReplyError: " << errorName(error) << ": " << reply->errorString();
        m_timedReplies.remove(reply);
    }
    // A failed login request leaves no access or refresh token behind. This differs from
    // onRefreshError(), which keeps them unless the server refused.
    setToken(QString());
    setRefreshToken(QString());
    emit linkingFailed();
}

void O2::refresh()
{
    const QString stored = refreshToken();
    // A refresh that cannot be sent is treated as refused: onRefreshError() gets no reply, unlinks
    // and emits refreshFinished before this method returns. Callers must therefore connect to the
    // signal first. A missing refresh URL takes the same way.
    if (stored.isEmpty()) {
        qWarning() << "O2::refresh: No refresh token";
        onRefreshError(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    if (m_refreshTokenUrl.isEmpty()) {
        qWarning() << "O2::refresh: Refresh token URL not set";
        onRefreshError(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    QNetworkRequest request(m_refreshTokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("client_id"), m_clientId);
    parameters.insert(QStringLiteral("client_secret"), m_clientSecret);
    parameters.insert(QStringLiteral("refresh_token"), stored);
    parameters.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    QNetworkReply *reply = m_manager->post(request, buildRequestBody(parameters));
    m_timedReplies.add(reply);
    connect(reply, &QNetworkReply::finished, this, &O2::onRefreshFinished, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::errorOccurred, this, &O2::onRefreshError, Qt::QueuedConnection);
}

void O2::onRefreshFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError && !O2Reply::isTimedOut(reply)) {
        const QVariantMap tokens = parseJsonResponse(reply->readAll());
        m_timedReplies.remove(reply);
        const QString accessToken = tokens.value(QStringLiteral("access_token")).toString();
        if (accessToken.isEmpty()) {
            // Keep what is stored: an answer without a token is no refusal.
            qWarning() << "O2::onRefreshFinished: Access token missing from response";
            emit refreshFinished(QNetworkReply::UnknownContentError);
        } else {
            setToken(accessToken);
            setExpires(now() + tokens.value(QStringLiteral("expires_in")).toLongLong());
            const QString refresh = tokens.value(QStringLiteral("refresh_token")).toString();
            if (!refresh.isEmpty())
                setRefreshToken(refresh);
            setLinked(true);
            // The new tokens are stored by now. A renewed token counts as a login for those who
            // wait for linkingSucceeded, and refreshFinished follows for the caller of refresh().
            emit linkingSucceeded();
            emit refreshFinished(QNetworkReply::NoError);
        }
    }
    reply->deleteLater();
}

void O2::onRefreshError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply && O2Reply::isTimedOut(reply) && error != QNetworkReply::TimeoutError)
        return;
    qWarning() << "O2::onRefreshError: " << errorName(error);
    // Only a refusal by the server ends the login; a time-out or a network
    // failure keeps the tokens for the next try.
    if (isRefusal(reply, error))
        unlink();
    if (reply)
        m_timedReplies.remove(reply);
    // Comes after a possible unlink(), so a listener already sees whether the login survived: gone
    // after a 401, kept after a lost connection.
    emit refreshFinished(error);
}

// Connected to both the reply server and the poller. When parameters were found,
// onVerificationReceived() deals with the outcome, so only a close without them is reported as a
// failure here.
void O2::serverHasClosed(bool paramsfound)
{
    if (!paramsfound) {
        forgetPendingLogin();
        emit linkingFailed();
    }
    setPollServer(nullptr);
}

void O2::onDeviceAuthReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        QVariantMap params = parseJsonResponse(reply->readAll());
        // Some providers call the field verification_url instead of the standard verification_uri;
        // either will do, and the standard one is preferred below. The expiry is mandatory, the
        // polling interval is not.
        const bool hasUri = params.contains(QStringLiteral("verification_uri")) ||
                            params.contains(QStringLiteral("verification_url"));
        if (!params.contains(QStringLiteral("device_code")) ||
            !params.contains(QStringLiteral("user_code")) || !hasUri ||
            !params.contains(QStringLiteral("expires_in"))) {
            qWarning() << "O2::onDeviceAuthReplyFinished: Mandatory parameters missing from "
                          "response";
            emit linkingFailed();
        } else {
            const QString userCode = params.take(QStringLiteral("user_code")).toString();
            QUrl uri = params.take(QStringLiteral("verification_uri")).toUrl();
            if (uri.isEmpty())
                uri = params.take(QStringLiteral("verification_url")).toUrl();
            if (params.contains(QStringLiteral("verification_uri_complete")))
                emit openBrowser(params.take(QStringLiteral("verification_uri_complete")).toUrl());
            // Shown even if a browser was opened with the complete address, because the user may
            // prefer to enter the code on another device.
            emit showVerificationUriAndCode(uri, userCode);
            // Only the fields meant for the user were taken out, so the map still holds the device
            // code, the expiry and any interval for the poller.
            startPollServer(params);
        }
    }
    reply->deleteLater();
}

void O2::startPollServer(const QVariantMap &params)
{
    bool ok = false;
    // The number of seconds the device code is valid, which is handed to the poller as its limit.
    // Text that is no number ends the login here, before a poller exists.
    const int expiresIn = params.value(QStringLiteral("expires_in")).toInt(&ok);
    if (!ok) {
        qWarning() << "O2::startPollServer: No expired_in parameter";
        emit linkingFailed();
        return;
    }
    QNetworkRequest request(m_tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QList<O0RequestParameter> parameters;
    parameters.append(O0RequestParameter("client_id", m_clientId.toUtf8()));
    if (!m_clientSecret.isEmpty())
        parameters.append(O0RequestParameter("client_secret", m_clientSecret.toUtf8()));
    // RFC 8628 names the parameter "device_code".
    parameters.append(O0RequestParameter(
        "device_code", params.value(QStringLiteral("device_code")).toString().toUtf8()));
    parameters.append(O0RequestParameter(
        "grant_type", m_grantType.isEmpty()
                          ? QByteArray("urn:ietf:params:oauth:grant-type:device_code")
                          : m_grantType.toUtf8()));
    auto *poller =
        new O2PollServer(m_manager, request, createQueryParameters(parameters), expiresIn, this);
    // The interval is optional; without a readable one the poller keeps its own.
    const int interval = params.value(QStringLiteral("interval")).toInt(&ok);
    if (ok)
        poller->setInterval(interval);
    // Connected before polling starts, so no answer can be missed. A token obtained this way
    // enters onVerificationReceived() like that of the implicit flow.
    connect(poller, &O2PollServer::verificationReceived, this, &O2::onVerificationReceived);
    connect(poller, &O2PollServer::serverClosed, this, &O2::serverHasClosed);
    setPollServer(poller);
    poller->startPolling();
}

// Sends a token request whose parameters the caller has put together. It returns at once, and the
// result arrives through the same two slots as the code exchange.
void O2::postTokenForm(const QUrl &url, const QList<O0RequestParameter> &parameters)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_manager->post(request, createQueryParameters(parameters));
    m_timedReplies.add(reply);
    connect(reply, &QNetworkReply::finished, this, &O2::onTokenReplyFinished, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::errorOccurred, this, &O2::onTokenReplyError,
            Qt::QueuedConnection);
}

// Unlike onTokenReplyFinished(), this takes the reply as the complete new state: a missing refresh
// token replaces the stored one with an empty value, and the extra tokens keep all fields,
// including the access token. A failed request is logged without a signal.
void O2::takeWholeTokenReply(QNetworkReply *reply, const char *who)
{
    if (!reply)
        return;
    // Deletion waits for the event loop, so asking for it first covers every return below while
    // the reply can still be read.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || O2Reply::isTimedOut(reply)) {
        qWarning() << who << reply->errorString();
        return;
    }
    const QVariantMap tokens = parseJsonResponse(reply->readAll());
    m_timedReplies.remove(reply);
    const QString accessToken = tokens.value(QStringLiteral("access_token")).toString();
    if (accessToken.isEmpty()) {
        qWarning() << who << "Access token missing from response";
        emit linkingFailed();
        return;
    }
    setToken(accessToken);
    bool ok = false;
    const qint64 expiresIn = tokens.value(QStringLiteral("expires_in")).toLongLong(&ok);
    // A missing, zero or negative duration is stored as 0, meaning no known expiry, rather than as
    // a moment that has already passed.
    setExpires(ok && expiresIn > 0 ? now() + expiresIn : 0);
    setRefreshToken(tokens.value(QStringLiteral("refresh_token")).toString());
    setExtraTokens(tokens);
    setLinked(true);
    emit linkingSucceeded();
}
