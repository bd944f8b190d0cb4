#include "o0baseauth.h"

#include "o0settingsstore.h"
#include "o2pollserver.h"
#include "o2replyserver.h"
#include "oauthconfiguration.h"

#include <QDataStream>
#include <QIODevice>

O0BaseAuth::O0BaseAuth(QObject *parent, O0AbstractStore *store) : QObject(parent)
{
    setStore(store);
}

O0BaseAuth::~O0BaseAuth() = default;

QString O0BaseAuth::storeKeyString()
{
    return OAuthConfiguration::storeKeyString();
}

void O0BaseAuth::setStore(O0AbstractStore *store)
{
    if (m_store)
        m_store->deleteLater();
    if (store) {
        m_store = store;
        m_store->setParent(this);
    } else {
        m_store = new O0SettingsStore(storeKeyString(), this);
    }
}

bool O0BaseAuth::linked()
{
    return !m_store->value(key("linked.%1")).isEmpty();
}

void O0BaseAuth::setLinked(bool value)
{
    const bool old = linked();
    m_store->setValue(key("linked.%1"), value ? QStringLiteral("1") : QString());
    if (old != value)
        emit linkedChanged();
}

QString O0BaseAuth::token()
{
    return m_store->value(key("token.%1"));
}

void O0BaseAuth::setToken(const QString &value)
{
    m_store->setValue(key("token.%1"), value);
    emit tokenChanged();
}

QString O0BaseAuth::tokenSecret()
{
    return m_store->value(key("tokensecret.%1"));
}

void O0BaseAuth::setTokenSecret(const QString &value)
{
    m_store->setValue(key("tokensecret.%1"), value);
    emit tokenSecretChanged();
}

QVariantMap O0BaseAuth::extraTokens()
{
    const QByteArray bytes =
        QByteArray::fromBase64(m_store->value(key("extratokens.%1")).toLatin1());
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
    m_store->setValue(key("extratokens.%1"), QString::fromLatin1(bytes.toBase64()));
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

void O0BaseAuth::setReplyServer(O2ReplyServer *server)
{
    if (!server)
        return;
    delete m_replyServer;
    m_replyServer = server;
    m_replyServer->setReplyContent(m_replyContent);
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
        pairs.append(QUrl::toPercentEncoding(QString::fromUtf8(parameter.name)) + '=' +
                     QUrl::toPercentEncoding(QString::fromUtf8(parameter.value)));
    }
    return pairs.join('&');
}
