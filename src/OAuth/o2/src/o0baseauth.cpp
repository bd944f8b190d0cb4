/*
 * Backs an OAuth login with stored values and a local listener for the browser's redirect. The
 * token and linked accessors build their key from the client id and go through store(), so the
 * client id has to be set before they are used; changing it later makes them look at other
 * entries. A login wait begins in startRedirectListener(), which opens the listener and starts
 * m_loginDeadline. It ends when linkingSucceeded is emitted, when the listener reports
 * serverClosed, or when the deadline passes and leaves TimedOut in m_loginProblem.
 */
#include "o0baseauth.h"

#include "o0keychainstore.h"
#include "keychainclass/keychainclass.h"
#include "o2pollserver.h"
#include "o2replyserver.h"
#include "oauthconfiguration.h"
#include "utilities/timings.h"

#include <QDataStream>
#include <QDebug>
#include <QHostAddress>
#include <QIODevice>

O0BaseAuth::O0BaseAuth(QObject *parent, O0AbstractStore *store) : QObject(parent)
{
    setStore(store);
    m_loginDeadline.setSingleShot(true);
    connect(&m_loginDeadline, &QTimer::timeout, this, [this] {
        // A wait that has already ended must not be reported as timed out.
        if (!m_replyServer || !m_replyServer->isListening())
            return;
        qWarning() << "O0BaseAuth: the login was not completed in the browser in time";
        // The reason is set before the listener closes, so whatever runs on its closing already
        // finds TimedOut.
        setLoginProblem(LoginProblem::TimedOut);
        m_replyServer->closeServer();
    });
    // A login that went through waits for no redirect any more.
    connect(this, &O0BaseAuth::linkingSucceeded, this, &O0BaseAuth::endRedirectWait);
}

void O0BaseAuth::endRedirectWait()
{
    m_loginDeadline.stop();
    if (m_replyServer && m_replyServer->isListening())
        m_replyServer->close();
}

O0BaseAuth::~O0BaseAuth() = default;

QString O0BaseAuth::storeKeyString()
{
    return OAuthConfiguration::storeKeyString();
}

// Values held by the previous store are not copied to the new one. After a null store, the next
// call of store() creates the keychain store.
void O0BaseAuth::setStore(O0AbstractStore *store)
{
    if (m_store)
        m_store->deleteLater();
    m_store = store;
    if (m_store)
        m_store->setParent(this);
}

O0AbstractStore *O0BaseAuth::store() const
{
    if (!m_store) {
        // Never the scrambled settings: their key is no secret.
        m_store = new O0KeychainStore(KeyChainClass::ServiceName, QStringLiteral("default"),
                                      const_cast<O0BaseAuth *>(this));
    }
    return m_store;
}

bool O0BaseAuth::linked()
{
    // Any non-empty text counts as linked, even "0", which is why setLinked(false) stores an empty
    // string.
    return !store()->value(key("linked.%1")).isEmpty();
}

void O0BaseAuth::setLinked(bool value)
{
    // Read before the write, since afterwards the comparison could no longer see a change.
    const bool old = linked();
    store()->setValue(key("linked.%1"), value ? QStringLiteral("1") : QString());
    if (old != value)
        emit linkedChanged();
}

QString O0BaseAuth::token()
{
    return store()->value(key("token.%1"));
}

void O0BaseAuth::setToken(const QString &value)
{
    store()->setValue(key("token.%1"), value);
    emit tokenChanged();
}

QString O0BaseAuth::tokenSecret()
{
    return store()->value(key("tokensecret.%1"));
}

void O0BaseAuth::setTokenSecret(const QString &value)
{
    store()->setValue(key("tokensecret.%1"), value);
    emit tokenSecretChanged();
}

QVariantMap O0BaseAuth::extraTokens()
{
    // The map is kept as Base64 of its QDataStream form because the store holds only text. A
    // missing value gives an empty map, and a map that was read only in part is dropped whole.
    const QByteArray bytes =
        QByteArray::fromBase64(store()->value(key("extratokens.%1")).toLatin1());
    QVariantMap map;
    if (!bytes.isEmpty()) {
        QDataStream stream(bytes);
        stream >> map;
        if (stream.status() != QDataStream::Ok)
            map.clear();
    }
    m_extraTokens = map;
    return m_extraTokens;
}

