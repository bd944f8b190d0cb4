/*
 * Logs in to Google through the O2 client and runs the YouTube requests that need this login. A
 * public call first checks the link, then send() starts the request and files its id under a
 * chain. The reply handler claims that id with takeRequest, sorts the answer with judge and
 * reports through signals. The viewer count and the chat message each take two requests: the first
 * finds the live broadcast, the second uses its id or chat id. A login found to be invalid is
 * dropped, which clears the email address and resets the shown count.
 */
#include "youtube.h"

#include "OAuth/o2/src/o0keychainstore.h"
#include "OAuth/o2/src/o0settingsstore.h"
#include "OAuth/o2/src/o2google.h"
#include "OAuth/o2/src/o2requestor.h"
#include "OAuth/o2/src/oauthconfiguration.h"
#include "keychainclass/keychainclass.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {
const QString kNotLinked = QStringLiteral("ERROR: Application is not linked!");
const QString kNoBroadcast = QStringLiteral(
    "Could not find an appropriate broadcast. Please make sure that you are live streaming.");
const QString kUndefined = QStringLiteral("Account response is undefined or null.");
// Differs from kUndefined only in its last character. The chat handlers report this one, the
// account and viewers handlers the other.
const QString kUndefinedChat = QStringLiteral("Account response is undefined or null!");

// The short page the browser shows after the redirect.
QByteArray loginPage(const QString &text)
{
    // The text is escaped before it goes into the page, so a translation that contains < or &
    // shows as written instead of being read as markup.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Corvalinth"
                          "</title></head><body style=\"font-family: sans-serif; margin: 3em;\">"
                          "<p>%1</p></body></html>")
        .arg(text.toHtmlEscaped())
        .toUtf8();
}

// Requests to this address carry the access token, so a configured address that
// isAllowedServiceUrl refuses is replaced by the built-in one and never contacted. The fallback
// itself is not checked and must be a complete address.
QUrl checkedBase(const QUrl &configured, const char *fallback)
{
    if (OAuthConfiguration::isAllowedServiceUrl(configured))
        return configured;
    qWarning() << "YouTube: a configured service address is neither https nor loopback; "
                  "using the default";
    return QUrl(QString::fromLatin1(fallback));
}
} // namespace

const QString YouTube::UnknownCount = QStringLiteral("--");

QString YouTube::keychainService()
{
    return KeyChainClass::ServiceName;
}

YouTube::YouTube(QObject *parent) : QObject(parent)
{
    m_client = new O2Google(this);
    m_client->setClientId(OAuthConfiguration::youTubeClientId());
    m_client->setClientSecret(OAuthConfiguration::youTubeClientSecret());
    m_client->setLocalPort(20919);
    const QUrl api = checkedBase(OAuthConfiguration::googleApiUrl(), "https://www.googleapis.com");
    // The scope is one string with blanks between its parts: openid, then the userinfo.email and
    // youtube scopes built on the API base. It is put together once here, while the request
    // addresses read the configured base again for each call.
    m_client->setScope(
        QStringLiteral("openid ") +
        serviceUrl(api, QStringLiteral("/auth/userinfo.email"), QString()).toString() +
        QLatin1Char(' ') + serviceUrl(api, QStringLiteral("/auth/youtube"), QString()).toString());

    // The tokens live in the keychain; a login an older version kept scrambled
    // in the settings moves there once.
    auto *store = new O0KeychainStore(keychainService(), QStringLiteral("google"));
    auto *legacy = new O0SettingsStore(OAuthConfiguration::storeKeyString(), store);
    legacy->setGroupKey(QStringLiteral("google"));
    // The old login is moved before the client receives the store, so the client finds the
    // migrated tokens there from the start. The old store is needed for this step only and is
    // deleted right after it.
    store->migrateFrom(legacy);
    delete legacy;
    m_store = store;
    m_client->setStore(store);

    connect(m_client, &O0BaseAuth::linkedChanged, this, &YouTube::onLinkedChanged);
    connect(m_client, &O0BaseAuth::linkingFailed, this, &YouTube::onClientLinkingFailed);
    connect(m_client, &O0BaseAuth::linkingSucceeded, this, &YouTube::onLinkingSucceeded);
    connect(m_client, &O0BaseAuth::openBrowser, this, &YouTube::onOpenBrowser);
    connect(m_client, &O0BaseAuth::closeBrowser, this, &YouTube::onCloseBrowser);
    // A refresh can fail while the login stays linked, and then nothing changes here. Only when
    // the client is no longer linked are the email address and the count cleared and the user
    // told. No unlink is needed at that point, which is why this does not go through dropLogin.
    connect(m_client, &O2::refreshFinished, this, [this](QNetworkReply::NetworkError error) {
        if (error != QNetworkReply::NoError && !m_client->linked()) {
            m_email.clear();
            viewersUnknown(QString());
            emit sigLoggedOut(loginExpiredText());
        }
    });
}

