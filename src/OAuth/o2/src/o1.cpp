/*
 * Runs the browser login of OAuth 1.0a and builds the signatures it needs. link() posts for a
 * request token, onTokenRequestFinished() keeps it and asks for the browser,
 * onVerificationReceived() checks the redirect against it, and exchangeToken() trades it for the
 * access token that onTokenExchangeFinished() stores. These steps share m_requestToken,
 * m_requestTokenSecret, m_verifier and the stored token pair, so they depend on running in that
 * order. The static functions turn parameters, address and operation into base string, signature
 * and header without touching that state.
 */
#include "o1.h"

#include "o2replyserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <algorithm>

namespace {
// Leaves only letters, digits, "-", ".", "_" and "~" unescaped, as OAuth signing demands. A blank
// becomes "%20", not "+", and the UTF-8 bytes C3 A9 become "%C3%A9".
QByteArray enc(const QByteArray &bytes)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(bytes));
}

// The verb that opens the base string. An operation outside these four gives an empty text.
QByteArray methodText(QNetworkAccessManager::Operation op)
{
    switch (op) {
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return QByteArray();
    }
}

// Compares bytes as unsigned: where char is signed, 0xC3 would otherwise sort before "A". A prefix
// comes first, so "a" is less than "a1".
bool lessBytes(const QByteArray &a, const QByteArray &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return quint8(x) < quint8(y); });
}
} // namespace

// A manager created here is owned by this object; one passed in is not reparented.
O1::O1(QObject *parent, QNetworkAccessManager *manager, O0AbstractStore *store)
    : O0BaseAuth(parent, store), m_manager(manager ? manager : new QNetworkAccessManager(this))
{
    // Lets the error enum travel as a signal argument through queued connections too.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

// Takes any text; canSign() judges it when a request is about to be signed.
void O1::setSignatureMethod(const QString &value)
{
    m_signatureMethod = value;
    emit signatureMethodChanged();
}

void O1::setRequestTokenUrl(const QUrl &value)
{
    m_requestTokenUrl = value;
    emit requestTokenUrlChanged();
}

void O1::setAuthorizeUrl(const QUrl &value)
{
    m_authorizeUrl = value;
    emit authorizeUrlChanged();
}

void O1::setAccessTokenUrl(const QUrl &value)
{
    m_accessTokenUrl = value;
    emit accessTokenUrlChanged();
}

// Orders by name, then by value, in byte order: a=2, a=1, B=3 becomes B=3, a=1, a=2, because "B"
// is 0x42 and "a" is 0x61. getRequestBase() passes names and values that are already encoded,
// since encoding can change the order.
void O1::sortParameters(QList<O0RequestParameter> &parameters)
{
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const O0RequestParameter &a, const O0RequestParameter &b) {
                         if (a.name != b.name)
                             return lessBytes(a.name, b.name);
                         return lessBytes(a.value, b.value);
                     });
}

// Encodes the joined text as a whole, so a "=" or "&" in it comes out as "%3D" or "%26".
QByteArray O1::encodeHeaders(const QList<O0RequestParameter> &headers)
{
    return QUrl::toPercentEncoding(QString::fromLatin1(createQueryParameters(headers)));
}

QByteArray O1::baseStringUri(const QUrl &url)
{
    // Scheme and host in lower case, the port only when it is not the scheme's
    // default, the path as it is sent (encoded), no query and no fragment.
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    // A port is dropped only with its own scheme: http on 443 keeps it. Port -1 means "none given"
    // to QUrl.
    const QString scheme = base.scheme().toLower();
    if ((scheme == QLatin1String("http") && base.port() == 80) ||
        (scheme == QLatin1String("https") && base.port() == 443))
        base.setPort(-1);
    if (base.path().isEmpty())
        base.setPath(QStringLiteral("/"));
    return base.toString(QUrl::FullyEncoded).toUtf8();
}

