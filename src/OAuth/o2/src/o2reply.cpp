/*
 * Gives network replies a time limit. Each guard is a single-shot timer that, on firing, marks its
 * reply, reports a time-out through the reply's own error signal and then aborts it. The list owns
 * the guards, not the replies.
 */
#include "o2reply.h"

O2Reply::O2Reply(QNetworkReply *r, int timeOut, QObject *parent) : QTimer(parent), reply(r)
{
    setSingleShot(true);
    // Signal to signal: handlers connected to the reply's errorOccurred need no connection to the
    // guard.
    connect(this, &O2Reply::error, reply, &QNetworkReply::errorOccurred, Qt::QueuedConnection);
    connect(this, &QTimer::timeout, this, &O2Reply::onTimeOut, Qt::QueuedConnection);
    start(timeOut);
}

namespace {
const char *const kTimedOutProperty = "o2TimedOut";
}

bool O2Reply::isTimedOut(const QNetworkReply *reply)
{
    return reply && reply->property(kTimedOutProperty).toBool();
}

void O2Reply::onTimeOut()
{
    if (!reply)
        return;
    emit error(QNetworkReply::TimeoutError);
    reply->setProperty(kTimedOutProperty, true);
    // The time-out is reported through the queued error above; the reply is then
    // ended, so a late answer is never taken as well.
    QPointer<QNetworkReply> guarded = reply;
    // The reply is the timer's context object, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, guarded, [guarded] {
        if (guarded && guarded->isRunning())
            guarded->abort();
    });
}

O2ReplyList::~O2ReplyList()
{
    qDeleteAll(m_replies);
}

void O2ReplyList::add(QNetworkReply *reply)
{
    if (reply && m_ignoreSslErrors)
        reply->ignoreSslErrors();
    add(new O2Reply(reply));
}

void O2ReplyList::add(O2Reply *reply)
{
    m_replies.append(reply);
}

void O2ReplyList::remove(QNetworkReply *reply)
{
    O2Reply *guard = find(reply);
    if (!guard)
        return;
    guard->stop();
    m_replies.removeOne(guard);
    // Deletion is deferred because the call may come from a handler of the guard's own signal.
    guard->deleteLater();
}

O2Reply *O2ReplyList::find(QNetworkReply *reply)
{
    for (O2Reply *guard : std::as_const(m_replies)) {
        if (guard->reply == reply)
            return guard;
    }
    return nullptr;
}
