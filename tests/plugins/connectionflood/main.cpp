// A crowd of local WebSocket clients that keep reconnecting: each opens a
// connection to 127.0.0.1:PORT, asks for the upgrade, says nothing more, and
// INTERVAL ms after the upgrade was answered drops its connection (reset, so
// that no port is held in TIME_WAIT) and opens a new one. A connection left
// unanswered for a second, or closed by the server, is opened again as well
// (the latter INTERVAL ms after it closed). So every client keeps one
// connection in the server's hands all the time, at the pace the server
// answers, as clients that reconnect every INTERVAL ms do.
//
//   corvalinth-connectionflood PORT [CLIENTS=1024] [INTERVAL_MS=20] [SECONDS=600]
//
// Prints "flooding" once every client has opened its first connection and
// then, once a second, "opened N accepted M" (connections opened and upgrades
// answered so far). Ends when its standard input closes or after SECONDS.
// Plain POSIX, no event loop of Qt: one epoll loop.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Client
{
    int fd = -1;
    bool sent = false;
    bool answered = false;
    Clock::time_point next;
};

void closeAbortively(int fd)
{
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [CLIENTS] [INTERVAL_MS] [SECONDS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int clients = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : 20;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 600;
    if (port <= 0 || port > 65535 || clients <= 0 || clients > 100000 || intervalMs <= 0 ||
        seconds <= 0)
        return 2;

    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";

    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0)
        return 1;
    epoll_event input{};
    input.events = EPOLLIN;
    input.data.u64 = ~uint64_t(0);
    ::epoll_ctl(poller, EPOLL_CTL_ADD, STDIN_FILENO, &input);

    const auto interval = std::chrono::milliseconds(intervalMs);
    // How long an unanswered upgrade is waited for.
    const auto patience = std::chrono::seconds(1);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    std::vector<Client> crowd(static_cast<size_t>(clients));
    // Spread over the first interval.
    for (int i = 0; i < clients; ++i)
        crowd[size_t(i)].next = start + interval * i / clients;

    long long opened = 0;
    long long answered = 0;
    bool announced = false;
    Clock::time_point nextReport = start + std::chrono::seconds(1);
    std::vector<epoll_event> events(4096);
    char scratch[4096];

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        Clock::time_point wake = std::min(end, nextReport);
        for (size_t i = 0; i < crowd.size(); ++i) {
            Client &client = crowd[i];
            if (client.next > now) {
                wake = std::min(wake, client.next);
                continue;
            }
            if (client.fd >= 0) {
                closeAbortively(client.fd);
                client.fd = -1;
            }
            client.next = now + patience;
            wake = std::min(wake, client.next);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                continue;
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 &&
                errno != EINPROGRESS) {
                closeAbortively(fd);
                continue;
            }
            client.fd = fd;
            client.sent = false;
            client.answered = false;
            ++opened;
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
            watch.data.u64 = i;
            ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &watch);
        }
        if (!announced && opened >= clients) {
            announced = true;
            std::printf("flooding\n");
            std::fflush(stdout);
        }
        if (now >= nextReport) {
            std::printf("opened %lld accepted %lld\n", opened, answered);
            std::fflush(stdout);
            nextReport = now + std::chrono::seconds(1);
        }
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        const int ready = ::epoll_wait(poller, events.data(), int(events.size()),
                                       int(std::max<long long>(0, waitMs.count())));
        for (int e = 0; e < ready; ++e) {
            const uint64_t key = events[size_t(e)].data.u64;
            if (key == ~uint64_t(0)) {
                if (::read(STDIN_FILENO, scratch, sizeof scratch) <= 0)
                    return 0;
                continue;
            }
            Client &client = crowd[size_t(key)];
            if (client.fd < 0)
                continue;
            const uint32_t what = events[size_t(e)].events;
            if (what & (EPOLLERR | EPOLLHUP)) {
                closeAbortively(client.fd);
                client.fd = -1;
                client.next = Clock::now() + interval;
                continue;
            }
            if ((what & EPOLLOUT) && !client.sent) {
                const ssize_t written =
                    ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL);
                if (written == ssize_t(request.size())) {
                    client.sent = true;
                    epoll_event watch{};
                    watch.events = EPOLLIN | EPOLLRDHUP;
                    watch.data.u64 = key;
                    ::epoll_ctl(poller, EPOLL_CTL_MOD, client.fd, &watch);
                } else if (written >= 0 || errno != EAGAIN) {
                    closeAbortively(client.fd);
                    client.fd = -1;
                    client.next = Clock::now() + interval;
                    continue;
                }
            }
            if (what & (EPOLLIN | EPOLLRDHUP)) {
                const ssize_t got = ::recv(client.fd, scratch, sizeof scratch, 0);
                if (got > 0 && !client.answered) {
                    client.answered = true;
                    ++answered;
                    client.next = Clock::now() + interval;
                }
                if (got == 0 || (got < 0 && errno != EAGAIN)) {
                    closeAbortively(client.fd);
                    client.fd = -1;
                    client.next = Clock::now() + interval;
                }
            }
        }
    }
    return 0;
}
