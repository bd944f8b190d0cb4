// Small blocking helpers shared by the key-path benchmark's programs (the pad
// client, the relay that stands in for the application in the floor row, and
// the plugin): the monotonic clock, whole writes and reads, the pad socket's
// framing (docs/pad-simulator.md) and a minimal WebSocket text frame.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keypath {

inline int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// send() on a socket (no SIGPIPE when the peer is gone), write() on anything else.
inline bool writeAll(int fd, const void *data, size_t length)
{
    const char *at = static_cast<const char *>(data);
    bool socket = true;
    while (length > 0) {
        const ssize_t n = socket ? ::send(fd, at, length, MSG_NOSIGNAL) : ::write(fd, at, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        if (n <= 0)
            return false;
        at += n;
        length -= size_t(n);
    }
    return true;
}

inline bool readExactly(int fd, void *data, size_t length)
{
    char *at = static_cast<char *>(data);
    while (length > 0) {
        const ssize_t n = ::read(fd, at, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        length -= size_t(n);
    }
    return true;
}

// Pad socket messages: length N (big-endian, kind included), kind, payload.
enum Kind : unsigned char {
    Plug = 0x01,
    Input = 0x03,
    InputReportAnswer = 0x04,
    FeatureReportAnswer = 0x05,
    Open = 0x11,
    Close = 0x12,
    Output = 0x13,
    GetInputReport = 0x14,
    GetFeatureReport = 0x15,
};

inline std::string frame(unsigned char kind, const std::string &payload)
{
    const uint32_t n = uint32_t(payload.size() + 1);
    std::string bytes;
    bytes.reserve(payload.size() + 5);
    bytes.push_back(char(n >> 24));
    bytes.push_back(char(n >> 16));
    bytes.push_back(char(n >> 8));
    bytes.push_back(char(n));
    bytes.push_back(char(kind));
    bytes += payload;
    return bytes;
}

inline bool readMessage(int fd, unsigned char *kind, std::string *payload)
{
    unsigned char head[5];
    if (!readExactly(fd, head, sizeof head))
        return false;
    const uint32_t n = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 |
                       uint32_t(head[3]);
    if (n == 0 || n > 1048576)
        return false;
    *kind = head[4];
    payload->resize(n - 1);
    return n == 1 || readExactly(fd, &(*payload)[0], n - 1);
}

// The key report of a "Q3": "ACK", 0, 0, "OK", 0, 0, key, event, zeros to 512.
constexpr size_t ReportLength = 512;

inline std::string keyReport(int key, int event)
{
    std::string report("ACK\0\0OK\0\0", 9);
    report.push_back(char(key));
    report.push_back(char(event));
    report.resize(ReportLength, '\0');
    return report;
}

inline int unixSocket(const std::string &path, bool listening)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (listening) {
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0)
            return fd;
    } else if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        return fd;
    }
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return -1;
}

// One WebSocket frame, FIN set; a client masks what it sends (RFC 6455).
inline std::string webSocketFrame(unsigned char opcode, const std::string &payload, bool masked)
{
    std::string bytes;
    bytes.push_back(char(0x80 | opcode));
    const unsigned char maskBit = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        bytes.push_back(char(maskBit | payload.size()));
    } else if (payload.size() < 65536) {
        bytes.push_back(char(maskBit | 126));
        bytes.push_back(char(payload.size() >> 8));
        bytes.push_back(char(payload.size()));
    } else {
        bytes.push_back(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(char(uint64_t(payload.size()) >> shift));
    }
    if (!masked)
        return bytes + payload;
    const unsigned char mask[4] = {0x5a, 0x3c, 0x96, 0x0f};
    bytes.append(reinterpret_cast<const char *>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        bytes.push_back(char(payload[i] ^ mask[i % 4]));
    return bytes;
}

// Takes one whole frame off the front of `buffer`: false while it is incomplete.
inline bool takeWebSocketFrame(std::string *buffer, unsigned char *opcode, bool *fin,
                               std::string *payload)
{
    const auto *b = reinterpret_cast<const unsigned char *>(buffer->data());
    const size_t have = buffer->size();
    if (have < 2)
        return false;
    size_t at = 2;
    uint64_t length = b[1] & 0x7f;
    if (length == 126) {
        if (have < 4)
            return false;
        length = uint64_t(b[2]) << 8 | b[3];
        at = 4;
    } else if (length == 127) {
        if (have < 10)
            return false;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = length << 8 | b[2 + i];
        at = 10;
    }
    const bool masked = b[1] & 0x80;
    const size_t maskAt = at;
    if (masked)
        at += 4;
    if (have < at + length)
        return false;
    *opcode = b[0] & 0x0f;
    *fin = b[0] & 0x80;
    payload->assign(buffer->data() + at, size_t(length));
    if (masked)
        for (size_t i = 0; i < payload->size(); ++i)
            (*payload)[i] = char((*payload)[i] ^ b[maskAt + i % 4]);
    buffer->erase(0, at + size_t(length));
    return true;
}

// The arguments a native plugin is started with (-port P -pluginUUID U
// -registerEvent E ...).
struct PluginArguments
{
    int port = 0;
    std::string uuid;
    std::string registerEvent;
};

inline PluginArguments pluginArguments(int argc, char **argv)
{
    PluginArguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "-port")
            arguments.port = std::atoi(argv[i + 1]);
        else if (name == "-pluginUUID")
            arguments.uuid = argv[i + 1];
        else if (name == "-registerEvent")
            arguments.registerEvent = argv[i + 1];
    }
    return arguments;
}

// The WebSocket upgrade on a connected socket, with the sample key of RFC 6455
// (bench_keypathrelay answers it): true when the server switched protocols.
inline bool webSocketHandshake(int fd, int port)
{
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    if (!writeAll(fd, request.data(), request.size()))
        return false;
    std::string answer;
    char c;
    while (answer.size() < 8192 && answer.find("\r\n\r\n") == std::string::npos) {
        if (::read(fd, &c, 1) != 1)
            return false;
        answer.push_back(c);
    }
    return answer.compare(0, 12, "HTTP/1.1 101") == 0;
}

// Connects to the plugin server on 127.0.0.1 as the plugin the arguments name:
// the WebSocket upgrade (its answer is the last thing read), then the
// registration frame. The socket, or -1.
inline int registeredPluginSocket(const PluginArguments &arguments, bool noDelay)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(arguments.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (noDelay) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    const std::string hello = webSocketFrame(
        1, R"({"event":")" + arguments.registerEvent + R"(","uuid":")" + arguments.uuid + "\"}",
        true);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        !webSocketHandshake(fd, arguments.port) || !writeAll(fd, hello.data(), hello.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace keypath
