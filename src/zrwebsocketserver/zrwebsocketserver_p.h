#pragma once

#include <QMutex>
#include <QString>

class ZRWebSocketServer;

// The server's state behind its public header.
class ZRWebSocketServerPrivate
{
public:
    explicit ZRWebSocketServerPrivate(ZRWebSocketServer *owner, quint16 listenPort)
        : q(owner), port(listenPort)
    {}

    ZRWebSocketServer *q;
    quint16 port;
    bool stopping = false;
    bool sleeping = false;
    QMutex sendMutex;
};
