#pragma once

#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

// A time-out guard on a network reply: when it fires, the reply reports a
// time-out error to whoever handles its errors. The reply is not aborted here.
class O2Reply : public QTimer
{
    Q_OBJECT

public:
    O2Reply(QNetworkReply *reply, int timeOut = 60 * 1000, QObject *parent = nullptr);

    QPointer<QNetworkReply> reply;

    // True once a guard fired for the reply: its later signals (the abort's
    // error, a late finish) are not handled again.
    static bool isTimedOut(const QNetworkReply *reply);

signals:
    void error(QNetworkReply::NetworkError error);

public slots:
    void onTimeOut();
};

// The guards of a client's pending replies.
class O2ReplyList
{
public:
    O2ReplyList() = default;
    virtual ~O2ReplyList();
    Q_DISABLE_COPY_MOVE(O2ReplyList)

    void add(QNetworkReply *reply);
    void add(O2Reply *reply);
    void remove(QNetworkReply *reply);
    O2Reply *find(QNetworkReply *reply);
    bool ignoreSslErrors() const { return m_ignoreSslErrors; }
    void setIgnoreSslErrors(bool ignoreSslErrors) { m_ignoreSslErrors = ignoreSslErrors; }

private:
    QList<O2Reply *> m_replies;
    bool m_ignoreSslErrors = false;
};