YouTube::~YouTube() = default;

bool YouTube::getLinkedStatus()
{
    return m_client && m_client->linked();
}

// Starts a login, or refreshes the tokens when the client is already linked. The reason for an
// earlier failure is cleared first, so lastLoginFailure() cannot return a stale text. Both browser
// pages are set on each call, so they use the translation in force at that moment.
void YouTube::doOAuth(O2::GrantFlow grantFlowType)
{
    if (!m_client)
        return;
    m_client->setGrantFlow(grantFlowType);
    m_loginFailure.clear();
    m_client->setReplyContent(loginPage(LanguageUtilities::getTranslation(
        QStringLiteral("LoginPageSucceeded"),
        QStringLiteral("Corvalinth 已收到您的登录。您可以关闭此窗口。"))));
    m_client->setFailureReplyContent(loginPage(LanguageUtilities::getTranslation(
        QStringLiteral("LoginPageFailed"),
        QStringLiteral("登录未成功。您可以关闭此窗口，然后在 Corvalinth 中重试。"))));
    if (m_client->linked())
        m_client->refresh();
    else
        m_client->link();
}

// A logout the user asked for: unlike dropLogin it does not emit sigLoggedOut, so no expiry
// message appears. The empty result resets the count without reporting an error.
void YouTube::logoutCurrentAccount()
{
    m_client->unlink();
    m_email.clear();
    viewersUnknown(QString());
}

void YouTube::handleAuthenticationRequiredError()
{
    // Unlinking must come first. With the client still linked, doOAuth would try a refresh instead
    // of starting a new login.
    m_client->unlink();
    doOAuth(O2::GrantFlowAuthorizationCode);
}

// The signal comes last, so a slot that asks for the link status or the email address already sees
// the logged-out state.
void YouTube::dropLogin()
{
    m_client->unlink();
    m_email.clear();
    viewersUnknown(QString());
    emit sigLoggedOut(loginExpiredText());
}

QString YouTube::loginExpiredText()
{
    return LanguageUtilities::getTranslation(
        QStringLiteral("LoginExpiredLogInAgain"),
        QStringLiteral("您的 YouTube 登录已失效，请重新登录。"));
}

// Turns the client's login problem into the text behind lastLoginFailure(). The text is set before
// linkingFailed goes out, because that signal carries no reason and its receivers have to ask for
// it. With no known problem the text is empty.
void YouTube::onClientLinkingFailed()
{
    switch (m_client->loginProblem()) {
    case O0BaseAuth::LoginProblem::NoLocalPort:
        m_loginFailure = LanguageUtilities::getTranslation(
                             QStringLiteral("LoginNoLocalPort"),
                             QStringLiteral("无法开始登录：没有可供浏览器回应的本地端口（%1）。"))
                             .arg(m_client->loginProblemDetail());
        break;
    case O0BaseAuth::LoginProblem::TimedOut:
        m_loginFailure = LanguageUtilities::getTranslation(
            QStringLiteral("LoginTimedOut"),
            QStringLiteral("浏览器中的登录未在规定时间内完成，请重新登录。"));
        break;
    case O0BaseAuth::LoginProblem::None:
        m_loginFailure.clear();
        break;
    }
    emit linkingFailed();
}

// Returns an empty string when the data is not a JSON object or holds no message, which
// failureText takes as the cue for its next fallback. For the login form the description wins over
// the code: with no description, "invalid_grant" itself is returned.
QString YouTube::serviceMessage(const QByteArray &replyData)
{
    // {"error": {"code": 403, "message": "..."}} from the Data API, or
    // {"error": "invalid_grant", "error_description": "..."} from the login.
    const QJsonObject object = QJsonDocument::fromJson(replyData).object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString().trimmed();
    const QString description = object.value(QStringLiteral("error_description")).toString();
    return description.isEmpty() ? error.toString().trimmed() : description.trimmed();
}

