#pragma once

#include <QList>
#include <QSet>
#include <QtGlobal>

// Which program holds the other end of a TCP connection made over the IPv4
// loopback interface: the kernel's socket table (asked over netlink) names
// the peer's socket, and the descriptors of the programs (under /proc) show
// who holds it. Linux only; elsewhere nothing is found.
class ConnectionOwner
{
public:
    // The identity (inode) of the peer's socket of the connection between
    // peerAddress:peerPort and localAddress:localPort (IPv4, host byte
    // order); 0 when it cannot be found.
    [[nodiscard]] static quint64 peerSocket(quint32 peerAddress, quint16 peerPort,
                                            quint32 localAddress, quint16 localPort);

    // The sockets the processes hold, and those of the processes they started
    // (and theirs, down the tree).
    [[nodiscard]] static QSet<quint64> socketsOf(const QList<qint64> &processes);
    // The sockets this process holds (not those of the processes it started).
    [[nodiscard]] static QSet<quint64> socketsOfThisProcess();
};
