// The key-path benchmark's outside client: it plays a "Q3" pad on the pad
// socket (docs/pad-simulator.md), presses keys one at a time and times each
// press from the moment right before its report is written to the socket to
// the moment its action is seen, both on CLOCK_MONOTONIC:
//   --journal FILE        the platform journal's action line: the client blocks
//                         on inotify for the journal's folder and takes the time
//                         when it wakes for the write that brought the line;
//   --plugin-report PATH  the plugin's keyDown: the plugin process
//                         (bench_keypathplugin) takes the time when its blocking
//                         read returns the frame and passes it over this socket.
// Whatever serves the other end of the pad socket (the application, or
// bench_keypathrelay for the floor) is started by the caller.
//
//   bench_keypathpad --socket PATH (--journal FILE | --plugin-report PATH)
//                    [--presses N] [--settle SECONDS] [--hold MS] [--keys K]
//
// It presses keys 1 to K (15 by default) in turn.
// With --presses 0 it only serves the pad until its standard input closes.
// Prints "opened" once the pad is opened, then one "sample <microseconds>" line
// per press and "done".

#include "keypathwire.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>

using namespace keypath;

namespace {

const char kPlug[] = R"({"model":"Q3","vendorId":12610,"productId":7,"reportLength":512,)"
                     R"("endpointSize":512,"serialNumber":"BENCH1","manufacturer":"Bench",)"
                     R"("product":"Bench pad"})";

struct Pad
{
    int fd = -1;
    std::mutex writeLock;
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
    bool gone = false;

    bool send(unsigned char kind, const std::string &payload, int64_t *sentAt = nullptr)
    {
        const std::string bytes = frame(kind, payload);
        std::lock_guard<std::mutex> locker(writeLock);
        if (sentAt)
            *sentAt = monotonicNs();
        return writeAll(fd, bytes.data(), bytes.size());
    }

    // Answers what the host asks and drops what it writes; blocks on the socket.
    void serve()
    {
        unsigned char kind;
        std::string payload;
        while (readMessage(fd, &kind, &payload)) {
            if (kind == Open) {
                std::lock_guard<std::mutex> locker(lock);
                opened = true;
                changed.notify_all();
            } else if ((kind == GetInputReport || kind == GetFeatureReport) &&
                       payload.size() == 3) {
                const size_t length = size_t(uint8_t(payload[1])) << 8 | uint8_t(payload[2]);
                std::string answer(1, payload[0]);
                answer += "V2.1.0";
                answer.resize(std::max<size_t>(length, answer.size()), '\0');
                send(kind == GetInputReport ? InputReportAnswer : FeatureReportAnswer, answer);
            }
        }
        std::lock_guard<std::mutex> locker(lock);
        gone = true;
        changed.notify_all();
    }
};

bool waitReadable(int fd, int milliseconds)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1;
}

// Counts journal lines of calls that actions make (not the application's queries).
class Journal
{
public:
    bool open(const std::string &path)
    {
        m_path = path;
        const std::string folder = path.substr(0, path.rfind('/'));
        m_notify = inotify_init1(IN_CLOEXEC);
        return m_notify >= 0 && inotify_add_watch(m_notify, folder.c_str(),
                                                  IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE) >= 0;
    }

    // Reads what was added since the last call; returns the action lines so far.
    int actionLines()
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return m_actions;
        ::lseek(fd, m_offset, SEEK_SET);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            m_offset += n;
            m_pending.append(buffer, size_t(n));
        }
        ::close(fd);
        size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            const std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            for (const char *call : {"\"postAuxKey\"", "\"postKey\"", "\"postUnicodeUnit\"",
                                     "\"postMouseEvent\"", "\"openUrl\""})
                if (line.find(call) != std::string::npos) {
                    ++m_actions;
                    break;
                }
        }
        return m_actions;
    }

    // Drops the notices already queued (of writes looked at before).
    void drain()
    {
        char events[4096];
        while (waitReadable(m_notify, 0) && ::read(m_notify, events, sizeof events) > 0) {
        }
    }

    // Blocks until a write brings a new action line: the time of the wake-up that
    // brought it, or 0 after the time limit.
    int64_t waitForActionAfter(int before, int milliseconds)
    {
        const int64_t end = monotonicNs() + int64_t(milliseconds) * 1000000;
        char events[4096];
        for (;;) {
            const int left = int((end - monotonicNs()) / 1000000);
            if (left <= 0 || !waitReadable(m_notify, left))
                return 0;
            const int64_t woke = monotonicNs();
            if (::read(m_notify, events, sizeof events) <= 0)
                return 0;
            if (actionLines() > before)
                return woke;
        }
    }

private:
    std::string m_path;
    int m_notify = -1;
    off_t m_offset = 0;
    std::string m_pending;
    int m_actions = 0;
};

// The plugin's lines: "ready", then "keyDown <ns>" per keyDown it received.
class PluginReport
{
public:
    bool listen(const std::string &path) { return (m_server = unixSocket(path, true)) >= 0; }