QString YouTube::failureText(const QString &prefix, int requestId,
                             QNetworkReply::NetworkError error, const QByteArray &replyData)
{
    // Has a side effect: an authentication error, or any network error after which the client is
    // no longer linked, drops the login and emits its signals. The text returned then has no
    // prefix, since the expired login is the whole message.
    if (error == QNetworkReply::AuthenticationRequiredError ||
        (error != QNetworkReply::NoError && !m_client->linked())) {
        dropLogin();
        return loginExpiredText();
    }
    // The first text that is not empty wins: the service's message, the raw body if the request
    // itself succeeded, the error text kept by send(), and last the error number. A timeout with
    // no body and no stored text ends as the prefix plus "Error: 4", the value of TimeoutError.
    QString reason = serviceMessage(replyData);
    if (reason.isEmpty() && error == QNetworkReply::NoError)
        reason = QString::fromUtf8(replyData);
    if (reason.isEmpty())
        reason = m_errorTexts.value(requestId);
    if (reason.isEmpty())
        reason = QStringLiteral("Error: %1").arg(int(error));
    return prefix + reason;
}

// Resets the shown count in every case. An empty result means there is nothing to explain, as
// after a logout, so neither the log nor the result signal gets a text.
void YouTube::viewersUnknown(const QString &result)
{
    emit updateViewersCounts(UnknownCount);
    if (!result.isEmpty()) {
        qWarning().noquote() << result;
        emit updateGetViewersCountsRequestResult(result);
    }
}

void YouTube::onLinkedChanged() {}

void YouTube::onLinkingSucceeded()
{
    // The success signal alone is not enough: without a linked client there is no token for the
    // account request below.
    if (!m_client->linked())
        return;
    const QVariantMap extraTokens = m_client->extraTokens();
    if (!extraTokens.isEmpty())
        emit extraTokensReady(extraTokens);
    // Receivers learn of the login before the account request starts, so the "please wait" status
    // it emits comes after this signal.
    emit linkingSucceeded();
    getGoogleUserInformation();
}

// Exactly one of two signals follows: waiting for the browser, or the address handed out so that
// the user can open it by hand.
void YouTube::onOpenBrowser(const QUrl &url)
{
    if (QDesktopServices::openUrl(url)) {
        emit sigWaitingForBrowser();
        return;
    }
    qWarning() << "YouTube: the browser could not be opened for the login";
    emit sigBrowserUnavailable(url);
}

void YouTube::onCloseBrowser() {}

QUrl YouTube::googleApi(const QString &path, const QString &query) const
{
    return serviceUrl(checkedBase(OAuthConfiguration::googleApiUrl(), "https://www.googleapis.com"),
                      path, query);
}

QUrl YouTube::youTubeApi(const QString &path, const QString &query) const
{
    return serviceUrl(
        checkedBase(OAuthConfiguration::youTubeApiUrl(), "https://youtube.googleapis.com"), path,
        query);
}

// Returns false only for an Ok answer, so a caller can stop on true and otherwise use the object.
// An authentication error also drops the login, but the other network errors are only logged.
bool YouTube::logFailure(const Reply &reply, QNetworkReply::NetworkError error,
                         const QByteArray &replyData, const char *what)
{
    switch (reply.kind) {
    case Answer::Network:
        qWarning() << what << int(error);
        if (error == QNetworkReply::AuthenticationRequiredError)
            dropLogin();
        return true;
    case Answer::Failure:
        qWarning().noquote() << what << replyData;
        return true;
    case Answer::Missing:
        qWarning().noquote() << kUndefined;
        return true;
    case Answer::Ok:
        break;
    }
    return false;
}

