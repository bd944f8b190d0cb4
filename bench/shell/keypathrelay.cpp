// The key-path benchmark's floor: stands where the application stands and does
// nothing but pass a key press on. It connects to the pad socket as the
// application does, opens the pad, and for each key press report its one
// thread's blocking read returns, either appends a journal line (opened,
// written and closed as the platform journal does) or sends a keyDown text
// frame to the benchmark's plugin, which it starts and serves a WebSocket for.
//
//   bench_keypathrelay --socket PATH (--journal FILE | --plugin PROGRAM)
//
// The plugin gets the same arguments the application gives a native plugin.

#include "keypathwire.h"

#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/wait.h>

using namespace keypath;

namespace {

// The answer to the sample key of RFC 6455, the only key the benchmark's plugin sends.
const char kSampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
const char kSampleAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// Starts the plugin, serves its WebSocket and shows it its key: the connection.
int startPlugin(const std::string &program, pid_t *child)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(server, 1) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    const std::string port = std::to_string(ntohs(address.sin_port));
    *child = ::fork();
    if (*child == 0) {
        ::execl(program.c_str(), program.c_str(), "-port", port.c_str(), "-pluginUUID",
                "com.tests.native", "-registerEvent", "registerPlugin", "-info", "{}",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(server);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string request;
    char c;
    while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
        if (::read(fd, &c, 1) != 1)
            return -1;
        request.push_back(c);
    }
    if (request.find(kSampleKey) == std::string::npos) {
        std::fprintf(stderr, "relay: the plugin sent another WebSocket key\n");
        return -1;
    }
    const std::string answer = std::string("HTTP/1.1 101 Switching Protocols\r\n"
                                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Accept: ") +
                               kSampleAccept + "\r\n\r\n";
    const std::string appear = webSocketFrame(
        1,
        R"({"action":"com.tests.native.action","context":"bench","device":"bench",)"
        R"("event":"willAppear","payload":{"coordinates":{"column":0,"row":0},"settings":{}}})",
        false);
    if (!writeAll(fd, answer.data(), answer.size()) || !writeAll(fd, appear.data(), appear.size()))
        return -1;
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath, journalPath, pluginProgram;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--socket")
            socketPath = argv[i + 1];
        else if (name == "--journal")
            journalPath = argv[i + 1];
        else if (name == "--plugin")
            pluginProgram = argv[i + 1];
    }
    if (socketPath.empty() || journalPath.empty() == pluginProgram.empty()) {
        std::fprintf(stderr, "usage: %s --socket PATH (--journal FILE | --plugin PROGRAM)\n",
                     argv[0]);
        return 2;
    }
    pid_t child = -1;
    int plugin = -1;
    if (!pluginProgram.empty() && (plugin = startPlugin(pluginProgram, &child)) < 0)
        return 1;
    int pad = -1;
    for (int attempt = 0; attempt < 200 && pad < 0; ++attempt) {
        pad = unixSocket(socketPath, false);
        if (pad < 0)
            ::usleep(50000);
    }
    if (pad < 0)
        return 1;

    const std::string keyDown = webSocketFrame(
        1,
        R"({"action":"com.tests.native.action","context":"bench","device":"bench",)"
        R"("event":"keyDown","payload":{"coordinates":{"column":0,"row":0},"settings":{}}})",
        false);
    const std::string journalLine = R"({"args":{"key":1,"down":true},"call":"postAuxKey","ms":0})"
                                    "\n";
    unsigned char kind;
    std::string payload;
    int status = 0;
    while (readMessage(pad, &kind, &payload)) {
        if (kind == Plug) {
            const std::string open = frame(Open, std::string());
            writeAll(pad, open.data(), open.size());
            continue;
        }
        if (kind != Input || payload.size() < 11 || payload[10] != 1)
            continue;
        if (plugin >= 0) {
            if (!writeAll(plugin, keyDown.data(), keyDown.size())) {
                status = 1;
                break;
            }
            continue;
        }
        const int fd = ::open(journalPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || !writeAll(fd, journalLine.data(), journalLine.size())) {
            status = 1;
            break;
        }
        ::close(fd);
    }
    if (child > 0) {
        ::close(plugin);
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    return status;
}