// "a=1&b&c=x%3Dy+z" gives a with "1", b with an empty value and c with "x=y z". Repeated names are
// all kept, since each one is signed.
QList<O0RequestParameter> O1::queryParameters(const QUrl &url)
{
    // The query read as a form: "+" stands for a blank, then percent-decoding.
    QList<O0RequestParameter> parameters;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (query.isEmpty())
        return parameters;
    // The plus signs must go first: after decoding, a real plus sent as "%2B" could not be told
    // from one that means a blank.
    const auto decode = [](QByteArray part) {
        return QByteArray::fromPercentEncoding(part.replace('+', ' '));
    };
    for (const QByteArray &item : query.split('&')) {
        if (item.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c".
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            parameters.append(O0RequestParameter(decode(item), QByteArray()));
        else
            parameters.append(
                O0RequestParameter(decode(item.left(equals)), decode(item.mid(equals + 1))));
    }
    return parameters;
}

QByteArray O1::getRequestBase(const QList<O0RequestParameter> &oauthParams,
                              const QList<O0RequestParameter> &otherParams, const QUrl &url,
                              QNetworkAccessManager::Operation op)
{
    // The query of the request's address is part of what is signed. Names and
    // values are encoded first and the encoded pairs sorted.
    QList<O0RequestParameter> all;
    for (const O0RequestParameter &p : oauthParams + otherParams + queryParameters(url))
        all.append(O0RequestParameter(enc(p.name), enc(p.value)));
    sortParameters(all);
    QList<QByteArray> pairs;
    pairs.reserve(all.size());
    for (const O0RequestParameter &p : all)
        pairs.append(p.name + '=' + p.value);
    return methodText(op) + '&' + enc(baseStringUri(url)) + '&' + enc(pairs.join('&'));
}

// Computes HMAC-SHA256 whatever signature method a client has set. The parameters must not yet
// hold oauth_signature, or it would be signed too. The 32-byte digest gives 44 Base64 characters.
QByteArray O1::sign(const QList<O0RequestParameter> &oauthParams,
                    const QList<O0RequestParameter> &otherParams, const QUrl &url,
                    QNetworkAccessManager::Operation op, const QString &consumerSecret,
                    const QString &tokenSecret)
{
    // The "&" stays even with an empty token secret: "abc" and "" make the key "abc&". Encoding
    // the secrets keeps an "&" inside one from looking like the separator.
    const QByteArray key = enc(consumerSecret.toUtf8()) + '&' + enc(tokenSecret.toUtf8());
    return QMessageAuthenticationCode::hash(getRequestBase(oauthParams, otherParams, url, op), key,
                                            QCryptographicHash::Sha256)
        .toBase64();
}

// Sorts a copy, so the caller's list keeps its order. Values are encoded before they are quoted,
// so a quote or comma inside one cannot end its entry; names are written as they are. The result
// looks like: OAuth oauth_nonce="12",oauth_version="1.0".
QByteArray O1::buildAuthorizationHeader(const QList<O0RequestParameter> &oauthParams)
{
    QList<O0RequestParameter> sorted = oauthParams;
    sortParameters(sorted);
    QList<QByteArray> entries;
    for (const O0RequestParameter &p : sorted)
        entries.append(p.name + "=\"" + enc(p.value) + '"');
    return "OAuth " + entries.join(',');
}

// Seconds followed by a random 32-bit number, both in decimal, so two requests within one second
// still differ except by a rare chance.
QByteArray O1::nonce()
{
    return QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
           QByteArray::number(QRandomGenerator::system()->generate());
}

QString O1::timestamp() const
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString O1::callbackWithPort() const
{
    const quint16 port =
        m_replyServer && m_replyServer->isListening() ? m_replyServer->serverPort() : m_localPort;
    return m_callbackUrl.arg(port);
}

// Keeps items with exactly one "=": "a=1&b&c=2=3" yields only a, while "a=" yields an empty value.
// A repeated name keeps its last value, and unlike in queryParameters() a "+" stays a plus.
QMap<QString, QString> O1::parseResponse(const QByteArray &response)
{
    QMap<QString, QString> map;
    for (const QByteArray &item : response.split('&')) {
        const QList<QByteArray> pieces = item.split('=');
        if (pieces.size() == 2)
            map.insert(QUrl::fromPercentEncoding(pieces.at(0)),
                       QUrl::fromPercentEncoding(pieces.at(1)));
    }
    return map;
}

// Expects the list with its signature already appended. An Authorization header set earlier is
// replaced; without a user agent of its own the request keeps Qt's default.
void O1::decorateRequest(QNetworkRequest &request, const QList<O0RequestParameter> &oauthParams)
{
    request.setRawHeader("Authorization", buildAuthorizationHeader(oauthParams));
    if (!m_userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
}

// The method names are compared exactly, so "hmac-sha256" counts as unknown.
bool O1::canSign(const QUrl &url) const
{
    if (m_signatureMethod == QLatin1String("HMAC-SHA256"))
        return true;
    if (m_signatureMethod == QLatin1String("PLAINTEXT")) {
        // The secrets themselves are the signature: never over plain HTTP.
        if (url.scheme() == QLatin1String("https"))
            return true;
        qWarning() << "O1: PLAINTEXT signatures are sent over https only";
        return false;
    }
    qWarning() << "O1: unknown signature method" << m_signatureMethod;
    return false;
}

QByteArray O1::generateSignature(const QList<O0RequestParameter> &headers,
                                 const QNetworkRequest &req,
                                 const QList<O0RequestParameter> &signingParameters,
                                 QNetworkAccessManager::Operation operation)
{
    if (!canSign(req.url()))
        return QByteArray();
    // tokenSecret() is read at the moment of signing: link() has just cleared it, while the
    // exchange finds the request token's secret there.
    if (m_signatureMethod == QLatin1String("HMAC-SHA256"))
        return sign(headers, signingParameters, req.url(), operation, m_clientSecret,
                    tokenSecret());
    // The parameters play no part here. Secrets "a&b" and "c" give "a%26b&c", which
    // buildAuthorizationHeader() encodes once more for the header.
    return enc(m_clientSecret.toUtf8()) + '&' + enc(tokenSecret().toUtf8());
}

void O1::link()
{
    // The listener is made and connected once and serves later logins as well. With an external
    // interceptor there is none, and the redirect's parameters have to reach
    // onVerificationReceived() another way.
    if (!m_useExternalWebInterceptor && !m_replyServer) {
        auto *server = new O2ReplyServer(this);
        // The redirect carries the request token, not a state.
        server->setExpectedPath(QString());
        connect(server, &O2ReplyServer::verificationReceived, this, &O1::onVerificationReceived);
        // A listener that closes without the redirect (time-out, the login
        // deadline) ends the login as failed.
        connect(server, &O2ReplyServer::serverClosed, this, [this](bool hasParameters) {
            // When the redirect did arrive, onVerificationReceived() and the exchange report the
            // outcome, so a signal here would contradict them.
            if (!hasParameters)
                emit linkingFailed();
        });
        setReplyServer(server);
    }
    if (linked()) {
        emit linkingSucceeded();
        return;
    }
    // Leftovers of an earlier login must go before signing: the token secret is part of the key,
    // and for this first request it has to be empty.
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());

    // Has to come before callbackWithPort() below, which reads the port from the running listener.
    if (!m_useExternalWebInterceptor && !startRedirectListener()) {
        qWarning() << "O1::link: Reply server failed to start listening on port" << m_localPort;
        emit linkingFailed();
        return;
    }

    QUrl url = m_requestTokenUrl;
    QUrlQuery query;
    // Values are encoded beforehand because QUrlQuery leaves a bare plus alone: "1+1" goes in as
    // "1%2B1", otherwise queryParameters() would sign it as "1 1".
    for (const O0RequestParameter &p : std::as_const(m_requestParameters))
        query.addQueryItem(QString::fromUtf8(p.name), QString::fromLatin1(enc(p.value)));
    url.setQuery(query);
    // The listener already runs at this point, so giving up must also end its wait.
    if (!canSign(url)) {
        endRedirectWait();
        emit linkingFailed();
        return;
    }

    QList<O0RequestParameter> oauth;
    oauth.append(O0RequestParameter("oauth_callback", callbackWithPort().toLatin1()));
    oauth.append(O0RequestParameter("oauth_consumer_key", m_clientId.toLatin1()));
    oauth.append(O0RequestParameter("oauth_nonce", nonce()));
    oauth.append(O0RequestParameter("oauth_timestamp", timestamp().toLatin1()));
    oauth.append(O0RequestParameter("oauth_version", "1.0"));
    oauth.append(O0RequestParameter("oauth_signature_method", m_signatureMethod.toLatin1()));
    QNetworkRequest request(url);
    // The query parameters are signed through the address itself.
    oauth.append(O0RequestParameter(
        "oauth_signature",
        generateSignature(oauth, request, {}, QNetworkAccessManager::PostOperation)));

    // Until the new token arrives the request token is empty, and onVerificationReceived() turns
    // away a late redirect of an earlier login.
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    decorateRequest(request, oauth);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // The body is empty: all parameters travel in the header and the query.
    QNetworkReply *reply = m_manager->post(request, QByteArray());
    connect(reply, &QNetworkReply::errorOccurred, this, &O1::onTokenRequestError);
    connect(reply, &QNetworkReply::finished, this, &O1::onTokenRequestFinished);
}

// Works on the stored state alone, with no request to the service. It reports through
// linkingSucceeded as a login does, so receivers tell the two apart by linked().
void O1::unlink()
{
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());
    emit linkingSucceeded();
}

