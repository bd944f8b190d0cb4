#pragma once

#include <QAbstractSocket>
#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>

// A TCP port that the system hands out and the test keeps for as long as this
// object lives: a socket bound to it that never listens. Connections to the
// port are refused until a server of the test listens on it (a listening
// socket may share the port with bound ones that do not listen, as both ask
// to reuse the address), and the system gives the port to no one else
// meanwhile, so servers made and closed one after another can all use it.
class ReservedPort
{
public:
    ReservedPort()
    {
        if (!m_socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ReuseAddressHint))
            qWarning() << "No port could be reserved:" << m_socket.errorString();
    }
    // 0 when none could be reserved.
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};
