#pragma once

// A loopback port of the test's own that refuses every connection: bound
// without listening and without sharing the address, so that no other
// process can listen on it while the test runs (a port picked as "free" and
// released could be another test's server a moment later).
#include <QAbstractSocket>
#include <QHostAddress>
#include <QTcpSocket>

namespace ObsTest {

class RefusingPort
{
public:
    RefusingPort()
    {
        if (!m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
            m_socket.abort();
    }
    // 0 when the system gave no port.
    quint16 port() const
    {
        return m_socket.state() == QAbstractSocket::BoundState ? m_socket.localPort() : 0;
    }

private:
    QTcpSocket m_socket;
};

} // namespace ObsTest