// Reports the failure but leaves the reply alone: finished follows and onTokenRequestFinished()
// disposes of it.
void O1::onTokenRequestError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    qWarning() << "O1::onTokenRequestError:" << int(error)
               << (reply ? reply->errorString() : QString());
    endRedirectWait();
    emit linkingFailed();
}

void O1::onTokenRequestFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // onTokenRequestError() has already ended the wait and emitted linkingFailed; a second signal
    // here would report the failure twice.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "O1::onTokenRequestFinished: " << reply->errorString();
        return;
    }
    const QMap<QString, QString> response = parseResponse(reply->readAll());
    m_requestToken = response.value(QStringLiteral("oauth_token"));
    m_requestTokenSecret = response.value(QStringLiteral("oauth_token_secret"));
    // The request token pair is stored as the current token, because generateSignature() takes the
    // secret for the exchange from there. The client stays unlinked meanwhile.
    setToken(m_requestToken);
    setTokenSecret(m_requestTokenSecret);
    // A missing confirmation counts as "false"; any other text than "false" passes.
    const QString confirmed =
        response.value(QStringLiteral("oauth_callback_confirmed"), QStringLiteral("false"));
    if (!m_requestToken.isEmpty() && !m_requestTokenSecret.isEmpty() &&
        confirmed != QLatin1String("false")) {
        // Starts from the query the address already has, so a preset such as "?perms=write" is
        // kept and the token is added behind it.
        QUrl url = m_authorizeUrl;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("oauth_token"), m_requestToken);
        query.addQueryItem(QStringLiteral("oauth_callback"), callbackWithPort());
        url.setQuery(query);
        emit openBrowser(url);
        return;
    }
    // The body holds tokens: it is not logged.
    qWarning() << "O1::onTokenRequestFinished: No oauth_token, oauth_token_secret or "
                  "oauth_callback_confirmed in response";
    endRedirectWait();
    emit linkingFailed();
}