// Keeps the scheme, host and port of the base and replaces its path, so a path in a configured
// address is lost. An empty query leaves the base's own query as it is.
QUrl YouTube::serviceUrl(const QUrl &base, const QString &path, const QString &query) const
{
    QUrl url = base;
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// Starts one request and arranges for the handler to run once it finishes. Returns the request id,
// or a negative number if the request could not be started; in that case nothing is pending and
// the handler never runs, so callers must not keep state under that id. The body is used only when
// post is true.
int YouTube::send(Chain chain, const QUrl &url, bool bearer, Handler handler,
                  const QByteArray &postBody, bool post)
{
    auto *manager = new QNetworkAccessManager(this);
    auto *requestor = new O2Requestor(manager, m_client, this);
    // The requestor becomes the owner of its network manager, so deleting the requestor after the
    // reply frees both.
    manager->setParent(requestor);
    // The token goes in the Authorization header only, never in the address.
    Q_UNUSED(bearer)
    requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
    QNetworkRequest request(url);
    const int timeout = Timings::ms(Timings::YouTubeRequest);
    int id = -1;
    if (post) {
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        id = requestor->post(request, postBody, timeout);
    } else {
        id = requestor->get(request, timeout);
    }
    if (id < 0) {
        requestor->deleteLater();
        return id;
    }
    m_currentRequestId = id;
    // The id is filed under its chain because the handler's first step, takeRequest, rejects any
    // id that is not found here.
    m_pending.insert(id, chain);
    connect(
        requestor,
        qOverload<int, QNetworkReply::NetworkError, QString, QByteArray>(&O2Requestor::finished),
        this,
        [this, handler, requestor](int requestId, QNetworkReply::NetworkError error,
                                   const QString &errorText, QByteArray data) {
            // The handler's signature has no room for the error text, so it is parked under the
            // request id for failureText. It must stay there until the handler has returned and is
            // removed afterwards, so the table does not grow.
            if (error != QNetworkReply::NoError)
                m_errorTexts.insert(requestId, errorText);
            (this->*handler)(requestId, error, data);
            m_errorTexts.remove(requestId);
            requestor->deleteLater();
        });
    return id;
}

// An id can be claimed once: a second call with the same id returns false. An id that belongs to
// another chain is refused too, and its entry stays for the right handler.
bool YouTube::takeRequest(Chain chain, int requestId)
{
    const auto it = m_pending.constFind(requestId);
    if (it == m_pending.constEnd() || *it != chain)
        return false;
    m_pending.erase(it);
    return true;
}

// Emits linkingFailed itself when there is no login, with the failure reason cleared since no
// login was attempted. Callers only have to return, or add the result their own key shows.
bool YouTube::requireLinked()
{
    if (m_client->linked())
        return true;
    qWarning().noquote() << kNotLinked;
    m_loginFailure.clear();
    emit linkingFailed();
    return false;
}

// Sorts an answer into four kinds. The network error is tested first, so an HTTP error status
// counts as Network even if its body explains the error in JSON; failureText still reads that
// body. A body that is not a JSON object parses to an empty one and counts as Missing, as does
// "{}". An answer like {"items": []} is Ok, so handlers must deal with an empty list themselves.
YouTube::Reply YouTube::judge(QNetworkReply::NetworkError error, const QByteArray &body)
{
    if (error != QNetworkReply::NoError)
        return {Answer::Network, QJsonObject()};
    // A failure is what the service says it is: an "error" member of the JSON
    // answer (with an HTTP error, above), not the word somewhere in the text.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (object.contains(QStringLiteral("error")))
        return {Answer::Failure, object};
    if (object.isEmpty())
        return {Answer::Missing, object};
    return {Answer::Ok, object};
}

// Returns the first item whose lifeCycleStatus is exactly "live", or an empty object if there is
// none. Items without a snippet or a status are passed over, so the request must ask for both
// parts. With a "testing" item ahead of a "live" one, the second is returned.
QJsonObject YouTube::firstLiveBroadcast(const QJsonObject &answer)
{
    const QJsonArray items = answer.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject snippet = item.value(QStringLiteral("snippet")).toObject();
        const QJsonObject status = item.value(QStringLiteral("status")).toObject();
        if (!snippet.isEmpty() && !status.isEmpty() &&
            status.value(QStringLiteral("lifeCycleStatus")).toString() == QLatin1String("live"))
            return item;
    }
    return QJsonObject();
}

// ---- Account ----

void YouTube::getGoogleUserInformation()
{
    // Shown before the link check, so without a login this status is followed by linkingFailed.
    emit updateLoginStatus(LanguageUtilities::getTranslation(
        QStringLiteral("LoggingInPleaseWait"), QStringLiteral("正在登录，请稍候...")));
    if (!requireLinked())
        return;
    send(Chain::Account, googleApi(QStringLiteral("/oauth2/v1/userinfo"), QString()), true,
         &YouTube::onGetGoogleInformationFinished);
}

