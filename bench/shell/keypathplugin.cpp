// The key-path benchmark's plugin: started like a native plugin
// (-port P -pluginUUID U -registerEvent E -info JSON), it connects to the
// plugin server, registers and reads its frames with blocking reads on one
// thread. For each keyDown it takes CLOCK_MONOTONIC as soon as the read that
// completed the frame returns and writes "keyDown <ns>" to the Unix socket that
// CORVALINTH_BENCH_KEYPATH_REPORT names; "ready" goes there once the server has
// shown it a key (its first willAppear).

#include "keypathwire.h"

#include <cstdlib>
#include <string>

using namespace keypath;

int main(int argc, char **argv)
{
    const PluginArguments arguments = pluginArguments(argc, argv);
    const char *reportPath = std::getenv("CORVALINTH_BENCH_KEYPATH_REPORT");
    if (arguments.port <= 0 || !reportPath) {
        std::fprintf(stderr, "keypath plugin: no -port or no CORVALINTH_BENCH_KEYPATH_REPORT\n");
        return 2;
    }
    const int report = unixSocket(reportPath, false);
    if (report < 0)
        return 1;

    const int fd = registeredPluginSocket(arguments, true);
    if (fd < 0) {
        std::fprintf(stderr, "keypath plugin: no WebSocket connection on port %d\n",
                     arguments.port);
        return 1;
    }

    bool ready = false;
    std::string buffer, message, payload;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return 0;
        const int64_t arrived = monotonicNs();
        buffer.append(chunk, size_t(n));
        unsigned char opcode;
        bool fin;
        while (takeWebSocketFrame(&buffer, &opcode, &fin, &payload)) {
            if (opcode == 8)
                return 0;
            if (opcode == 9) {
                const std::string pong = webSocketFrame(10, payload, true);
                writeAll(fd, pong.data(), pong.size());
                continue;
            }
            if (opcode != 0 && opcode != 1)
                continue;
            message += payload;
            if (!fin)
                continue;
            std::string line;
            if (message.find("\"event\":\"keyDown\"") != std::string::npos) {
                line = "keyDown " + std::to_string(arrived) + "\n";
            } else if (!ready && message.find("\"event\":\"willAppear\"") != std::string::npos) {
                ready = true;
                line = "ready\n";
            }
            message.clear();
            if (!line.empty() && !writeAll(report, line.data(), line.size()))
                return 1;
        }
    }
}