void O1::onVerificationReceived(QMap<QString, QString> params)
{
    emit closeBrowser();
    m_verifier = params.value(QStringLiteral("oauth_verifier"));
    // The test for empty is needed: a redirect without oauth_token yields an empty text, which
    // would equal an unset request token.
    if (!m_requestToken.isEmpty() &&
        params.value(QStringLiteral("oauth_token")) == m_requestToken) {
        exchangeToken();
        return;
    }
    qWarning() << "O1::onVerificationReceived: oauth_token missing or doesn't match";
    emit linkingFailed();
}

// Needs the request token, its stored secret and m_verifier, so it runs only after the redirect
// has been matched.
void O1::exchangeToken()
{
    QNetworkRequest request(m_accessTokenUrl);
    if (!canSign(m_accessTokenUrl)) {
        emit linkingFailed();
        return;
    }
    QList<O0RequestParameter> oauth;
    oauth.append(O0RequestParameter("oauth_consumer_key", m_clientId.toLatin1()));
    oauth.append(O0RequestParameter("oauth_version", "1.0"));
    oauth.append(O0RequestParameter("oauth_timestamp", timestamp().toLatin1()));
    oauth.append(O0RequestParameter("oauth_nonce", nonce()));
    oauth.append(O0RequestParameter("oauth_token", m_requestToken.toLatin1()));
    oauth.append(O0RequestParameter("oauth_verifier", m_verifier.toLatin1()));
    oauth.append(O0RequestParameter("oauth_signature_method", m_signatureMethod.toLatin1()));
    // The signature goes in last, since it covers the entries appended before it.
    oauth.append(O0RequestParameter(
        "oauth_signature",
        generateSignature(oauth, request, {}, QNetworkAccessManager::PostOperation)));
    decorateRequest(request, oauth);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_manager->post(request, QByteArray());
    connect(reply, &QNetworkReply::errorOccurred, this, &O1::onTokenExchangeError);
    connect(reply, &QNetworkReply::finished, this, &O1::onTokenExchangeFinished);
}

void O1::onTokenExchangeError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    qWarning() << "O1::onTokenExchangeError:" << int(error)
               << (reply ? reply->errorString() : QString());
    endRedirectWait();
    emit linkingFailed();
}

void O1::onTokenExchangeFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // As with the request token, the error slot has already reported this; only the reply had to
    // be released.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "O1::onTokenExchangeFinished: " << reply->errorString();
        return;
    }
    // Not const, because take() below removes the token pair; what remains in the map becomes the
    // extra tokens.
    QMap<QString, QString> response = parseResponse(reply->readAll());
    if (response.contains(QStringLiteral("oauth_token")) &&
        response.contains(QStringLiteral("oauth_token_secret"))) {
        // Replaces the request token pair that was stored for signing the exchange.
        setToken(response.take(QStringLiteral("oauth_token")));
        setTokenSecret(response.take(QStringLiteral("oauth_token_secret")));
        if (!response.isEmpty()) {
            QVariantMap extra;
            for (auto it = response.constBegin(); it != response.constEnd(); ++it)
                extra.insert(it.key(), it.value());
            setExtraTokens(extra);
        }
        setLinked(true);
        // Emitted last, when tokens, extras and the linked flag are all set for the receivers.
        emit linkingSucceeded();
        return;
    }
    qWarning() << "O1::onTokenExchangeFinished: oauth_token or oauth_token_secret missing from "
                  "response";
    emit linkingFailed();
}
