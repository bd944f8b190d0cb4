/*
 * Finds which processes hold a local TCP connection by comparing socket inode numbers.
 * peerSocket() asks the kernel for the inode of the connection's other end, and the remaining
 * functions gather the inodes that a process, or a tree of processes, has open according to /proc.
 * A caller can then test whether the one is contained in the other. Both sides are snapshots, so a
 * connection or process that ends in between is simply not found.
 */
#include "connectionowner.h"

#include <QByteArray>
#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

// A process tree is walked this deep and this wide at most.
constexpr int MaxOwnerProcesses = 256;

// Atomic, so that when several threads fail together the exchange lets just one of them log.
std::atomic<bool> g_ownerLookupFailureLogged{false};

// Reads errno, so it must be called straight after the failing call and before close(), which
// could overwrite the value.
void logOwnerLookupFailureOnce(const char *what)
{
    if (!g_ownerLookupFailureLogged.exchange(true))
        qWarning().noquote() << "The owner of a local connection cannot be found:" << what
                             << std::strerror(errno);
}

// Adds the sockets the process holds a descriptor of.
void collectSockets(qint64 pid, QSet<quint64> &sockets)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/fd", static_cast<long long>(pid));
    DIR *descriptors = ::opendir(path);
    // A process that has ended or belongs to another user may not be readable; it then adds
    // nothing and the search goes on.
    if (!descriptors)
        return;
    static constexpr char prefix[] = "socket:[";
    constexpr size_t prefixSize = sizeof prefix - 1;
    char target[64];
    while (dirent *entry = ::readdir(descriptors)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // readlinkat() writes no terminator, so one byte of the buffer is held back for the one
        // added below. A socket's link reads like "socket:[12345]", where the digits start after
        // the 8 characters of the prefix and give inode 12345.
        const ssize_t size =
            ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target - 1);
        if (size <= ssize_t(prefixSize) || std::memcmp(target, prefix, prefixSize) != 0)
            continue;
        target[size] = '\0';
        char *end = nullptr;
        const unsigned long long inode = std::strtoull(target + prefixSize, &end, 10);
        if (end && *end == ']' && inode > 0)
            sockets.insert(quint64(inode));
    }
    ::closedir(descriptors);
}

// The processes the process started (of all its threads).
QList<qint64> childProcessesOf(qint64 pid)
{
    QList<qint64> children;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/task", static_cast<long long>(pid));
    DIR *tasks = ::opendir(path);
    if (!tasks)
        return children;
    char buffer[1024];
    char childrenPath[300]; // a name of up to 255 bytes and "/children"
    // Each thread has its own list of the children it started, so reading the main thread's list
    // alone would miss some. A thread that ends meanwhile fails to open and is skipped.
    while (dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::snprintf(childrenPath, sizeof childrenPath, "%s/children", entry->d_name);
        const int fd = ::openat(::dirfd(tasks), childrenPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray text;
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
            text.append(buffer, got);
        ::close(fd);
        // The list is separated by spaces and can end in one; the empty piece after it fails to
        // convert and is dropped.
        for (const QByteArray &number : text.split(' ')) {
            bool ok = false;
            const qint64 child = number.trimmed().toLongLong(&ok);
            if (ok && child > 0)
                children.append(child);
        }
    }
    ::closedir(tasks);
    return children;
}

} // namespace

// Takes addresses and ports in host byte order and returns the inode of the peer's socket, or 0
// when it is not found or the kernel cannot be asked.
quint64 ConnectionOwner::peerSocket(quint32 peerAddress, quint16 peerPort, quint32 localAddress,
                                    quint16 localPort)
{
#ifdef Q_OS_LINUX
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) {
        logOwnerLookupFailureOnce("no netlink socket:");
        return 0;
    }
    // One exact lookup: the peer's socket is the one whose source is the
    // peer's end and whose destination is ours.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Sets every state bit, so the lookup is not narrowed to connections in one particular TCP
    // state.
    message.request.idiag_states = ~0U;
    // The kernel expects network byte order: port 8000 is 0x1F40 and has to be stored as the bytes
    // 1F 40 on any machine.
    message.request.id.idiag_sport = htons(peerPort);
    message.request.id.idiag_dport = htons(localPort);
    message.request.id.idiag_src[0] = htonl(peerAddress);
    message.request.id.idiag_dst[0] = htonl(localAddress);
    // No cookie from an earlier answer is at hand, so the kernel is told to match by addresses and
    // ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) != ssize_t(sizeof message)) {
        logOwnerLookupFailureOnce("the socket table cannot be asked:");
        ::close(diag);
        return 0;
    }
    // Aligned because the bytes are read in place as an nlmsghdr.
    alignas(nlmsghdr) char answer[8192];
    ssize_t got;
    do {
        got = ::recv(diag, answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
    ::close(diag);
    quint64 inode = 0;
    int remaining = int(got);
    for (auto *header = reinterpret_cast<nlmsghdr *>(answer);
         got > 0 && NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
        // An error answer means no such connection (it has closed meanwhile).
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            break;
        const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        // Both ports are compared again, since a lookup can also answer with a listening socket,
        // which has no destination port. Only the first message is examined, as one exact request
        // has one answer.
        if (ntohs(found->id.idiag_sport) == peerPort && ntohs(found->id.idiag_dport) == localPort)
            inode = found->idiag_inode;
        break;
    }
    return inode;
#else
    Q_UNUSED(peerAddress)
    Q_UNUSED(peerPort)
    Q_UNUSED(localAddress)
    Q_UNUSED(localPort)
    return 0;
#endif
}

QSet<quint64> ConnectionOwner::socketsOfThisProcess()
{
    QSet<quint64> sockets;
    collectSockets(qint64(::getpid()), sockets);
    return sockets;
}

// Walks the process trees breadth first, so the given processes come before their children. The
// visited set keeps a process that is listed twice, or is both given and a child, from being read
// again. The walk ends after 256 distinct processes even if more are pending, and unreadable ones
// count towards that.
QSet<quint64> ConnectionOwner::socketsOf(const QList<qint64> &processes)
{
    QSet<quint64> sockets;
    QList<qint64> pending = processes;
    QSet<qint64> visited;
    while (!pending.isEmpty() && visited.size() < MaxOwnerProcesses) {
        const qint64 pid = pending.takeFirst();
        if (pid <= 0 || visited.contains(pid))
            continue;
        visited.insert(pid);
        collectSockets(pid, sockets);
        pending.append(childProcessesOf(pid));
    }
    return sockets;
}
