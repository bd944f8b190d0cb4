// Downloads 256 MiB from nginx on loopback into a file: with one plain Qt GET,
// with curl (when installed) and with the downloader's 8 ranges, in turns, and
// reports the throughput of each, the downloader's peak memory growth and the
// longest stall of the event loop while it ran. Every run's file is synced to
// the disk after its timing, so that no run pays for the one before. The
// machine's load is printed before and after.
//
// Run: build/bench/bench_downloader (no display needed).
#include "download/downloader.h"
#include "nginxserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Samples the resident size and the gaps between timer ticks while running.
struct Watch
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    qint64 longestGapAt = 0;
    qint64 baseline = 0;
    qint64 peak = 0;

    void start()
    {
        baseline = peak = residentBytes();
        clock.start();
        last = 0;
        longestGap = 0;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (now - last > longestGap)
                longestGapAt = now;
            longestGap = qMax(longestGap, now - last);
            last = now;
            peak = qMax(peak, residentBytes());
        });
        timer.start();
    }
    void stop() { timer.stop(); }
};

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// Writes the file's dirty pages out (not timed).
void syncFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        ::fdatasync(file.handle());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("load before: %s\n", loadAverage().constData());
    const qint64 size = 256LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(www);
    {
        QFile file(www + QStringLiteral("/large.bin"));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    NginxServer nginx;
    if (!nginx.start(www)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString url = nginx.baseUrl() + QStringLiteral("/large.bin");
    const int rounds = 3;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    double bestPlain = 1e9;
    double bestCurl = 1e9;
    double bestRanged = 1e9;
    qint64 worstGrowth = 0;
    qint64 worstGap = 0;
    // One plain GET into a file, the way a Qt program reads a download.
    auto plainGet = [&]() -> bool {
        QNetworkAccessManager manager;
        const QString path = dir.filePath(QStringLiteral("plain.bin"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        out.write(reply->readAll());
        out.close();
        bestPlain = qMin(bestPlain, timer.nsecsElapsed() / 1e9);
        reply->deleteLater();
        syncFile(path);
        return out.size() == size;
    };
    // The same GET by curl, a separate process.
    auto curlGet = [&]() -> bool {
        if (curl.isEmpty())
            return true;
        const QString path = dir.filePath(QStringLiteral("curl.bin"));
        QElapsedTimer timer;
        timer.start();
        const int code =
            QProcess::execute(curl, {QStringLiteral("-sS"), QStringLiteral("-o"), path, url});
        bestCurl = qMin(bestCurl, timer.nsecsElapsed() / 1e9);
        syncFile(path);
        return code == 0 && QFileInfo(path).size() == size;
    };
    // The downloader's 8 ranges.
    auto ranged = [&]() -> bool {
        const QString path = dir.filePath(QStringLiteral("ranged.bin"));
        Downloader downloader;
        Watch watch;
        watch.start();
        QElapsedTimer timer;
        timer.start();
        bool completed = false;
        QObject::connect(&downloader, &Downloader::sigDownloadCompleted,
                         [&completed] { completed = true; });
        std::ignore = downloader.readyToDownload(url, path, 8, true);
        bestRanged = qMin(bestRanged, timer.nsecsElapsed() / 1e9);
        watch.stop();
        worstGrowth = qMax(worstGrowth, watch.peak - watch.baseline);
        worstGap = qMax(worstGap, watch.longestGap);
        if (qEnvironmentVariableIsSet("BENCH_DOWNLOADER_STALLS"))
            std::printf("  stall of %lld ms ending %lld ms after the start of %lld ms\n",
                        watch.longestGap, watch.longestGapAt, qint64(timer.elapsed()));
        syncFile(path);
        return completed && QFileInfo(path).size() == size;
    };
    for (int round = 0; round < rounds; ++round) {
        // Turns change with the round, so that no one always runs after the same other.
        const bool ok = round % 2 == 0 ? (plainGet() && curlGet() && ranged())
                                       : (ranged() && curlGet() && plainGet());
        if (!ok) {
            std::fprintf(stderr, "round %d: a download did not complete\n", round + 1);
            return 2;
        }
    }
    const double mb = size / 1e6;
    const double bestReference = qMin(bestPlain, bestCurl);
    std::printf("plain Qt GET: %.2f s, %.0f MB/s (best of %d)\n", bestPlain, mb / bestPlain,
                rounds);
    if (!curl.isEmpty())
        std::printf("curl GET:     %.2f s, %.0f MB/s (best of %d)\n", bestCurl, mb / bestCurl,
                    rounds);
    std::printf("8 ranges:     %.2f s, %.0f MB/s (best of %d), %.2fx the faster plain GET\n",
                bestRanged, mb / bestRanged, rounds, bestRanged / bestReference);
    std::printf("peak memory growth: %.1f MiB; longest event-loop stall: %lld ms (worst round)\n",
                worstGrowth / 1048576.0, worstGap);
    std::printf("load after: %s\n", loadAverage().constData());
    return 0;
}
