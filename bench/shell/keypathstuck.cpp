// The key-path benchmark's stuck plugin: started like a native plugin
// (-port P -pluginUUID U -registerEvent E -info JSON), it connects, registers
// and reads until the application shows it its key (its first willAppear).
// From then on it asks for that key's settings (about 256 KB, written into
// the profile by bench_keypath.py) every 5 ms and never reads again, so that
// what the application sends it piles up until the application drops the
// connection. It then hangs (sends and reads nothing) until it is ended, as a
// plugin that has stopped working. Like a plugin running on a script engine,
// it holds 128 MB of memory, which its end has to give back.

#include "keypathwire.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <csignal>

using namespace keypath;

int main(int argc, char **argv)
{
    const PluginArguments arguments = pluginArguments(argc, argv);
    if (arguments.port <= 0 || arguments.uuid.empty())
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    constexpr size_t heldBytes = 128u * 1024 * 1024;
    auto *held = static_cast<char *>(std::malloc(heldBytes));
    if (!held)
        return 1;
    std::memset(held, 1, heldBytes);
    // Kept: the memory is read once more.
    const volatile char last = held[heldBytes - 1];
    if (last != 1)
        return 1;

    // The upgrade's answer is the last thing it reads before the registration.
    const int fd = registeredPluginSocket(arguments, false);
    if (fd < 0)
        return 1;
    std::string context;
    std::string buffer, payload;
    char chunk[65536];
    while (context.empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return 0;
        buffer.append(chunk, size_t(n));
        unsigned char opcode;
        bool fin;
        while (context.empty() && takeWebSocketFrame(&buffer, &opcode, &fin, &payload)) {
            if (opcode != 1 || payload.find("\"event\":\"willAppear\"") == std::string::npos)
                continue;
            const std::string key = "\"context\":\"";
            const size_t begin = payload.find(key);
            const size_t end =
                begin == std::string::npos ? begin : payload.find('"', begin + key.size());
            if (end != std::string::npos)
                context = payload.substr(begin + key.size(), end - begin - key.size());
        }
    }
    const std::string ask =
        webSocketFrame(1, R"({"event":"getSettings","context":")" + context + "\"}", true);
    while (writeAll(fd, ask.data(), ask.size()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (;;)
        ::pause();
    std::free(held);
}
