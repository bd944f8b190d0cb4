#pragma once

#include "o0requestparameter.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

class O1;
class QHttpMultiPart;

// The guard of one signed reply: reports a time-out once, unless the reply
// finished first.
class O1TimedReply : public QTimer
{
    Q_OBJECT

public:
    O1TimedReply(QNetworkReply *parent, int timeout = 60 * 1000);

signals:
    void error(QNetworkReply::NetworkError);
    void finished();

private slots:
    void onFinished();
    void onTimeout();
};

// Sends requests signed with a linked OAuth 1.0a client's access token. It
// keeps no state: any number of requests may run at once, and each reply is the
// caller's.
class O1Requestor : public QObject
{
    Q_OBJECT

public:
    O1Requestor(QNetworkAccessManager *manager, O1 *authenticator, QObject *parent = nullptr);

public slots:
    QNetworkReply *get(const QNetworkRequest &req,
                       const QList<O0RequestParameter> &signingParameters);
    QNetworkReply *post(const QNetworkRequest &req,
                        const QList<O0RequestParameter> &signingParameters, const QByteArray &data);
    QNetworkReply *post(const QNetworkRequest &req,
                        const QList<O0RequestParameter> &signingParameters,
                        QHttpMultiPart *multiPart);
    QNetworkReply *put(const QNetworkRequest &req,
                       const QList<O0RequestParameter> &signingParameters, const QByteArray &data);

private:
    // The signed copy of the request; an empty request when it cannot be signed.
    QNetworkRequest setup(const QNetworkRequest &req,
                          const QList<O0RequestParameter> &signingParameters,
                          QNetworkAccessManager::Operation operation, bool *ok);
    QNetworkReply *addTimer(QNetworkReply *reply);

    QNetworkAccessManager *m_manager;
    QPointer<O1> m_authenticator;
};
