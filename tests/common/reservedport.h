#pragma once

#include <QAbstractSocket>
#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>

// A TCP port that the system hands out and the test keeps for as long as this
// object lives: a socket bound to it that never listens, so the system gives
// the port to no one else meanwhile and connections to it are refused.
//  - ForTestServers (any IPv4 address, address reuse asked for): a listening
//    socket of the test may share the port with it, so servers made and
//    closed one after another can all use it;
//  - Refusing (loopback, not shared): no process can listen on it, so it
//    refuses every connection while the test runs.
class ReservedPort
{
public:
    enum Use { ForTestServers, Refusing };

    explicit ReservedPort(Use use = ForTestServers)
    {
        const bool bound =
            use == ForTestServers
                ? m_socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ReuseAddressHint)
                : m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
        if (!bound) {
            qWarning() << "No port could be reserved:" << m_socket.errorString();
            m_socket.abort();
        }
    }
    // 0 when none could be reserved.
    quint16 port() const
    {
        return m_socket.state() == QAbstractSocket::BoundState ? m_socket.localPort() : 0;
    }

private:
    QTcpSocket m_socket;
};