void YouTube::onGetGoogleInformationFinished(int requestId, QNetworkReply::NetworkError error,
                                             QByteArray replyData)
{
    if (!takeRequest(Chain::Account, requestId))
        return;
    const Reply reply = judge(error, replyData);
    switch (reply.kind) {
    case Answer::Network:
    case Answer::Failure: {
        qWarning().noquote() << "Unable to get google user information!" << int(error) << replyData;
        // Read before failureText, because that call may drop the login. The status text goes out
        // only if the login was there before and still is; otherwise it would overwrite what the
        // logged-out signal has just shown.
        const bool wasLinked = m_client->linked();
        const QString text = failureText(QStringLiteral("Unable to get google user information! "),
                                         requestId, error, replyData);
        // A dropped login has said so through the logged-out signal.
        if (wasLinked && m_client->linked())
            emit updateLoginStatus(text);
        return;
    }
    case Answer::Missing:
        qWarning().noquote() << kUndefined;
        emit updateLoginStatus(kUndefined);
        return;
    case Answer::Ok:
        break;
    }
    qInfo() << "Successfully obtained google user information!";
    // An answer without an email address leaves the string empty, and the empty string is then
    // sent as the status.
    m_email = reply.object.value(QStringLiteral("email")).toString();
    emit updateLoginStatus(m_email);
}

// ---- Viewer count ----

void YouTube::getViewersCounts(const QString &video_id)
{
    // The count does not depend on the argument: the account's own active broadcast is looked up
    // first, and onStartGetViewersCounts then asks for the video with that broadcast's id.
    Q_UNUSED(video_id)
    if (!requireLinked()) {
        // requireLinked has already emitted linkingFailed. This adds the placeholder count and the
        // result text for the key that asked.
        viewersUnknown(kNotLinked);
        return;
    }
    send(Chain::Viewers,
         googleApi(QStringLiteral("/youtube/v3/liveBroadcasts"),
                   QStringLiteral("part=snippet,status&broadcastStatus=active&broadcastType=all")),
         true, &YouTube::onStartGetViewersCounts);
}

// First of the two viewers steps. Each way out except the second request ends in viewersUnknown,
// so a failure here resets the count and reports why.
void YouTube::onStartGetViewersCounts(int requestId, QNetworkReply::NetworkError error,
                                      QByteArray replyData)
{
    if (!takeRequest(Chain::Viewers, requestId))
        return;
    const Reply reply = judge(error, replyData);
    QString result;
    switch (reply.kind) {
    case Answer::Network:
    case Answer::Failure:
        qWarning().noquote() << "YouTube: live broadcasts:" << int(error) << replyData;
        result = failureText(QStringLiteral("Unable to get live broadcasts! "), requestId, error,
                             replyData);
        break;
    case Answer::Missing:
        result = kUndefined;
        break;
    case Answer::Ok: {
        const QJsonObject item = firstLiveBroadcast(reply.object);
        if (item.isEmpty()) {
            result = kNoBroadcast;
            break;
        }
        const QString id = item.value(QStringLiteral("id")).toString();
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("part"), QStringLiteral("snippet,liveStreamingDetails"));
        query.addQueryItem(QStringLiteral("id"), id);
        // The id of the first request has been claimed, so the second is filed anew under the same
        // chain with its own id.
        send(Chain::Viewers,
             googleApi(QStringLiteral("/youtube/v3/videos"), query.toString(QUrl::FullyEncoded)),
             true, &YouTube::onGetViewersCountsFinished);
        // Leaves without touching the count, so the old value stays visible until the second
        // answer arrives.
        return;
    }
    }
    viewersUnknown(result);
}

void YouTube::onGetViewersCountsFinished(int requestId, QNetworkReply::NetworkError error,
                                         QByteArray replyData)
{
    if (!takeRequest(Chain::Viewers, requestId))
        return;
    const Reply reply = judge(error, replyData);
    QString result;
    switch (reply.kind) {
    case Answer::Network:
    case Answer::Failure:
        qWarning().noquote() << "YouTube: viewers counts:" << int(error) << replyData;
        result = failureText(QStringLiteral("Unable to get viewers counts! "), requestId, error,
                             replyData);
        break;
    case Answer::Missing:
        result = kUndefined;
        break;
    case Answer::Ok: {
        // With an empty or absent list, at(0) gives an undefined value that turns into an empty
        // object. The details are then empty as well, and the case ends as "no broadcast" without
        // a separate check.
        const QJsonObject first =
            reply.object.value(QStringLiteral("items")).toArray().at(0).toObject();
        const QJsonObject details = first.value(QStringLiteral("liveStreamingDetails")).toObject();
        if (details.isEmpty()) {
            result = kNoBroadcast;
            break;
        }
        // Going through a variant accepts the count as a JSON string or as a number: "17" and 17
        // both give the text 17. A plain toString() would return an empty string for the number.
        const QString count =
            details.value(QStringLiteral("concurrentViewers")).toVariant().toString();
        emit updateViewersCounts(count);
        qInfo() << "Viewers counts:" << count;
        emit updateGetViewersCountsRequestResult(
            QStringLiteral("Succeeded in get viewers counts."));
        return;
    }
    }
    viewersUnknown(result);
}