void O0BaseAuth::setExtraTokens(const QVariantMap &extraTokens)
{
    m_extraTokens = extraTokens;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << extraTokens;
    }
    store()->setValue(key("extratokens.%1"), QString::fromLatin1(bytes.toBase64()));
    emit extraTokensChanged();
}

void O0BaseAuth::setClientId(const QString &value)
{
    m_clientId = value;
    emit clientIdChanged();
}

void O0BaseAuth::setClientSecret(const QString &value)
{
    m_clientSecret = value;
    emit clientSecretChanged();
}

void O0BaseAuth::setLocalPort(quint16 value)
{
    m_localPort = value;
    emit localPortChanged();
}

void O0BaseAuth::setReplyContent(const QByteArray &value)
{
    m_replyContent = value;
    if (m_replyServer)
        m_replyServer->setReplyContent(value);
}

void O0BaseAuth::setFailureReplyContent(const QByteArray &value)
{
    m_failureReplyContent = value;
    if (m_replyServer)
        m_replyServer->setFailureReplyContent(value);
}

void O0BaseAuth::setReplyServer(O2ReplyServer *server)
{
    if (!server)
        return;
    delete m_replyServer;
    m_replyServer = server;
    // The pages may have been set before there was a listener, so the kept ones are handed over
    // here.
    m_replyServer->setReplyContent(m_replyContent);
    m_replyServer->setFailureReplyContent(m_failureReplyContent);
    connect(m_replyServer, &O2ReplyServer::serverClosed, &m_loginDeadline, &QTimer::stop);
}

void O0BaseAuth::setLoginProblem(LoginProblem problem, const QString &detail)
{
    m_loginProblem = problem;
    m_loginProblemDetail = detail;
}

bool O0BaseAuth::startRedirectListener()
{
    setLoginProblem(LoginProblem::None);
    if (!m_replyServer)
        return false;
    // A listener still open from an earlier attempt keeps its port and only gets a fresh deadline
    // below.
    if (!m_replyServer->isListening() &&
        !m_replyServer->listen(QHostAddress::LocalHost, m_localPort)) {
        // Saved now because the second listen() replaces the text. With port 1965 in use, that
        // call asks for port 0 and the system picks a free one; with m_localPort 0 the first call
        // has already asked for this, so its failure is final.
        const QString taken = m_replyServer->errorString();
        // Any loopback port will do (RFC 8252, 7.3): the redirect address is
        // built from the port the listener got.
        if (m_localPort == 0 || !m_replyServer->listen(QHostAddress::LocalHost, 0)) {
            qWarning().noquote() << QStringLiteral("O0BaseAuth: no loopback port for the login "
                                                   "(port %1: %2; any port: %3)")
                                        .arg(m_localPort)
                                        .arg(taken, m_replyServer->errorString());
            setLoginProblem(LoginProblem::NoLocalPort, m_replyServer->errorString());
            return false;
        }
        qInfo().noquote() << QStringLiteral("O0BaseAuth: port %1 is not free (%2); the login "
                                            "listens on port %3")
                                 .arg(m_localPort)
                                 .arg(taken)
                                 .arg(m_replyServer->serverPort());
    }
    m_loginDeadline.start(Timings::ms(Timings::OAuthLoginDeadline));
    return true;
}

void O0BaseAuth::setPollServer(O2PollServer *server)
{
    if (m_pollServer)
        m_pollServer->deleteLater();
    m_pollServer = server;
}

QByteArray O0BaseAuth::createQueryParameters(const QList<O0RequestParameter> &parameters)
{
    QList<QByteArray> pairs;
    pairs.reserve(parameters.size());
    for (const O0RequestParameter &parameter : parameters) {
        // Encoding both sides keeps separators inside a value apart from those between pairs: name
        // "a b" with value "c&d" becomes a%20b=c%26d.
        pairs.append(QUrl::toPercentEncoding(QString::fromUtf8(parameter.name)) + '=' +
                     QUrl::toPercentEncoding(QString::fromUtf8(parameter.value)));
    }
    return pairs.join('&');
}
