#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

class QNetworkAccessManager;

// Polls the token endpoint of a device login (RFC 8628) until the user has
// approved or refused, or the code has expired.
class O2PollServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval)

public:
    O2PollServer(QNetworkAccessManager *manager, const QNetworkRequest &request,
                 const QByteArray &payload, int expiresIn, QObject *parent = nullptr);

    int interval() const;
    void setInterval(int seconds);

signals:
    void verificationReceived(QMap<QString, QString>);
    void serverClosed(bool);

public slots:
    void startPolling();

protected slots:
    void onPollTimeout();
    void onExpiration();
    void onReplyFinished();

private:
    QNetworkAccessManager *m_manager;
    QNetworkRequest m_request;
    QByteArray m_payload;
    int m_expiresIn;
    QTimer m_expirationTimer;
    QTimer m_pollTimer;
};