// ---- Chat message ----

void YouTube::sendChatMessage(const QString &live_chat_id, const QString &message)
{
    // The chat id used for posting comes from the live broadcast found in the first step, not from
    // this argument.
    Q_UNUSED(live_chat_id)
    if (!requireLinked()) {
        emit updateSendChatMessageRequestResult(kNotLinked);
        return;
    }
    if (message.isEmpty()) {
        const QString text = LanguageUtilities::getTranslation(
            QStringLiteral("ChatMessageCannotBeEmpty"), QStringLiteral("聊天消息不能为空！"));
        qWarning().noquote() << text;
        emit updateSendChatMessageRequestResult(text);
        return;
    }
    // The table is keyed by request id, so the texts have to be compared one by one. The
    // comparison is exact: a message that differs in a single character is posted on its own.
    for (const QString &inFlight : std::as_const(m_chatInFlight)) {
        if (inFlight == message) {
            // The same key again while its message is being posted: the result
            // of the post under way answers both presses.
            qInfo() << "YouTube: this chat message is being posted already";
            return;
        }
    }
    m_pendingChatMessage = message;
    const int id = send(
        Chain::Chat,
        googleApi(QStringLiteral("/youtube/v3/liveBroadcasts"),
                  QStringLiteral("part=snippet,status&broadcastStatus=active&broadcastType=all")),
        true, &YouTube::onStartSendChatMessage);
    // Only a started request may be recorded. An entry under a negative id would never be taken
    // out, and the same message would be held back from then on.
    if (id >= 0)
        m_chatInFlight.insert(id, message);
}

void YouTube::onStartSendChatMessage(int requestId, QNetworkReply::NetworkError error,
                                     QByteArray replyData)
{
    if (!takeRequest(Chain::Chat, requestId))
        return;
    // Fetches the text for the post and clears the entry in one step. If this step fails, the
    // message is no longer marked as under way and the key can be pressed again.
    const QString message = m_chatInFlight.take(requestId);
    const Reply reply = judge(error, replyData);
    QString result;
    switch (reply.kind) {
    case Answer::Network:
    case Answer::Failure:
        qWarning().noquote() << "YouTube: live broadcasts:" << int(error) << replyData;
        result = failureText(QStringLiteral("Unable to get live broadcasts! "), requestId, error,
                             replyData);
        break;
    case Answer::Missing:
        result = kUndefinedChat;
        break;
    case Answer::Ok: {
        const QJsonObject item = firstLiveBroadcast(reply.object);
        if (item.isEmpty()) {
            result = kNoBroadcast;
            break;
        }
        const QString chatId = item.value(QStringLiteral("snippet"))
                                   .toObject()
                                   .value(QStringLiteral("liveChatId"))
                                   .toString();
        // The message goes in through the JSON classes, which escape quotes and line breaks in it.
        // The chat id is read from the snippet, which firstLiveBroadcast guarantees is not empty.
        const QJsonObject body{
            {QStringLiteral("snippet"),
             QJsonObject{{QStringLiteral("liveChatId"), chatId},
                         {QStringLiteral("type"), QStringLiteral("textMessageEvent")},
                         {QStringLiteral("textMessageDetails"),
                          QJsonObject{{QStringLiteral("messageText"), message}}}}}};
        const int id = send(Chain::Chat,
                            youTubeApi(QStringLiteral("/youtube/v3/liveChat/messages"),
                                       QStringLiteral("part=snippet")),
                            true, &YouTube::onSendChatMessageFinished,
                            QJsonDocument(body).toJson(QJsonDocument::Compact), true);
        // Files the message again under the id of the post, so a repeated key press is still
        // recognised during the second step.
        if (id >= 0)
            m_chatInFlight.insert(id, message);
        return;
    }
    }
    qWarning().noquote() << result;
    emit updateSendChatMessageRequestResult(result);
}

