/*
 * Turns the text of /proc/stat and /proc/meminfo into figures. Each read function loads its file
 * whole with readWhole and hands the text to the matching parser, and fails when either step does.
 * The parsers keep no state and write their result only on success.
 */
#include "systemfigures.h"

#include <QDebug>

#include <fcntl.h>
#include <unistd.h>

namespace SystemFigures {
namespace {

// /proc files report a size of 0, so they are read to their end in one go.
bool readWhole(const char *path, QByteArray *text)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qWarning() << "cannot open" << path;
        return false;
    }
    // Old content is dropped first. When a later read fails, text may hold the part read so far,
    // so it counts only when true is returned.
    text->resize(0);
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            qWarning() << "cannot read" << path;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        text->append(buffer, got);
    }
    ::close(fd);
    return true;
}

// The unsigned decimal numbers of a line after its first word.
QList<quint64> numbersAfterName(const QByteArray &line)
{
    QList<quint64> numbers;
    const QList<QByteArray> words = line.simplified().split(' ');
    // Stops at the first word that is not a number, so "cpu0 10 2 x 5" gives 10 and 2.
    for (qsizetype i = 1; i < words.size(); ++i) {
        bool ok = false;
        const quint64 value = words[i].toULongLong(&ok);
        if (!ok)
            break;
        numbers << value;
    }
    return numbers;
}

} // namespace

bool parseProcessorTicks(const QByteArray &procStat, QList<ProcessorTicks> *ticks)
{
    QList<ProcessorTicks> found;
    for (const QByteArray &line : procStat.split('\n')) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the
        // summary line "cpu" has no number.
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const QList<quint64> n = numbersAfterName(line);
        // user, nice, system and idle are required; one line without them fails the whole parse.
        if (n.size() < 4) {
            qWarning() << "processor line with too few counters:" << line;
            return false;
        }
        ProcessorTicks t;
        t.user = n[0];
        t.nice = n[1];
        // value() gives 0 for columns a line does not have. "cpu0 100 5 30 800 20 1 2 3" gives
        // system 30+1+2+3 = 36 and idle 800+20 = 820.
        t.system = n[2] + n.value(5) + n.value(6) + n.value(7);
        t.idle = n[3] + n.value(4);
        found << t;
    }
    if (found.isEmpty())
        return false;
    *ticks = found;
    return true;
}

bool parseMemoryUse(const QByteArray &procMeminfo, MemoryUse *use)
{
    // -1 marks a figure as not found, since 0 is a possible value; buffers and cached are merely
    // added, so 0 serves for them.
    qint64 total = -1, available = -1, free = -1, buffers = 0, cached = 0;
    for (const QByteArray &line : procMeminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        bool ok = false;
        // Takes the number before the unit: "MemTotal:   16000 kB" gives 16000.
        const qint64 kib = line.mid(colon + 1).simplified().split(' ').value(0).toLongLong(&ok);
        if (!ok)
            continue;
        if (name == "MemTotal")
            total = kib;
        else if (name == "MemAvailable")
            available = kib;
        else if (name == "MemFree")
            free = kib;
        else if (name == "Buffers")
            buffers = kib;
        else if (name == "Cached")
            cached = kib;
    }
    if (total <= 0)
        return false;
    // With MemFree 2000, Buffers 500 and Cached 1500 this gives 4000. Without MemFree nothing
    // counts as available and all memory as used.
    if (available < 0)
        available = free < 0 ? 0 : free + buffers + cached;
    // Keeps the difference below from going negative, which would become a huge number once
    // unsigned.
    available = qBound<qint64>(0, available, total);
    use->totalBytes = quint64(total) * 1024;
    // A total of 16000 KiB with 10000 available gives 6000 * 1024 = 6144000 bytes used.
    use->usedBytes = quint64(total - available) * 1024;
    return true;
}

bool readProcessorTicks(QList<ProcessorTicks> *ticks)
{
    QByteArray text;
    return readWhole("/proc/stat", &text) && parseProcessorTicks(text, ticks);
}

bool readMemoryUse(MemoryUse *use)
{
    QByteArray text;
    return readWhole("/proc/meminfo", &text) && parseMemoryUse(text, use);
}

int onlineProcessors()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell, which becomes 0 here.
    return count > 0 ? int(count) : 0;
}

} // namespace SystemFigures
