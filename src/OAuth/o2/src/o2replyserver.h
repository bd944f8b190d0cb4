#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// The loopback listener that receives the browser's redirect after a login:
// answers with a fixed page and hands the query parameters of the request line
// to the client, when they carry the expected state.
class O2ReplyServer : public QTcpServer
{
    Q_OBJECT
    Q_PROPERTY(QByteArray replyContent READ replyContent WRITE setReplyContent)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(int callbackTries READ callbackTries WRITE setCallbackTries)

public:
    explicit O2ReplyServer(QObject *parent = nullptr);

    QByteArray replyContent() const { return m_replyContent; }
    void setReplyContent(const QByteArray &value) { m_replyContent = value; }
    // The page a refused redirect (another state, or the provider's error) gets.
    QByteArray failureReplyContent() const { return m_failureReplyContent; }
    void setFailureReplyContent(const QByteArray &value) { m_failureReplyContent = value; }
    int timeout() const { return m_timeout; }
    void setTimeout(int timeout) { m_timeout = timeout; }
    int callbackTries() const { return m_maxtries; }
    void setCallbackTries(int maxtries) { m_maxtries = maxtries; }
    int tries() const { return m_tries; }
    QString uniqueState() const { return m_uniqueState; }
    void setUniqueState(const QString &state) { m_uniqueState = state; }
    // The path the redirect is expected on ("/" unless set); other paths get
    // the page but count as requests without parameters.
    QString expectedPath() const { return m_expectedPath; }
    void setExpectedPath(const QString &path) { m_expectedPath = path; }

    QMap<QString, QString> parseQueryParams(QByteArray *data);

signals:
    void verificationReceived(QMap<QString, QString>);
    void serverClosed(bool hasparameters);

public slots:
    void onIncomingConnection();
    void onBytesReady();
    void closeServer(QTcpSocket *socket = nullptr, bool hasparameters = false);

private:
    static QUrl requestUrl(const QByteArray &data);
    bool isExpectedPath(const QByteArray &data) const;

    QByteArray m_replyContent = QByteArrayLiteral("<HTML></HTML>");
    QByteArray m_failureReplyContent = QByteArrayLiteral("<HTML></HTML>");
    int m_timeout = 15;
    int m_maxtries = 3;
    int m_tries = 0;
    QString m_uniqueState;
    QString m_expectedPath = QStringLiteral("/");
};