void YouTube::onSendChatMessageFinished(int requestId, QNetworkReply::NetworkError error,
                                        QByteArray replyData)
{
    if (!takeRequest(Chain::Chat, requestId))
        return;
    // Done before the answer is judged, so the same text can be sent again whether the post worked
    // or not.
    m_chatInFlight.remove(requestId);
    const Reply reply = judge(error, replyData);
    QString result;
    switch (reply.kind) {
    case Answer::Network:
        qWarning().noquote() << "YouTube: chat message:" << int(error) << replyData;
        result = failureText(QStringLiteral("Unable to send chat message. "), requestId, error,
                             replyData);
        break;
    // The service answered without a network error but reported a failure of its own. The prefix
    // therefore adds the hint about live chat, which the network case above leaves out.
    case Answer::Failure:
        qWarning().noquote() << "YouTube: chat message:" << replyData;
        result = failureText(
            QStringLiteral(
                "Unable to send chat message. Please make sure that live chat is enabled. "),
            requestId, error, replyData);
        break;
    case Answer::Missing:
        result = kUndefinedChat;
        break;
    case Answer::Ok:
        emit updateSendChatMessageRequestResult(QStringLiteral("Send chat message successfully!"));
        return;
    }
    qWarning().noquote() << result;
    emit updateSendChatMessageRequestResult(result);
}

// ---- Calls nothing in the application makes (kept for the interface) ----

void YouTube::getYouTubeUserInformation()
{
    if (!requireLinked())
        return;
    send(Chain::Other,
         youTubeApi(QStringLiteral("/youtube/v3/channels"),
                    QStringLiteral("part=contentDetails&part=snippet&part=statistics&mine=true")),
         true, &YouTube::onGetYouTubeInformationFinished);
}

// An authentication error drops the login. An error reported by the service is passed on with ok
// set to false and NoError, since the request itself went through.
void YouTube::onGetYouTubeInformationFinished(int requestId, QNetworkReply::NetworkError error,
                                              QByteArray replyData)
{
    if (!takeRequest(Chain::Other, requestId))
        return;
    const Reply reply = judge(error, replyData);
    if (reply.kind == Answer::Network && error == QNetworkReply::AuthenticationRequiredError)
        dropLogin();
    else if (reply.kind == Answer::Failure)
        emit sigGetYouTubeInformationFinished(false, QNetworkReply::NoError, replyData);
    else if (reply.kind == Answer::Missing)
        qWarning().noquote() << kUndefined;
}

void YouTube::getUserChannelInfo()
{
    if (!requireLinked())
        return;
    send(Chain::Other,
         googleApi(QStringLiteral("/youtube/v3/channels"), QStringLiteral("part=status&mine=true")),
         false, &YouTube::onGetChannelInfoFinished);
}

// The answer is only checked for the log; an authentication error still drops the login through
// logFailure.
void YouTube::onGetChannelInfoFinished(int requestId, QNetworkReply::NetworkError error,
                                       QByteArray replyData)
{
    if (!takeRequest(Chain::Other, requestId))
        return;
    logFailure(judge(error, replyData), error, replyData, "Unable to get channel info!");
}

void YouTube::getLiveBroadcasts()
{
    if (!requireLinked())
        return;
    // The Chain::Other group is shared with the channel requests. Their replies do not mix,
    // because each one is looked up by its own request id.
    send(Chain::Other,
         googleApi(QStringLiteral("/youtube/v3/liveBroadcasts"),
                   QStringLiteral("part=snippet,status&broadcastStatus=active&broadcastType=all")),
         true, &YouTube::onGetLiveBroadcastsFinished);
}

void YouTube::onGetLiveBroadcastsFinished(int requestId, QNetworkReply::NetworkError error,
                                          QByteArray replyData)
{
    if (!takeRequest(Chain::Other, requestId))
        return;
    const Reply reply = judge(error, replyData);
    // Beyond this point the answer is known to be Ok, but its list may still be empty, which is
    // logged as no broadcast.
    if (logFailure(reply, error, replyData, "Unable to get live broadcasts!"))
        return;
    if (reply.object.value(QStringLiteral("items")).toArray().isEmpty()) {
        qWarning() << "Could not find broadcast. Please make sure that you are live streaming.";
    }
}