    bool accept(int milliseconds)
    {
        if (!waitReadable(m_server, milliseconds))
            return false;
        m_fd = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC);
        return m_fd >= 0;
    }

    // The next line, or empty after the time limit or at the end.
    std::string line(int milliseconds)
    {
        const int64_t end = monotonicNs() + int64_t(milliseconds) * 1000000;
        for (;;) {
            const size_t at = m_pending.find('\n');
            if (at != std::string::npos) {
                const std::string text = m_pending.substr(0, at);
                m_pending.erase(0, at + 1);
                return text;
            }
            const int left = int((end - monotonicNs()) / 1000000);
            if (left <= 0 || !waitReadable(m_fd, left))
                return std::string();
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return std::string();
            m_pending.append(buffer, size_t(n));
        }
    }

    int64_t waitForKeyDown(int milliseconds)
    {
        for (;;) {
            const std::string text = line(milliseconds);
            if (text.empty())
                return 0;
            if (text.compare(0, 8, "keyDown ") == 0)
                return std::strtoll(text.c_str() + 8, nullptr, 10);
        }
    }

    // Drops lines that came meanwhile (keyDowns of presses already timed).
    void drain()
    {
        while (waitReadable(m_fd, 0)) {
            char buffer[4096];
            if (::read(m_fd, buffer, sizeof buffer) <= 0)
                return;
        }
        m_pending.clear();
    }

private:
    int m_server = -1;
    int m_fd = -1;
    std::string m_pending;
};

void sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath, journalPath, reportPath;
    int presses = 1000;
    double settle = 5;
    int holdMs = 120;
    int keys = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--socket")
            socketPath = argv[i + 1];
        else if (name == "--journal")
            journalPath = argv[i + 1];
        else if (name == "--plugin-report")
            reportPath = argv[i + 1];
        else if (name == "--presses")
            presses = std::atoi(argv[i + 1]);
        else if (name == "--settle")
            settle = std::atof(argv[i + 1]);
        else if (name == "--hold")
            holdMs = std::atoi(argv[i + 1]);
        else if (name == "--keys")
            keys = std::atoi(argv[i + 1]);
    }
    if (socketPath.empty() || (presses > 0 && journalPath.empty() == reportPath.empty())) {
        std::fprintf(stderr,
                     "usage: %s --socket PATH (--journal FILE | --plugin-report PATH) "
                     "[--presses N] [--settle SECONDS] [--hold MS] [--keys K]\n",
                     argv[0]);
        return 2;
    }
    if (keys < 1 || keys > 15)
        keys = 15;
    setvbuf(stdout, nullptr, _IOLBF, 0);

    Journal journal;
    if (!journalPath.empty() && !journal.open(journalPath)) {
        std::fprintf(stderr, "cannot watch the journal %s\n", journalPath.c_str());
        return 1;
    }
    PluginReport plugin;
    if (!reportPath.empty() && !plugin.listen(reportPath))
        return 1;
    const int server = unixSocket(socketPath, true);
    if (server < 0)
        return 1;
    std::printf("listening\n");

    Pad pad;
    pad.fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (pad.fd < 0 || !pad.send(Plug, kPlug))
        return 1;
    std::thread reader([&pad] { pad.serve(); });
    reader.detach();
    {
        std::unique_lock<std::mutex> locker(pad.lock);
        if (!pad.changed.wait_for(locker, std::chrono::seconds(90),
                                  [&pad] { return pad.opened || pad.gone; }) ||
            !pad.opened) {
            std::fprintf(stderr, "the pad was not opened\n");
            return 1;
        }
    }
    std::printf("opened\n");
    if (presses == 0) {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        return 0;
    }
    if (!reportPath.empty()) {
        if (!plugin.accept(60000) || plugin.line(60000) != "ready") {
            std::fprintf(stderr, "the plugin did not report that it is ready\n");
            return 1;
        }
        std::printf("plugin ready\n");
    }
    sleepMs(int(settle * 1000));

    for (int i = 0; i < presses; ++i) {
        const int key = 1 + i % keys;
        int before = 0;
        if (!journalPath.empty()) {
            journal.drain();
            before = journal.actionLines();
        } else {
            plugin.drain();
        }
        int64_t sent = 0;
        if (!pad.send(Input, keyReport(key, 1), &sent)) {
            std::fprintf(stderr, "press %d: the pad socket is closed\n", i);
            return 1;
        }
        const int64_t seen = journalPath.empty() ? plugin.waitForKeyDown(10000)
                                                 : journal.waitForActionAfter(before, 10000);
        if (seen == 0) {
            std::fprintf(stderr, "press %d: nothing seen in 10 s\n", i);
            return 1;
        }
        std::printf("sample %.1f\n", double(seen - sent) / 1000.0);
        pad.send(Input, keyReport(key, 0));
        sleepMs(holdMs); // the press and release work ends (a built-in key is held 60 ms)
    }
    std::printf("done\n");
    return 0;
}
