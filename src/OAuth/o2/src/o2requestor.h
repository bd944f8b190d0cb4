#pragma once

#include "o2reply.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QHttpMultiPart>

class O2;

// Sends one request at a time on behalf of an OAuth 2.0 client, with the
// client's access token in the Authorization header; after a first answer 401
// it asks the client to refresh the token and sends the request once more.
class O2Requestor : public QObject
{
    Q_OBJECT

public:
    explicit O2Requestor(QNetworkAccessManager *manager, O2 *authenticator,
                         QObject *parent = nullptr);
    ~O2Requestor() override;

    // Off by default: a token in a URL ends up in logs and histories. Only a
    // service that accepts nothing else may need it.
    void setAddAccessTokenInQuery(bool value) { m_addAccessTokenInQuery = value; }
    // "%1" stands for the token, for example "Bearer %1".
    void setAccessTokenInAuthenticationHTTPHeaderFormat(const QString &value)
    {
        m_accessTokenInAuthenticationHTTPHeaderFormat = value;
    }

public slots:
    int get(const QNetworkRequest &req, int timeout = 60 * 1000);
    int head(const QNetworkRequest &req, int timeout = 60 * 1000);
    int post(const QNetworkRequest &req, const QByteArray &data, int timeout = 60 * 1000);
    int post(const QNetworkRequest &req, QHttpMultiPart *data, int timeout = 60 * 1000);
    int put(const QNetworkRequest &req, const QByteArray &data, int timeout = 60 * 1000);
    int put(const QNetworkRequest &req, QHttpMultiPart *data, int timeout = 60 * 1000);
    int deleteResource(const QNetworkRequest &req, int timeout = 60 * 1000);
    int customRequest(const QNetworkRequest &req, const QByteArray &verb, const QByteArray &data,
                      int timeout = 60 * 1000);

signals:
    void finished(int id, QNetworkReply::NetworkError error, QByteArray data);
    void finished(int id, QNetworkReply::NetworkError error, QString errorText, QByteArray data);
    void finished(int id, QNetworkReply::NetworkError error, QByteArray data,
                  QList<QNetworkReply::RawHeaderPair> headers);
    void finished(int id, QNetworkReply::NetworkError error, QString errorText, QByteArray data,
                  QList<QNetworkReply::RawHeaderPair> headers);
    void uploadProgress(int id, qint64 bytesSent, qint64 bytesTotal);

protected slots:
    void onRefreshFinished(QNetworkReply::NetworkError error);
    void onRequestFinished();
    void onRequestError(QNetworkReply::NetworkError error);
    void retry();
    void finish();
    void onUploadProgress(qint64 uploaded, qint64 total);

private:
    enum Status { Idle, Requesting, ReRequesting };

    int setup(const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
              const QByteArray &verb = QByteArray());
    void attachToken();
    void watch(QNetworkReply *reply, bool relayUpload);
    void dropReply();

    QNetworkAccessManager *m_manager;
    QPointer<O2> m_authenticator;
    QNetworkRequest m_request;
    QByteArray m_data;
    QPointer<QHttpMultiPart> m_multipartData;
    bool m_rawData = true;
    QPointer<QNetworkReply> m_reply;
    Status m_status = Idle;
    int m_id = -1;
    QNetworkAccessManager::Operation m_operation = QNetworkAccessManager::GetOperation;
    QUrl m_url;
    O2ReplyList m_timedReplies;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    bool m_addAccessTokenInQuery = false;
    QString m_accessTokenInAuthenticationHTTPHeaderFormat;
    bool m_awaitingRefresh = false;
};
